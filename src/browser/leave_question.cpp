#include "src/browser/leave_question.h"

#include <chrono>
#include <functional>
#include <optional>

#include "src/browser/page_answer.h"

namespace parvello {

runtime::Task<bool> page_lets_tab_close(host::AppHost app, std::string webview_label) {
  auto webview = app.find_webview(webview_label);
  if (!webview || webview->kind() != host::WebviewKind::Content) co_return true;
  std::function<bool(AnswerChannel<host::CloseAnswer>)> begin = [app,
                                                                  webview_label](AnswerChannel<host::CloseAnswer> channel) {
    auto posted = app.with_native_webview(webview_label, [channel](host::EngineWebview& engine) {
      engine.ask_to_close([channel](host::CloseAnswer answer) { channel.send(answer); });
    });
    return posted.has_value();
  };
  const std::optional<std::chrono::nanoseconds> no_deadline;
  const Awaited<host::CloseAnswer> answer = co_await await_answer<host::CloseAnswer>(app, begin, no_deadline);
  co_return answer.end != AnswerEnd::Answered || *answer.value == host::CloseAnswer::Close;
}

runtime::Task<bool> page_lets_tab_go_unattended(host::AppHost app, std::string webview_label) {
  auto webview = app.find_webview(webview_label);
  if (!webview || webview->kind() != host::WebviewKind::Content) co_return false;
  std::function<bool(AnswerChannel<host::CloseAnswer>)> begin = [app,
                                                                  webview_label](AnswerChannel<host::CloseAnswer> channel) {
    auto posted = app.with_native_webview(webview_label, [channel](host::EngineWebview& engine) {
      engine.ask_to_release([channel](host::CloseAnswer answer) { channel.send(answer); });
    });
    return posted.has_value();
  };
  // The engine ends a handler that hangs itself.
  const std::optional<std::chrono::nanoseconds> no_deadline;
  const Awaited<host::CloseAnswer> answer = co_await await_answer<host::CloseAnswer>(app, begin, no_deadline);
  co_return answer.end == AnswerEnd::Answered && *answer.value == host::CloseAnswer::Close;
}

}  // namespace parvello
