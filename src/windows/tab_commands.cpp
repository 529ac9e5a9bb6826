/*
 * Connects the tab commands the interface sends to the functions that carry them out, and turns
 * their results into answers. A handler first looks up the shared browser state, or the calling
 * window along with it, and a failed lookup becomes the answer before any tab is touched. Commands
 * that name their tab by id alone need just the state; those that depend on where the call came
 * from also pass the caller's window label. Records go back to the interface as tab views.
 */
#include "src/windows/tab_commands.h"

#include "src/tab_model/command_caller.h"
#include "src/windows/split_view.h"
#include "src/windows/tab_closing.h"
#include "src/windows/tab_menu.h"
#include "src/windows/tab_moves.h"
#include "src/windows/tab_snapshot.h"
#include "src/windows/tab_state.h"

namespace parvello {

namespace {

using host::AppHost;
using host::Invocation;
using runtime::Task;

// The last closed tab again in the caller's window, none when none was
// closed; and a copy of a tab beside it. Not coroutines: g++ 12 warns
// falsely about a record built inside a coroutine's frame.
Answered<std::optional<TabView>> reopen_tab(const AppHost& app, const Invocation& inv) {
  auto caller = caller_of(app, inv);
  if (!caller) return std::unexpected(caller.error());
  // The caller's own window receives the tab, whichever window it was closed in.
  auto tab = reopen_closed_tab(app, *caller->state, caller->window.label());
  if (!tab) return std::unexpected(tab.error());
  // An empty list is a success holding none, so the result has two layers: the error is checked
  // first, then the optional, and only then is the record read.
  if (!*tab) return std::nullopt;
  return tab_view(**tab);
}

// The id alone finds the tab, so the caller's window is not looked up. The copy lands right after
// the original and keeps its pinned and muted flags.
Answered<TabView> duplicate_tab(const AppHost& app, const Invocation& inv, const std::string& tab_id) {
  auto state = state_of(app, inv);
  if (!state) return std::unexpected(state.error());
  auto copy = duplicate_tab_record(app, **state, tab_id);
  if (!copy) return std::unexpected(copy.error());
  return tab_view(*copy);
}

}  // namespace

void add_tab_commands(CommandHandlers& handlers) {
  // Async: each runs as a task; the work's failure, if any, is the answer.
  // The closes ask each page first, as leaving it does; a page that keeps
  // the user keeps its tab, and the command still answers null.
  handlers.add<"close_tab">([](AppHost app, const Invocation& inv, std::string tab_id) -> Task<Answered<void>> {
    auto state = state_of(app, inv);
    if (!state) co_return std::unexpected(state.error());
    // Passes the shared pointer, not a reference as the handlers without a wait do: the task can
    // stay suspended while a page's question is up, and its share keeps the state alive. `inv` is
    // a reference and is not read after this wait.
    co_return co_await close_tab_asking(app, *state, tab_id);
  });
  handlers.add<"close_other_tabs">([](AppHost app, const Invocation& inv, std::string tab_id) -> Task<Answered<void>> {
    auto state = state_of(app, inv);
    if (!state) co_return std::unexpected(state.error());
    // Pinned tabs are not spared: with four tabs, the first pinned, calling this on the second
    // leaves only the second.
    co_return co_await close_other_tabs(app, *state, tab_id);
  });
  handlers.add<"close_tabs_to_right">(
      [](AppHost app, const Invocation& inv, std::string tab_id) -> Task<Answered<void>> {
        auto state = state_of(app, inv);
        if (!state) co_return std::unexpected(state.error());
        // With five tabs, the fifth has nothing to its right, so nothing closes and the answer is
        // still null; the fourth closes just the fifth.
        co_return co_await close_tabs_to_right(app, *state, tab_id);
      });
  handlers.add<"reopen_tab">([](AppHost app, const Invocation& inv) -> Task<Answered<std::optional<TabView>>> {
    co_return reopen_tab(app, inv);
  });
  handlers.add<"set_tab_pinned">(
      [](AppHost app, const Invocation& inv, std::string tab_id, bool pinned) -> Task<Answered<void>> {
        auto state = state_of(app, inv);
        if (!state) co_return std::unexpected(state.error());
        // A newly pinned tab joins the end of the pinned zone: pinning U2 in P1 P2 U1 U2 U3 gives
        // P1 P2 U2 U1 U3. Pinning it again sends no event.
        co_return pin_tab(app, **state, tab_id, pinned);
      });
  handlers.add<"set_tab_group">([](AppHost app, const Invocation& inv, std::string tab_id,
                                   std::optional<std::string> group_id, std::optional<std::string> group_name,
                                   std::optional<std::string> group_color, bool remove) -> Task<Answered<void>> {
    auto state = state_of(app, inv);
    if (!state) co_return std::unexpected(state.error());
    // Absent options get defaults: the id becomes "group-" plus the tab id, the name "Tab group",
    // the colour "blue".
    co_return assign_tab_group(app, **state, tab_id, std::move(group_id), std::move(group_name),
                               std::move(group_color), remove);
  });
  handlers.add<"toggle_tab_group">([](AppHost app, const Invocation& inv, std::string tab_id) -> Task<Answered<void>> {
    auto state = state_of(app, inv);
    if (!state) co_return std::unexpected(state.error());
    // The group's members take the opposite of this tab's flag, not each of their own: toggling
    // the one expanded tab among collapsed ones collapses them all.
    co_return toggle_group_collapsed(app, **state, tab_id);
  });
  handlers.add<"duplicate_tab">([](AppHost app, const Invocation& inv, std::string tab_id) -> Task<Answered<TabView>> {
    co_return duplicate_tab(app, inv, tab_id);
  });
  handlers.add<"move_tab">(
      [](AppHost app, const Invocation& inv, std::string tab_id, std::size_t index) -> Task<Answered<void>> {
        auto state = state_of(app, inv);
        if (!state) co_return std::unexpected(state.error());
        // The index counts positions before the tab is taken out: in a strip of three, moving the
        // first tab to 3 puts it last.
        co_return move_tab_within_window(app, **state, tab_id, index);
      });
  handlers.add<"move_tab_to_window">([](AppHost app, const Invocation& inv, std::string tab_id, std::string window,
                                        std::size_t index) -> Task<Answered<void>> {
    auto state = state_of(app, inv);
    if (!state) co_return std::unexpected(state.error());
    // The pinned zone outranks the index: a pinned tab sent to 5 lands at 1 where one tab is
    // pinned. Naming the tab's own window acts as `move_tab`.
    co_return move_tab_between_windows(app, **state, tab_id, window, index);
  });
  // The new window's label.
  handlers.add<"move_tab_to_new_window">(
      [](AppHost app, const Invocation& inv, std::string tab_id) -> Task<Answered<std::string>> {
        auto state = state_of(app, inv);
        if (!state) co_return std::unexpected(state.error());
        // If the window cannot be built, the tab stays in its old place with its page.
        co_return open_tab_in_new_window(app, **state, tab_id);
      });
  handlers.add<"show_tab_menu">([](AppHost app, const Invocation& inv, std::string tab_id) -> Task<Answered<void>> {
    auto caller = caller_of(app, inv);
    if (!caller) co_return std::unexpected(caller.error());
    co_return show_tab_menu(app, *caller->state, caller->window.label(), tab_id);
  });
  // Whether a dragged tab moved into the caller's window.
  handlers.add<"drop_tab_into_window">(
      [](AppHost app, const Invocation& inv, std::size_t index) -> Task<Answered<bool>> {
        auto caller = caller_of(app, inv);
        if (!caller) co_return std::unexpected(caller.error());
        // False when no drag is waiting or the tab is already in this window; a privacy or profile
        // mismatch is an error instead.
        co_return drop_tab_into_window(app, *caller->state, caller->window.label(), index);
      });

  // Sync: each answers inside the dispatcher's call on the main thread.
  handlers.add<"begin_tab_drag">([](const AppHost& app, const Invocation& inv, std::string tab_id) -> Answered<void> {
    auto caller = caller_of(app, inv);
    if (!caller) return std::unexpected(caller.error());
    // Naming another window's tab records no drag, yet still answers success.
    begin_tab_drag(*caller->state, caller->window.label(), tab_id);
    return {};
  });
  handlers.add<"end_tab_drag">([](const AppHost& app, const Invocation& inv) -> Answered<void> {
    auto caller = caller_of(app, inv);
    if (!caller) return std::unexpected(caller.error());
    // Only the window the drag started from can end it; a call from another window leaves the note
    // in place.
    end_tab_drag(*caller->state, caller->window.label());
    return {};
  });
  handlers.add<"pending_tab_drag">(
      [](const AppHost& app, const Invocation& inv) -> Answered<std::optional<PendingTabDrag>> {
        auto caller = caller_of(app, inv);
        if (!caller) return std::unexpected(caller.error());
        // Call this before the drop: a window that saw the drag enter can still take the tab once,
        // even if the source window ends the drag first.
        return drag_entering_window(*caller->state, caller->window.label());
      });
  // Whether the split view is on afterwards.
  handlers.add<"toggle_split_view">(
      [](const AppHost& app, const Invocation& inv, std::optional<std::string> tab_id) -> Answered<bool> {
        auto caller = caller_of(app, inv);
        if (!caller) return std::unexpected(caller.error());
        // Without an id this leaves split view and answers false. The id of another open web tab
        // pairs it with the active one, replacing and hiding any earlier partner.
        return toggle_split_view(app, *caller->state, caller->window.label(), tab_id);
      });
}

}  // namespace parvello
