/*
 * Runs find operations in a window's active tab and keeps the outcome in that window's strip. The
 * open and search commands store the query first; run_find_engine then takes a round number, asks
 * the page by script, turns to the viewer's own find if the page says so, and writes the counts
 * back only while its round is the latest. The strips lock is not held across an await, so the
 * strip may change while a page is answering.
 */
#include "src/browser/find_in_page.h"

#include <chrono>

#include "src/dispatch/event_emit.h"
#include "platform/text/text.h"
#include "src/browser/page_answer.h"
#include "src/browser/page_tokens.h"
#include "src/tab_model/app_handles.h"
#include "src/tab_model/command_caller.h"

namespace parvello {

namespace {

using host::AppHost;
using host::Invocation;
using runtime::Task;

// The strip keeps the support value as a plain integer, so it is cast back here. Call this under
// the strips lock.
FindStatus status_of(const WindowTabs& strip) {
  return FindStatus{static_cast<FindSupport>(strip.find_support), strip.find_query, strip.find_case_sensitive,
                    strip.find_match_count, strip.find_current_match, strip.find_bar_open};
}

// Runs f(WindowTabs&) on the window's strip (made when missing) under the strips lock.
template <class F>
auto with_strip(BrowserState& state, const std::string& label, F&& f) {
  return state.strips.with([&](std::vector<WindowTabs>& strips) { return f(strip_for_window(strips, label)); });
}

// The search goes on after the inserted text, so a replacement is not itself searched: a hit at 4
// with a six-character replacement continues at 10. An empty from must not be passed, as it is
// found at every position.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

FindOp search_op(std::string query, bool case_sensitive) {
  return FindOp{FindOp::Kind::Search, std::move(query), case_sensitive};
}

// What the engine's own find is asked for one operation. Next and previous
// go on from the active match, unless the last search found nothing (the
// viewer may not have had the document yet): then they search afresh.
host::FindTextRequest viewer_request(const FindOp& op, const FindStatus& stored) {
  host::FindTextRequest request;
  switch (op.kind) {
    case FindOp::Kind::Search:
      request = {op.query, op.case_sensitive, false, true};
      break;
    case FindOp::Kind::Refresh:
      request = {stored.query, stored.case_sensitive, false, true};
      break;
    case FindOp::Kind::Next:
    case FindOp::Kind::Previous:
      // With 3 stored matches, Previous sets the last two fields to true and false and steps back
      // from the active match; with 0 stored they are true and true.
      request = {stored.query, stored.case_sensitive, op.kind == FindOp::Kind::Previous, stored.match_count == 0};
      break;
    case FindOp::Kind::Clear:
      break;
  }
  return request;
}

// The engine's own find in the webview, as the find engine would answer.
Task<std::optional<EngineResult>> run_viewer_find(AppHost app, std::string webview_label,
                                                  host::FindTextRequest request) {
  std::function<bool(AnswerChannel<host::FindTextResult>)> begin =
      [app, webview_label, request](AnswerChannel<host::FindTextResult> channel) {
        auto posted = app.with_native_webview(webview_label, [request, channel](host::EngineWebview& engine) {
          engine.find_text(request, [channel](host::Result<host::FindTextResult> found) {
            // An error sends nothing, so the wait ends without an answer and the caller gets none.
            if (found) channel.send(*found);
          });
        });
        return posted.has_value();
      };
  const Awaited<host::FindTextResult> answer =
      co_await await_answer<host::FindTextResult>(app, begin, kPageAnswerHangBound);
  if (answer.end != AnswerEnd::Answered || !answer.value) co_return std::nullopt;
  co_return EngineResult{true, answer.value->match_count, answer.value->active_match};
}

}  // namespace

// Only a search carries text and the case flag. The others send just their name, as {"op":"next"},
// and rely on what the page's script kept from the last search.
std::string find_engine_command(const FindOp& op) {
  json::Object o;
  switch (op.kind) {
    case FindOp::Kind::Search:
      o.set("op", "search");
      o.set("query", op.query);
      o.set("caseSensitive", op.case_sensitive);
      break;
    case FindOp::Kind::Next:
      o.set("op", "next");
      break;
    case FindOp::Kind::Previous:
      o.set("op", "previous");
      break;
    case FindOp::Kind::Refresh:
      o.set("op", "refresh");
      break;
    case FindOp::Kind::Clear:
      o.set("op", "clear");
      break;
  }
  return json::write(json::Value(std::move(o)));
}

std::string find_engine_call(const FindOp& op) {
  // The line and paragraph separators end a line inside a script, so they
  // travel escaped.
  std::string command = replace_all(find_engine_command(op), "\u2028", "\\u2028");
  command = replace_all(std::move(command), "\u2029", "\\u2029");
  // kViewerAnswer includes its quotes, so it stands in the script as a string literal. The string
  // it returns is written as JSON, which puts the quotes back, and so equals kViewerAnswer in
  // answers_viewer. A page without the engine object returns null, which read_engine_result takes
  // as no answer.
  return "(function(){if(document.contentType===\"application/pdf\")return " + std::string(kViewerAnswer) +
         ";var e=window[" + js_string_literal(find_token()) + "];return e?e.run(" + command + "):null;})()";
}

bool answers_viewer(std::string_view text) { return text::trim(text) == kViewerAnswer; }

std::optional<EngineResult> read_engine_result(std::string_view text) {
  const std::string_view trimmed = text::trim(text);
  if (trimmed.empty() || trimmed == "null") return std::nullopt;
  auto result = json::read<EngineResult>(trimmed);
  if (!result) return std::nullopt;
  return *result;
}

// None when no tab is active or the active id is not in the strip. The pair is a copy, usable
// after the lock is released but possibly out of date by then.
std::optional<std::pair<std::string, std::string>> active_tab_of_window(BrowserState& state,
                                                                        const std::string& window_label) {
  return with_strip(state, window_label, [](WindowTabs& strip) -> std::optional<std::pair<std::string, std::string>> {
    if (!strip.active_tab) return std::nullopt;
    const TabRecord* tab = find_tab(strip, *strip.active_tab);
    if (!tab) return std::nullopt;
    return std::pair(tab->id, tab->label);
  });
}

// Does not store the operation's query: callers put a new one in the strip first, because the
// returned status and later viewer operations read it there. A failed operation shows as a support
// value with zero counts, not as an error.
Task<FindStatus> run_find_engine(AppHost app, std::string window_label, FindOp op) {
  auto state = app.try_state<BrowserState>();
  if (!state) co_return FindStatus{};
  std::uint64_t round = 0;
  // The round is raised under the same lock as the snapshot. If this operation takes round 7 and
  // another takes 8 while the page is answering, the answer to 7 finds 8 in the strip and leaves
  // the counts alone.
  const FindStatus stored = with_strip(*state, window_label, [&](WindowTabs& s) {
    round = ++s.find_round;
    return status_of(s);
  });
  const auto active = active_tab_of_window(*state, window_label);
  std::optional<host::HostWebview> webview;
  if (active) webview = app.find_webview(active->second);
  // No active tab, a webview that is not found and one that is not of the Content kind all end as
  // Unsupported, and no script is run.
  if (!webview || webview->kind() != host::WebviewKind::Content) {
    with_strip(*state, window_label, [&](WindowTabs& s) {
      if (s.find_round != round) return;
      s.find_support = std::to_underlying(FindSupport::Unsupported);
      s.find_match_count = 0;
      s.find_current_match = 0;
      s.find_tab.reset();
    });
    co_return FindStatus{FindSupport::Unsupported, stored.query, stored.case_sensitive, 0, 0, stored.open};
  }

  const std::string script = find_engine_call(op);
  std::function<bool(AnswerChannel<std::string>)> begin = [webview, script](AnswerChannel<std::string> channel) {
    auto sent = webview->eval_with_result(script, [channel](host::Result<json::Value> value) {
      // A script that failed or a value the engine refuses is no answer.
      if (value) channel.send(json::write(*value));
    });
    return sent.has_value();
  };
  const Awaited<std::string> answer = co_await await_answer<std::string>(app, begin, kPageAnswerHangBound);
  std::optional<EngineResult> result;
  if (answer.end == AnswerEnd::Answered && answer.value) {
    if (answers_viewer(*answer.value)) {
      // The snapshot is from before this operation, so Next and Previous go by the count the last
      // one left.
      result = co_await run_viewer_find(app, webview->label(), viewer_request(op, stored));
    } else {
      result = read_engine_result(*answer.value);
    }
  }

  // Answers may be handled out of the order they were asked in: one whose
  // operation a later one has followed is older than what the page shows.
  co_return with_strip(*state, window_label, [&](WindowTabs& s) {
    if (s.find_round != round) return status_of(s);
    if (result && result->supported) {
      s.find_support = std::to_underlying(FindSupport::Supported);
      s.find_match_count = result->match_count;
      s.find_current_match = result->current_match;
      // Records which tab the counts belong to, for find_status_command to compare. active has a
      // value here, since the webview was found through it.
      s.find_tab = active->first;
    } else {
      // No answer, an unreadable one and one with supported false are treated alike: there is a
      // content page, but it gave no usable counts.
      s.find_support = std::to_underlying(FindSupport::Unavailable);
      s.find_match_count = 0;
      s.find_current_match = 0;
      s.find_tab.reset();
    }
    return status_of(s);
  });
}

Task<void> emit_find_changed(AppHost app, std::string window_label, FindOp op) {
  const FindStatus done = co_await run_find_engine(app, window_label, std::move(op));
  static_cast<void>(done);
  // The status is read on the main thread as the event goes out, so one read
  // before a later operation's answer never follows that answer's own.
  (void)app.post_to_main_thread([weak = WeakApp(app), window_label] {
    auto app = weak.lock();
    auto state = app ? app->try_state<BrowserState>() : nullptr;
    if (!state) return;
    send_event_to<"find-changed">(*app, window_label, with_strip(*state, window_label, [](WindowTabs& s) { return status_of(s); }));
  });
}

void repeat_find_after_load(const AppHost& app, const std::string& window_label) {
  auto state = app.try_state<BrowserState>();
  if (!state) return;
  const std::optional<FindOp> op = with_strip(*state, window_label, [](WindowTabs& s) -> std::optional<FindOp> {
    if (!s.find_bar_open) return std::nullopt;
    // The counts are dropped before the query is checked, so an empty query ends with zero counts
    // too. Clearing the tab id makes find_status_command search again while the bar is open.
    s.find_match_count = 0;
    s.find_current_match = 0;
    s.find_tab.reset();
    if (s.find_query.empty()) return std::nullopt;
    return search_op(s.find_query, s.find_case_sensitive);
  });
  if (op) app.spawn_task(emit_find_changed(app, window_label, *op));
}

void repeat_empty_find_after_title(const AppHost& app, const std::string& window_label, const std::string& tab_label) {
  auto state = app.try_state<BrowserState>();
  if (!state) return;
  const std::optional<FindOp> op = with_strip(*state, window_label, [&](WindowTabs& s) -> std::optional<FindOp> {
    // A count above zero stops the repeat, so a later title change does not restart a search that
    // has matches.
    if (!s.find_bar_open || s.find_query.empty() || s.find_match_count != 0 || !s.active_tab) return std::nullopt;
    const TabRecord* tab = find_tab(s, *s.active_tab);
    // A tab still loading is left to repeat_find_after_load, which searches once the load has
    // finished.
    if (!tab || tab->label != tab_label || tab->loading) return std::nullopt;
    return search_op(s.find_query, s.find_case_sensitive);
  });
  if (op) app.spawn_task(emit_find_changed(app, window_label, *op));
}

namespace {

// Runs one engine operation for the window and answers its status.
Task<Answered<FindStatus>> engine_status(AppHost app, std::string window_label, FindOp op) {
  const FindStatus status = co_await run_find_engine(std::move(app), std::move(window_label), std::move(op));
  co_return status;
}

}  // namespace

// Without a query the stored one is used: if the strip still holds "cat", "cat" is searched again
// with the stored case flag.
Task<Answered<FindStatus>> find_open_command(AppHost app, const Invocation& inv, std::optional<std::string> query) {
  auto found = state_of(app, inv);
  if (!found) co_return std::unexpected(found.error());
  const std::shared_ptr<BrowserState> state = *found;
  const FindOp op = with_strip(*state, inv.window_label, [&](WindowTabs& s) {
    s.find_bar_open = true;
    if (query) s.find_query = *query;
    return search_op(s.find_query, s.find_case_sensitive);
  });
  Answered<FindStatus> status = co_await engine_status(std::move(app), inv.window_label, op);
  co_return status;
}

Task<Answered<FindStatus>> find_search_command(AppHost app, const Invocation& inv, std::string query,
                                              bool case_sensitive) {
  auto found = state_of(app, inv);
  if (!found) co_return std::unexpected(found.error());
  const std::shared_ptr<BrowserState> state = *found;
  // Stored before the operation runs, so that its snapshot and the final status carry this query.
  with_strip(*state, inv.window_label, [&](WindowTabs& s) {
    s.find_bar_open = true;
    s.find_query = query;
    s.find_case_sensitive = case_sensitive;
  });
  Answered<FindStatus> status =
      co_await engine_status(std::move(app), inv.window_label, search_op(std::move(query), case_sensitive));
  co_return status;
}

Task<Answered<FindStatus>> find_next_command(AppHost app, const Invocation& inv) {
  // This is no coroutine itself: the label is copied into the engine_status task, which therefore
  // does not need inv after the return.
  return engine_status(std::move(app), inv.window_label, FindOp{FindOp::Kind::Next, {}, false});
}

Task<Answered<FindStatus>> find_previous_command(AppHost app, const Invocation& inv) {
  return engine_status(std::move(app), inv.window_label, FindOp{FindOp::Kind::Previous, {}, false});
}

Task<Answered<FindStatus>> find_refresh_command(AppHost app, const Invocation& inv) {
  return engine_status(std::move(app), inv.window_label, FindOp{FindOp::Kind::Refresh, {}, false});
}

// Answers from the strip unless the bar is open and the counts belong to another tab or to none.
// With counts from tab "a" and tab "b" now active, the stored query is searched in "b" first. An
// operation that gave no counts leaves no tab id, so the next status request searches again.
Task<Answered<FindStatus>> find_status_command(AppHost app, const Invocation& inv) {
  auto found = state_of(app, inv);
  if (!found) co_return std::unexpected(found.error());
  const std::shared_ptr<BrowserState> state = *found;
  struct Seen {
    bool open;
    std::optional<std::string> tab;
    FindOp op;
  };
  const Seen seen = with_strip(*state, inv.window_label, [](WindowTabs& s) {
    return Seen{s.find_bar_open, s.find_tab, search_op(s.find_query, s.find_case_sensitive)};
  });
  if (seen.open) {
    const auto active = active_tab_of_window(*state, inv.window_label);
    if (!active || !seen.tab || *seen.tab != active->first) {
      Answered<FindStatus> status = co_await engine_status(std::move(app), inv.window_label, seen.op);
      co_return status;
    }
  }
  co_return with_strip(*state, inv.window_label, [](WindowTabs& s) { return status_of(s); });
}

Task<Answered<FindStatus>> find_close_command(AppHost app, const Invocation& inv) {
  auto found = state_of(app, inv);
  if (!found) co_return std::unexpected(found.error());
  const std::shared_ptr<BrowserState> state = *found;
  // The page's answer to "clear" is not used; a named result keeps g++ 12
  // from mishandling the discarded temporary.
  const FindOp clear{FindOp::Kind::Clear, {}, false};
  // The clear must finish before the strip is reset, because run_find_engine writes counts and a
  // tab id of its own. It also takes a new round, so searches still waiting cannot bring old
  // counts back. inv is read again after this await and must live until then.
  const FindStatus cleared = co_await run_find_engine(app, inv.window_label, clear);
  static_cast<void>(cleared);
  const FindStatus status = with_strip(*state, inv.window_label, [](WindowTabs& s) {
    // The case flag and the support value are kept.
    s.find_query.clear();
    s.find_match_count = 0;
    s.find_current_match = 0;
    s.find_bar_open = false;
    s.find_tab.reset();
    return status_of(s);
  });
  co_return status;
}

}  // namespace parvello
