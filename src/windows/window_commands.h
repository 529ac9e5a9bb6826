// The commands of windows and tabs, and the pieces the application's setup
// step and exit hook call.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "contract/records/tabs.h"
#include "platform/host/app_host.h"
#include "src/dispatch/dispatcher.h"

namespace parvello {

// Registers every command of windows and tabs (these, and through
// `add_tab_commands` those of tab_commands.h).
void add_windows_commands(CommandHandlers& handlers);

// Command handlers; the dispatcher hands each its arguments decoded, in the
// command table's order, and sends the answer each returns.
// Async: each runs as a task.
runtime::Task<Answered<std::string>> create_window_command(host::AppHost app, const host::Invocation& inv);
runtime::Task<Answered<std::string>> create_private_window_command(host::AppHost app, const host::Invocation& inv);
runtime::Task<Answered<TabView>> create_tab_command(host::AppHost app, const host::Invocation& inv,
                                                    std::optional<std::string> url,
                                                    std::optional<std::uint64_t> predecessor_visit_id,
                                                    std::optional<bool> background);
runtime::Task<Answered<void>> activate_tab_command(host::AppHost app, const host::Invocation& inv, std::string tab_id);
runtime::Task<Answered<void>> focus_tab_command(host::AppHost app, const host::Invocation& inv, std::string tab_id);
runtime::Task<Answered<bool>> set_tab_muted_command(host::AppHost app, const host::Invocation& inv, std::string tab_id,
                                                    bool muted);
runtime::Task<Answered<std::string>> browser_ui_ready_command(host::AppHost app, const host::Invocation& inv);

// Setup step: registers `main` as the first browser window and watches it.
void setup_browser_windows(const host::AppHost& app, const std::filesystem::path& data_dir);
// Exit hook: on both exit events the session is written once more.
void save_session_on_exit(const host::AppHost& app, const host::RunEvent& event);

}  // namespace parvello
