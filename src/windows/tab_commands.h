// The commands that close, reopen, pin, group, duplicate and move tabs, the
// drag notes, the tab menu and split view. The dispatcher registers them and
// hands each its arguments decoded, in the command table's order.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "platform/host/app_host.h"

namespace parvello {

runtime::Task<void> close_tab_command(host::AppHost app, host::Invocation inv, std::string tab_id);
runtime::Task<void> close_other_tabs_command(host::AppHost app, host::Invocation inv, std::string tab_id);
runtime::Task<void> close_tabs_to_right_command(host::AppHost app, host::Invocation inv, std::string tab_id);
runtime::Task<void> reopen_tab_command(host::AppHost app, host::Invocation inv);
runtime::Task<void> set_tab_pinned_command(host::AppHost app, host::Invocation inv, std::string tab_id, bool pinned);
runtime::Task<void> set_tab_group_command(host::AppHost app, host::Invocation inv, std::string tab_id,
                                          std::optional<std::string> group_id, std::optional<std::string> group_name,
                                          std::optional<std::string> group_color, bool remove);
runtime::Task<void> toggle_tab_group_command(host::AppHost app, host::Invocation inv, std::string tab_id);
runtime::Task<void> duplicate_tab_command(host::AppHost app, host::Invocation inv, std::string tab_id);
runtime::Task<void> move_tab_command(host::AppHost app, host::Invocation inv, std::string tab_id, std::size_t index);
runtime::Task<void> move_tab_to_window_command(host::AppHost app, host::Invocation inv, std::string tab_id,
                                               std::string window, std::size_t index);
runtime::Task<void> move_tab_to_new_window_command(host::AppHost app, host::Invocation inv, std::string tab_id);
runtime::Task<void> show_tab_menu_command(host::AppHost app, host::Invocation inv, std::string tab_id);
runtime::Task<void> drop_tab_into_window_command(host::AppHost app, host::Invocation inv, std::size_t index);

// Sync: they answer inside the dispatcher's call on the main thread.
void begin_tab_drag_command(const host::AppHost& app, host::Invocation inv, std::string tab_id);
void end_tab_drag_command(const host::AppHost& app, host::Invocation inv);
void pending_tab_drag_command(const host::AppHost& app, host::Invocation inv);
void toggle_split_view_command(const host::AppHost& app, host::Invocation inv, std::optional<std::string> tab_id);

}  // namespace parvello
