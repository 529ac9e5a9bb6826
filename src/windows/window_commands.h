// The commands of windows and tabs, and the pieces the application's setup
// step and exit hook call.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "contract/records/store.h"
#include "contract/records/tabs.h"
#include "contract/records/windows.h"
#include "platform/host/app_host.h"
#include "src/dispatch/dispatcher.h"

namespace parvello {

// Registers every command of windows and tabs (these and tab_commands.h).
void add_windows_commands(CommandHandlers& handlers);

// Command handlers; the dispatcher hands each its arguments decoded, in the
// command table's order, and sends the answer each returns.
// Sync: they answer inside the dispatcher's call on the main thread.
Answered<WindowInfo> window_info_command(const host::AppHost& app, const host::Invocation& inv);
Answered<std::vector<TabView>> get_tabs_command(const host::AppHost& app, const host::Invocation& inv);
Answered<std::vector<OpenTab>> get_open_tabs_command(const host::AppHost& app, const host::Invocation& inv);
Answered<std::vector<ClosedTab>> get_closed_tabs_command(const host::AppHost& app, const host::Invocation& inv);
host::CommandResult set_chrome_height_command(const host::AppHost& app, const host::Invocation& inv, double height);
host::CommandResult set_panel_width_command(const host::AppHost& app, const host::Invocation& inv, double width);
host::CommandResult set_find_height_command(const host::AppHost& app, const host::Invocation& inv, double height);
host::CommandResult toggle_fullscreen_command(const host::AppHost& app, const host::Invocation& inv);
// Async: each runs as a task.
runtime::Task<host::CommandResult> create_window_command(host::AppHost app, const host::Invocation& inv);
runtime::Task<host::CommandResult> create_private_window_command(host::AppHost app, const host::Invocation& inv);
runtime::Task<Answered<TabView>> create_tab_command(host::AppHost app, const host::Invocation& inv,
                                                    std::optional<std::string> url,
                                                    std::optional<std::uint64_t> predecessor_visit_id);
runtime::Task<host::CommandResult> activate_tab_command(host::AppHost app, const host::Invocation& inv,
                                                        std::string tab_id);
runtime::Task<host::CommandResult> focus_tab_command(host::AppHost app, const host::Invocation& inv,
                                                     std::string tab_id);
runtime::Task<host::CommandResult> set_tab_muted_command(host::AppHost app, const host::Invocation& inv,
                                                         std::string tab_id, bool muted);
runtime::Task<host::CommandResult> browser_ui_ready_command(host::AppHost app, const host::Invocation& inv);

// Setup step: registers `main` as the first browser window and watches it.
void setup_browser_windows(const host::AppHost& app, const std::filesystem::path& data_dir);
// Exit hook: on both exit events the session is written once more.
void save_session_on_exit(const host::AppHost& app, const host::RunEvent& event);

}  // namespace parvello
