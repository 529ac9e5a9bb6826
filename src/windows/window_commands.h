// The commands of windows and tabs, and the pieces the application's setup
// step and exit hook call.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/host/app_host.h"

namespace parvello {

struct WindowCommand {
  std::string_view name;
  // Exactly one is set: sync commands run inside the dispatcher's call on
  // the main thread, async ones as a task.
  std::function<void(const host::AppHost&, host::Invocation)> sync;
  std::function<runtime::Task<void>(host::AppHost, host::Invocation)> async;
};

std::vector<WindowCommand> window_commands();

// Setup step: registers `main` as the first browser window and watches it.
void setup_browser_windows(const host::AppHost& app, const std::filesystem::path& data_dir);
// Exit hook: on both exit events the session is written once more.
void save_session_on_exit(const host::AppHost& app, const host::RunEvent& event);

}  // namespace parvello
