#include "src/windows/tab_commands.h"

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

void reply(Invocation& inv, host::CommandResult result) { host::answer_command(inv.resolver, std::move(result)); }

host::Result<std::shared_ptr<BrowserState>> state_of(const AppHost& app, const Invocation& inv) {
  return app.state<BrowserState>("state", inv.command);
}

host::Result<std::string> caller_window_label(const AppHost& app, const Invocation& inv) {
  auto window = app.find_window(inv.window_label);
  if (!window) return std::unexpected("window not found: " + inv.window_label);
  return window->label();
}

// Answers null, or the error of the work.
void reply_done(Invocation& inv, const host::Result<>& done) {
  if (!done) return reply(inv, std::unexpected(done.error()));
  reply(inv, json::Value());
}

}  // namespace

Task<void> close_tab_command(AppHost app, Invocation inv, std::string tab_id) {
  auto state = state_of(app, inv);
  if (!state) co_return reply(inv, std::unexpected(state.error()));
  reply_done(inv, close_tab_in_window(app, **state, tab_id));
}

Task<void> close_other_tabs_command(AppHost app, Invocation inv, std::string tab_id) {
  auto state = state_of(app, inv);
  if (!state) co_return reply(inv, std::unexpected(state.error()));
  reply_done(inv, close_other_tabs(app, **state, tab_id));
}

Task<void> close_tabs_to_right_command(AppHost app, Invocation inv, std::string tab_id) {
  auto state = state_of(app, inv);
  if (!state) co_return reply(inv, std::unexpected(state.error()));
  reply_done(inv, close_tabs_to_right(app, **state, tab_id));
}

Task<void> reopen_tab_command(AppHost app, Invocation inv) {
  auto state = state_of(app, inv);
  if (!state) co_return reply(inv, std::unexpected(state.error()));
  auto label = caller_window_label(app, inv);
  if (!label) co_return reply(inv, std::unexpected(label.error()));
  auto tab = reopen_closed_tab(app, **state, *label);
  if (!tab) co_return reply(inv, std::unexpected(tab.error()));
  reply(inv, *tab ? tab_json(**tab) : json::Value());
}

Task<void> set_tab_pinned_command(AppHost app, Invocation inv, std::string tab_id, bool pinned) {
  auto state = state_of(app, inv);
  if (!state) co_return reply(inv, std::unexpected(state.error()));
  reply_done(inv, pin_tab(app, **state, tab_id, pinned));
}

Task<void> set_tab_group_command(AppHost app, Invocation inv, std::string tab_id, std::optional<std::string> group_id,
                                 std::optional<std::string> group_name, std::optional<std::string> group_color,
                                 bool remove) {
  auto state = state_of(app, inv);
  if (!state) co_return reply(inv, std::unexpected(state.error()));
  reply_done(inv, assign_tab_group(app, **state, tab_id, std::move(group_id), std::move(group_name),
                                   std::move(group_color), remove));
}

Task<void> toggle_tab_group_command(AppHost app, Invocation inv, std::string tab_id) {
  auto state = state_of(app, inv);
  if (!state) co_return reply(inv, std::unexpected(state.error()));
  reply_done(inv, toggle_group_collapsed(app, **state, tab_id));
}

Task<void> duplicate_tab_command(AppHost app, Invocation inv, std::string tab_id) {
  auto state = state_of(app, inv);
  if (!state) co_return reply(inv, std::unexpected(state.error()));
  auto copy = duplicate_tab_record(app, **state, tab_id);
  if (!copy) co_return reply(inv, std::unexpected(copy.error()));
  reply(inv, tab_json(*copy));
}

Task<void> move_tab_command(AppHost app, Invocation inv, std::string tab_id, std::size_t index) {
  auto state = state_of(app, inv);
  if (!state) co_return reply(inv, std::unexpected(state.error()));
  reply_done(inv, move_tab_within_window(app, **state, tab_id, index));
}

Task<void> move_tab_to_window_command(AppHost app, Invocation inv, std::string tab_id, std::string window,
                                      std::size_t index) {
  auto state = state_of(app, inv);
  if (!state) co_return reply(inv, std::unexpected(state.error()));
  reply_done(inv, move_tab_between_windows(app, **state, tab_id, window, index));
}

Task<void> move_tab_to_new_window_command(AppHost app, Invocation inv, std::string tab_id) {
  auto state = state_of(app, inv);
  if (!state) co_return reply(inv, std::unexpected(state.error()));
  auto label = open_tab_in_new_window(app, **state, tab_id);
  if (!label) co_return reply(inv, std::unexpected(label.error()));
  reply(inv, json::Value(*label));
}

Task<void> show_tab_menu_command(AppHost app, Invocation inv, std::string tab_id) {
  auto state = state_of(app, inv);
  if (!state) co_return reply(inv, std::unexpected(state.error()));
  auto label = caller_window_label(app, inv);
  if (!label) co_return reply(inv, std::unexpected(label.error()));
  reply_done(inv, show_tab_menu(app, **state, *label, tab_id));
}

Task<void> drop_tab_into_window_command(AppHost app, Invocation inv, std::size_t index) {
  auto state = state_of(app, inv);
  if (!state) co_return reply(inv, std::unexpected(state.error()));
  auto label = caller_window_label(app, inv);
  if (!label) co_return reply(inv, std::unexpected(label.error()));
  auto moved = drop_tab_into_window(app, **state, *label, index);
  if (!moved) co_return reply(inv, std::unexpected(moved.error()));
  reply(inv, json::Value(*moved));
}

void begin_tab_drag_command(const AppHost& app, Invocation inv, std::string tab_id) {
  auto state = state_of(app, inv);
  if (!state) return reply(inv, std::unexpected(state.error()));
  auto label = caller_window_label(app, inv);
  if (!label) return reply(inv, std::unexpected(label.error()));
  begin_tab_drag(**state, *label, tab_id);
  reply(inv, json::Value());
}

void end_tab_drag_command(const AppHost& app, Invocation inv) {
  auto state = state_of(app, inv);
  if (!state) return reply(inv, std::unexpected(state.error()));
  auto label = caller_window_label(app, inv);
  if (!label) return reply(inv, std::unexpected(label.error()));
  end_tab_drag(**state, *label);
  reply(inv, json::Value());
}

void pending_tab_drag_command(const AppHost& app, Invocation inv) {
  auto state = state_of(app, inv);
  if (!state) return reply(inv, std::unexpected(state.error()));
  auto label = caller_window_label(app, inv);
  if (!label) return reply(inv, std::unexpected(label.error()));
  auto drag = pending_drag_for_window(**state, *label);
  reply(inv, drag ? pending_tab_drag_json(*drag) : json::Value());
}

void toggle_split_view_command(const AppHost& app, Invocation inv, std::optional<std::string> tab_id) {
  auto state = state_of(app, inv);
  if (!state) return reply(inv, std::unexpected(state.error()));
  auto label = caller_window_label(app, inv);
  if (!label) return reply(inv, std::unexpected(label.error()));
  auto on = toggle_split_view(app, **state, *label, tab_id);
  if (!on) return reply(inv, std::unexpected(on.error()));
  reply(inv, json::Value(*on));
}

}  // namespace parvello
