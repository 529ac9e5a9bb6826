// Start-up: the facilities in their order, the empty BrowserState, the
// handlers, the context built on its own thread, and the run-loop callback
// that records an orderly exit.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/app_host.h"

namespace parvello {

struct ShellOptions {
  // Where the single-instance folder goes; empty: $XDG_RUNTIME_DIR.
  std::filesystem::path runtime_dir;
  // Replaces ending the process after a hand-over (tests).
  std::function<void()> on_handed_over;
  // Says on standard output that the start went to the running browser (the
  // desktop; the headless tool's standard output is its protocol).
  bool announce_hand_over = false;
};

// The data folder of a launch: the one it names (the headless tool), else
// the user's (fs::app_data_dir).
std::filesystem::path launch_data_folder(const host::LaunchContext& launch);

// The name of the single-instance lock: the application identifier scoped to
// the data folder, so one browser runs per data folder and a start with
// another one (another HOME) is a browser of its own.
std::string instance_identifier(const std::filesystem::path& data_folder);

// The line a start that handed over prints.
std::string hand_over_line(const std::filesystem::path& data_folder);

// The whole application for a launch, ready to be built on a backend.
host::Result<host::AppBuilder> make_app_builder(const host::LaunchContext& launch, ShellOptions options = {});

// A later launch reached the running process (main thread).
void on_second_instance(host::AppHost& app, const std::vector<std::string>& args, const std::string& cwd);

// Acts on the two exit events only: the clean record is written once.
void run_on_exit_hook(host::AppHost& app, const host::RunEvent& event);

// The executable's entry; does not return. `endpoints` points outside
// services at local servers (the end-to-end build only; see LaunchContext).
[[noreturn]] void run(int argc, char** argv, std::map<std::string, std::string> endpoints = {});

}  // namespace parvello
