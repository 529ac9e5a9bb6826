#include "src/windows/tab_commands.h"

#include "src/windows/command_caller.h"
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

// Null, or the error of the work.
host::CommandResult done_answer(const host::Result<>& done) {
  if (!done) return std::unexpected(done.error());
  return json::Value();
}

// The last closed tab again in the caller's window, none when none was
// closed; and a copy of a tab beside it. Not coroutines: g++ 12 warns
// falsely about a record built inside a coroutine's frame.
Answered<std::optional<TabView>> reopen_tab(const AppHost& app, const Invocation& inv) {
  auto caller = caller_of(app, inv);
  if (!caller) return std::unexpected(caller.error());
  auto tab = reopen_closed_tab(app, *caller->state, caller->window.label());
  if (!tab) return std::unexpected(tab.error());
  if (!*tab) return std::nullopt;
  return tab_view(**tab);
}

Answered<TabView> duplicate_tab(const AppHost& app, const Invocation& inv, const std::string& tab_id) {
  auto state = state_of(app, inv);
  if (!state) return std::unexpected(state.error());
  auto copy = duplicate_tab_record(app, **state, tab_id);
  if (!copy) return std::unexpected(copy.error());
  return tab_view(*copy);
}

}  // namespace

Task<host::CommandResult> close_tab_command(AppHost app, const Invocation& inv, std::string tab_id) {
  auto state = state_of(app, inv);
  if (!state) co_return std::unexpected(state.error());
  co_return done_answer(close_tab_in_window(app, **state, tab_id));
}

Task<host::CommandResult> close_other_tabs_command(AppHost app, const Invocation& inv, std::string tab_id) {
  auto state = state_of(app, inv);
  if (!state) co_return std::unexpected(state.error());
  co_return done_answer(close_other_tabs(app, **state, tab_id));
}

Task<host::CommandResult> close_tabs_to_right_command(AppHost app, const Invocation& inv, std::string tab_id) {
  auto state = state_of(app, inv);
  if (!state) co_return std::unexpected(state.error());
  co_return done_answer(close_tabs_to_right(app, **state, tab_id));
}

Task<Answered<std::optional<TabView>>> reopen_tab_command(AppHost app, const Invocation& inv) {
  co_return reopen_tab(app, inv);
}

Task<host::CommandResult> set_tab_pinned_command(AppHost app, const Invocation& inv, std::string tab_id, bool pinned) {
  auto state = state_of(app, inv);
  if (!state) co_return std::unexpected(state.error());
  co_return done_answer(pin_tab(app, **state, tab_id, pinned));
}

Task<host::CommandResult> set_tab_group_command(AppHost app, const Invocation& inv, std::string tab_id,
                                                std::optional<std::string> group_id,
                                                std::optional<std::string> group_name,
                                                std::optional<std::string> group_color, bool remove) {
  auto state = state_of(app, inv);
  if (!state) co_return std::unexpected(state.error());
  co_return done_answer(assign_tab_group(app, **state, tab_id, std::move(group_id), std::move(group_name),
                                         std::move(group_color), remove));
}

Task<host::CommandResult> toggle_tab_group_command(AppHost app, const Invocation& inv, std::string tab_id) {
  auto state = state_of(app, inv);
  if (!state) co_return std::unexpected(state.error());
  co_return done_answer(toggle_group_collapsed(app, **state, tab_id));
}

Task<Answered<TabView>> duplicate_tab_command(AppHost app, const Invocation& inv, std::string tab_id) {
  co_return duplicate_tab(app, inv, tab_id);
}

Task<host::CommandResult> move_tab_command(AppHost app, const Invocation& inv, std::string tab_id, std::size_t index) {
  auto state = state_of(app, inv);
  if (!state) co_return std::unexpected(state.error());
  co_return done_answer(move_tab_within_window(app, **state, tab_id, index));
}

Task<host::CommandResult> move_tab_to_window_command(AppHost app, const Invocation& inv, std::string tab_id,
                                                     std::string window, std::size_t index) {
  auto state = state_of(app, inv);
  if (!state) co_return std::unexpected(state.error());
  co_return done_answer(move_tab_between_windows(app, **state, tab_id, window, index));
}

Task<host::CommandResult> move_tab_to_new_window_command(AppHost app, const Invocation& inv, std::string tab_id) {
  auto state = state_of(app, inv);
  if (!state) co_return std::unexpected(state.error());
  auto label = open_tab_in_new_window(app, **state, tab_id);
  if (!label) co_return std::unexpected(label.error());
  co_return json::Value(*label);
}

Task<host::CommandResult> show_tab_menu_command(AppHost app, const Invocation& inv, std::string tab_id) {
  auto caller = caller_of(app, inv);
  if (!caller) co_return std::unexpected(caller.error());
  co_return done_answer(show_tab_menu(app, *caller->state, caller->window.label(), tab_id));
}

Task<host::CommandResult> drop_tab_into_window_command(AppHost app, const Invocation& inv, std::size_t index) {
  auto caller = caller_of(app, inv);
  if (!caller) co_return std::unexpected(caller.error());
  auto moved = drop_tab_into_window(app, *caller->state, caller->window.label(), index);
  if (!moved) co_return std::unexpected(moved.error());
  co_return json::Value(*moved);
}

host::CommandResult begin_tab_drag_command(const AppHost& app, const Invocation& inv, std::string tab_id) {
  auto caller = caller_of(app, inv);
  if (!caller) return std::unexpected(caller.error());
  begin_tab_drag(*caller->state, caller->window.label(), tab_id);
  return json::Value();
}

host::CommandResult end_tab_drag_command(const AppHost& app, const Invocation& inv) {
  auto caller = caller_of(app, inv);
  if (!caller) return std::unexpected(caller.error());
  end_tab_drag(*caller->state, caller->window.label());
  return json::Value();
}

Answered<std::optional<PendingTabDrag>> pending_tab_drag_command(const AppHost& app, const Invocation& inv) {
  auto caller = caller_of(app, inv);
  if (!caller) return std::unexpected(caller.error());
  return pending_drag_for_window(*caller->state, caller->window.label());
}

host::CommandResult toggle_split_view_command(const AppHost& app, const Invocation& inv,
                                              std::optional<std::string> tab_id) {
  auto caller = caller_of(app, inv);
  if (!caller) return std::unexpected(caller.error());
  auto on = toggle_split_view(app, *caller->state, caller->window.label(), tab_id);
  if (!on) return std::unexpected(on.error());
  return json::Value(*on);
}

}  // namespace parvello
