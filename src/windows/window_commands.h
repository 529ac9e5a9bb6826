// The commands of windows and tabs, and the pieces the application's setup
// step and exit hook call.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/host/app_host.h"
#include "src/tab_model/window_command.h"

namespace parvello {

std::vector<WindowCommand> window_commands();

// Setup step: registers `main` as the first browser window and watches it.
void setup_browser_windows(const host::AppHost& app, const std::filesystem::path& data_dir);
// Exit hook: on both exit events the session is written once more.
void save_session_on_exit(const host::AppHost& app, const host::RunEvent& event);

}  // namespace parvello
