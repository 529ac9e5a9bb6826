// The commands that close, reopen, pin, group, duplicate and move tabs, the
// drag notes, the tab menu and split view. `add_windows_commands`
// (window_commands.h) registers them; the dispatcher hands each its
// arguments decoded, in the command table's order, and sends the answer each
// returns.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "contract/command_table.h"
#include "contract/records/tabs.h"
#include "platform/host/app_host.h"

namespace parvello {

// Async: each runs as a task and returns its answer.
runtime::Task<host::CommandResult> close_tab_command(host::AppHost app, const host::Invocation& inv,
                                                     std::string tab_id);
runtime::Task<host::CommandResult> close_other_tabs_command(host::AppHost app, const host::Invocation& inv,
                                                            std::string tab_id);
runtime::Task<host::CommandResult> close_tabs_to_right_command(host::AppHost app, const host::Invocation& inv,
                                                               std::string tab_id);
runtime::Task<Answered<std::optional<TabView>>> reopen_tab_command(host::AppHost app, const host::Invocation& inv);
runtime::Task<host::CommandResult> set_tab_pinned_command(host::AppHost app, const host::Invocation& inv,
                                                          std::string tab_id, bool pinned);
runtime::Task<host::CommandResult> set_tab_group_command(host::AppHost app, const host::Invocation& inv,
                                                         std::string tab_id, std::optional<std::string> group_id,
                                                         std::optional<std::string> group_name,
                                                         std::optional<std::string> group_color, bool remove);
runtime::Task<host::CommandResult> toggle_tab_group_command(host::AppHost app, const host::Invocation& inv,
                                                            std::string tab_id);
runtime::Task<Answered<TabView>> duplicate_tab_command(host::AppHost app, const host::Invocation& inv,
                                                       std::string tab_id);
runtime::Task<host::CommandResult> move_tab_command(host::AppHost app, const host::Invocation& inv,
                                                    std::string tab_id, std::size_t index);
runtime::Task<host::CommandResult> move_tab_to_window_command(host::AppHost app, const host::Invocation& inv,
                                                              std::string tab_id, std::string window,
                                                              std::size_t index);
runtime::Task<host::CommandResult> move_tab_to_new_window_command(host::AppHost app, const host::Invocation& inv,
                                                                  std::string tab_id);
runtime::Task<host::CommandResult> show_tab_menu_command(host::AppHost app, const host::Invocation& inv,
                                                         std::string tab_id);
runtime::Task<host::CommandResult> drop_tab_into_window_command(host::AppHost app, const host::Invocation& inv,
                                                                std::size_t index);

// Sync: they answer inside the dispatcher's call on the main thread.
host::CommandResult begin_tab_drag_command(const host::AppHost& app, const host::Invocation& inv,
                                           std::string tab_id);
host::CommandResult end_tab_drag_command(const host::AppHost& app, const host::Invocation& inv);
Answered<std::optional<PendingTabDrag>> pending_tab_drag_command(const host::AppHost& app,
                                                                  const host::Invocation& inv);
host::CommandResult toggle_split_view_command(const host::AppHost& app, const host::Invocation& inv,
                                              std::optional<std::string> tab_id);

}  // namespace parvello
