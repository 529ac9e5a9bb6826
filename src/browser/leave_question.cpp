/*
 * Settles whether a tab's page may go, by asking its engine and waiting for the answer. An
 * attended close first probes whether the page would ask at all, and only then puts the question;
 * an unattended release asks once, within a time limit. The two treat silence in opposite ways:
 * the first lets the tab close, the second keeps it.
 */
#include "src/browser/leave_question.h"

#include <optional>

#include "src/browser/page_answer.h"

namespace parvello {

namespace {

bool is_content_page(const host::AppHost& app, const std::string& webview_label) {
  auto webview = app.find_webview(webview_label);
  return webview && webview->kind() == host::WebviewKind::Content;
}

// Whether the page would ask the user before it goes; a page that does not
// say within kLeaveProbeBound asks nothing.
runtime::Task<bool> page_would_ask(host::AppHost app, std::string webview_label) {
  std::function<bool(AnswerChannel<bool>)> begin = [app, webview_label](AnswerChannel<bool> channel) {
    auto posted = app.with_native_webview(webview_label, [channel](host::EngineWebview& engine) {
      engine.probe_leave_question([channel](bool asks) { channel.send(asks); });
    });
    return posted.has_value();
  };
  const Awaited<bool> answer = co_await await_answer<bool>(app, begin, std::chrono::nanoseconds(kLeaveProbeBound));
  co_return answer.end == AnswerEnd::Answered && *answer.value;
}

}  // namespace

runtime::Task<bool> page_lets_tab_close(host::AppHost app, std::string webview_label, std::function<void()> show) {
  if (!is_content_page(app, webview_label)) co_return true;
  if (!co_await page_would_ask(app, webview_label)) co_return true;
  // Called only when a question is coming, and before it is put, so a tab that closes without one
  // is not shown.
  if (show) show();
  std::function<bool(AnswerChannel<host::CloseAnswer>)> begin = [app,
                                                                  webview_label](AnswerChannel<host::CloseAnswer> channel) {
    auto posted = app.with_native_webview(webview_label, [channel](host::EngineWebview& engine) {
      engine.ask_to_close([channel](host::CloseAnswer answer) { channel.send(answer); });
    });
    return posted.has_value();
  };
  // Left empty, so the wait for the answer to the question has no time limit.
  const std::optional<std::chrono::nanoseconds> no_deadline;
  const Awaited<host::CloseAnswer> answer = co_await await_answer<host::CloseAnswer>(app, begin, no_deadline);
  // Only an answer other than Close keeps the tab; a wait that ends without one, as when the
  // webview is gone, lets it close.
  co_return answer.end != AnswerEnd::Answered || *answer.value == host::CloseAnswer::Close;
}

// Only a clear Close answer gives true. A webview that is missing or not a content page gives
// false, where page_lets_tab_close gives true.
runtime::Task<bool> page_lets_tab_go_unattended(host::AppHost app, std::string webview_label) {
  if (!is_content_page(app, webview_label)) co_return false;
  std::function<bool(AnswerChannel<host::CloseAnswer>)> begin = [app,
                                                                  webview_label](AnswerChannel<host::CloseAnswer> channel) {
    auto posted = app.with_native_webview(webview_label, [channel](host::EngineWebview& engine) {
      engine.ask_to_release([channel](host::CloseAnswer answer) { channel.send(answer); });
    });
    return posted.has_value();
  };
  // A page that does not say within kLeaveProbeBound stays.
  const Awaited<host::CloseAnswer> answer =
      co_await await_answer<host::CloseAnswer>(app, begin, std::chrono::nanoseconds(kLeaveProbeBound));
  co_return answer.end == AnswerEnd::Answered && *answer.value == host::CloseAnswer::Close;
}

void let_page_go(const host::AppHost& app, const std::string& webview_label) {
  if (!is_content_page(app, webview_label)) return;
  (void)app.with_native_webview(webview_label, [](host::EngineWebview& engine) { engine.let_go(); });
}

}  // namespace parvello
