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
};

// The name of the single-instance lock: the application identifier, scoped
// to the data folder when the launch names one (the headless tool).
std::string instance_identifier(const host::LaunchContext& launch);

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
