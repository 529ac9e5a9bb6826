/*
 * Captures the markup of a window's active tab and shows it in a Page Source tab.
 * fetch_page_source runs a script in the page, waits for its answer and hands it to
 * saved_page_document, which checks it and adds the header. view_source_command then opens the tab
 * and keeps the text in the state's view_sources under the tab's id, where view_source_for_command
 * finds it. Failures travel back as texts for the caller.
 */
#include "src/browser/page_source.h"

#include <chrono>

#include "platform/text/text.h"
#include "src/browser/find_in_page.h"
#include "src/browser/page_answer.h"
#include "src/tab_model/command_caller.h"
#include "src/tab_model/page_ports.h"

namespace parvello {

namespace {

using host::AppHost;
using host::Invocation;
using runtime::Task;

constexpr std::string_view kNoDocument = "this page has no document";
constexpr std::string_view kNoAnswer = "the page did not answer";
constexpr std::string_view kNothingToSave = "there is nothing on this page to save";

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  // Going on behind the inserted text matters here: "&amp;" itself contains "&", and a search from
  // the same place would not end.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

}  // namespace

std::string_view page_source_script() {
  // The script returns JSON text, which the engine's result wraps as a JSON string once more;
  // saved_page_document undoes both layers. A page without a root element, or an exception, gives
  // null.
  return "(function(){try{var d=document.documentElement;if(!d)return null;"
         "return JSON.stringify({html:d.outerHTML,title:String(document.title||\"\")});}"
         "catch(e){return null;}})()";
}

std::string escape_comment_title(std::string_view title) {
  // The ampersand must go first. "a<b" becomes "a&lt;b"; with the order turned round, the new "&"
  // would be escaped again, giving "a&amp;lt;b".
  std::string text = replace_all(std::string(title), "&", "&amp;");
  text = replace_all(std::move(text), "<", "&lt;");
  text = replace_all(std::move(text), ">", "&gt;");
  // A double hyphen could end the comment early, so "a--b" is written as "a&#45;&#45;b".
  return replace_all(std::move(text), "--", "&#45;&#45;");
}

host::Result<std::string> saved_page_document(std::optional<std::string_view> answer) {
  if (!answer) return std::unexpected(std::string(kNoAnswer));
  // A JSON string whose content is the JSON of the document.
  auto inner = json::read<std::string>(text::trim(*answer));
  if (!inner) return std::unexpected(std::string(kNoAnswer));
  auto source = json::read<PageSource>(*inner);
  if (!source) return std::unexpected(std::string(kNoAnswer));
  if (text::trim(source->html).empty()) return std::unexpected(std::string(kNothingToSave));
  // The limit counts bytes of markup, without the header, and a page of exactly 4,194,304 bytes
  // still passes. The division rounds down: 5,000,000 bytes are reported as 4 MB.
  if (source->html.size() > kMaxPageSourceBytes) {
    return std::unexpected("this page is too large to save (" + std::to_string(source->html.size() / 1'048'576) +
                           " MB of source)");
  }
  return "<!DOCTYPE html>\n<!-- Saved by Parvello from the live page. -->\n<!-- Title: " +
         escape_comment_title(source->title) + " -->\n" + source->html;
}

std::optional<std::string> active_tab_url(BrowserState& state, const std::string& window_label) {
  // The address is copied out, so the result does not refer to the strip after the callback
  // returns.
  return state.strips.with([&](std::vector<WindowTabs>& strips) -> std::optional<std::string> {
    WindowTabs& strip = strip_for_window(strips, window_label);
    if (!strip.active_tab) return std::nullopt;
    const TabRecord* tab = find_tab(strip, *strip.active_tab);
    return tab ? std::optional(tab->url) : std::nullopt;
  });
}

// The parameters are taken by value because the coroutine's frame must own them across the wait.
Task<host::Result<std::string>> fetch_page_source(AppHost app, std::shared_ptr<BrowserState> state,
                                                  std::string window_label) {
  const auto active = active_tab_of_window(*state, window_label);
  if (!active) co_return std::unexpected(std::string(kNoDocument));
  auto webview = app.find_webview(active->second);
  if (!webview || webview->kind() != host::WebviewKind::Content) co_return std::unexpected(std::string(kNoDocument));
  // Shared between this frame and `begin`, so that the reason for a refused evaluation is still at
  // hand after the wait.
  auto posted = std::make_shared<host::Result<>>();
  std::function<bool(AnswerChannel<std::string>)> begin = [webview, posted](AnswerChannel<std::string> channel) {
    *posted = webview->eval_with_result(std::string(page_source_script()),
                                        [channel](host::Result<json::Value> value) {
                                          // A failed evaluation sends nothing, so its own error is
                                          // not passed on; without an answer the caller gets
                                          // kNoAnswer.
                                          if (value) channel.send(json::write(*value));
                                        });
    return posted->has_value();
  };
  const Awaited<std::string> answer = co_await await_answer<std::string>(app, begin, kPageAnswerHangBound);
  // Checked before the answer's end, so that a refused evaluation reports its own error and not
  // the general kNoAnswer.
  if (!*posted) co_return std::unexpected(posted->error());
  if (answer.end != AnswerEnd::Answered) co_return std::unexpected(std::string(kNoAnswer));
  co_return saved_page_document(*answer.value);
}

namespace {

// The Page Source tab that shows `source`, and its entry for view_source_for.
// Not a coroutine: g++ 12 warns falsely about a record built inside a
// coroutine's frame.
Answered<TabView> open_source_tab(const AppHost& app, BrowserState& state, const std::string& window_label,
                                  std::string source, std::string from) {
  const TabActions& actions = tab_actions_of(app);
  // The source is kept before the window can see the tab: its page asks
  // for it as soon as it shows, from another thread than this one.
  KeptSource kept{std::move(source), std::move(from)};
  // The callback refers to locals and moves `kept` away, so open_tab must call it before returning
  // and no more than once.
  auto tab = actions.open_tab(app, state, window_label, TabTarget::internal(InternalRoute::ViewSource), false,
                              AddressSource::Browser, [&](const TabRecord& record) {
                                state.view_sources.with([&](auto& sources) { sources[record.id] = std::move(kept); });
                              });
  if (!tab) return std::unexpected(tab.error());
  return actions.tab_view(*tab);
}

}  // namespace

Task<Answered<TabView>> view_source_command(AppHost app, const Invocation& inv) {
  auto state = state_of(app, inv);
  if (!state) co_return std::unexpected(state.error());
  const std::string window_label = inv.window_label;
  // Read before the wait, so a navigation while the page answers does not change the address kept
  // with the source.
  std::string from = active_tab_url(**state, window_label).value_or("");
  auto source = co_await fetch_page_source(app, *state, window_label);
  if (!source) co_return std::unexpected(source.error());
  co_return open_source_tab(app, **state, window_label, std::move(*source), std::move(from));
}

Answered<std::optional<KeptSource>> view_source_for_command(const AppHost& app, const Invocation& inv,
                                                            std::string tab_id) {
  auto state = state_of(app, inv);
  if (!state) return std::unexpected(state.error());
  return (*state)->view_sources.with([&](auto& sources) -> std::optional<KeptSource> {
    auto it = sources.find(tab_id);
    if (it == sources.end()) return std::nullopt;
    // Hands out a copy and leaves the entry in place, so the same tab can ask again. An unknown id
    // is an empty answer, not an error.
    return it->second;
  });
}

}  // namespace parvello
