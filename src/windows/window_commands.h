// The commands of windows and tabs, and the pieces the application's setup
// step and exit hook call.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/host/app_host.h"

namespace parvello {

// Command handlers; the dispatcher (src/lib/dispatcher.cpp) registers them
// and hands each its arguments decoded, in the command table's order.
// Sync: they answer inside the dispatcher's call on the main thread.
void window_info_command(const host::AppHost& app, host::Invocation inv);
void get_tabs_command(const host::AppHost& app, host::Invocation inv);
void get_open_tabs_command(const host::AppHost& app, host::Invocation inv);
void get_closed_tabs_command(const host::AppHost& app, host::Invocation inv);
void set_chrome_height_command(const host::AppHost& app, host::Invocation inv, double height);
void set_panel_width_command(const host::AppHost& app, host::Invocation inv, double width);
void set_find_height_command(const host::AppHost& app, host::Invocation inv, double height);
void toggle_fullscreen_command(const host::AppHost& app, host::Invocation inv);
// Async: each runs as a task.
runtime::Task<void> create_window_command(host::AppHost app, host::Invocation inv);
runtime::Task<void> create_private_window_command(host::AppHost app, host::Invocation inv);
runtime::Task<void> create_tab_command(host::AppHost app, host::Invocation inv, std::optional<std::string> url,
                                       std::optional<std::uint64_t> predecessor_visit_id);
runtime::Task<void> activate_tab_command(host::AppHost app, host::Invocation inv, std::string tab_id);
runtime::Task<void> focus_tab_command(host::AppHost app, host::Invocation inv, std::string tab_id);
runtime::Task<void> set_tab_muted_command(host::AppHost app, host::Invocation inv, std::string tab_id, bool muted);
runtime::Task<void> browser_ui_ready_command(host::AppHost app, host::Invocation inv);

// Setup step: registers `main` as the first browser window and watches it.
void setup_browser_windows(const host::AppHost& app, const std::filesystem::path& data_dir);
// Exit hook: on both exit events the session is written once more.
void save_session_on_exit(const host::AppHost& app, const host::RunEvent& event);

}  // namespace parvello
