// Start-up: the facilities in their order, the empty BrowserState, the
// handlers, the context built on its own thread, and the run-loop callback
// that records an orderly exit.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/app_host.h"
#include "src/windows/resource_savers.h"

namespace parvello::facilities {
class InstanceClaim;
struct ClaimFailure;
}  // namespace parvello::facilities

namespace parvello {

struct ShellOptions {
  // Where the hand-over socket's folder goes; empty: $XDG_RUNTIME_DIR.
  std::filesystem::path runtime_dir;
  // Replaces ending the process after a hand-over (tests).
  std::function<void()> on_handed_over;
  // Says on standard output that the start went to the running browser (the
  // desktop; the headless tool's standard output is its protocol).
  bool announce_hand_over = false;
  // How long a start on a data folder in use tries to hand over to its
  // holder before it gives up.
  std::chrono::milliseconds hand_over_patience{5000};
  // This process's claim on the data folder when the caller made it already
  // (the desktop makes it before its backend exists); none: the builder
  // makes it.
  std::shared_ptr<facilities::InstanceClaim> claim;
};

// The data folder of a launch: the one it names (the headless tool), else
// the user's (fs::app_data_dir).
std::filesystem::path launch_data_folder(const host::LaunchContext& launch);

// Makes this process the one writer of the launch's data folder: it holds
// the lock in the folder until it ends, or until its application is
// destroyed. A start that finds the folder in use hands its arguments over
// to the holder and ends (after printing the hand-over line when asked); one
// whose holder does not take them within the patience gets the text saying
// so, having written nothing.
host::Result<std::shared_ptr<facilities::InstanceClaim>> claim_data_folder(const host::LaunchContext& launch,
                                                                          const ShellOptions& options);

// The line a start that handed over prints.
std::string hand_over_line(const std::filesystem::path& data_folder);

// What a start says when the data folder is in use and its holder did not
// take the hand-over, or when the folder could not be claimed at all.
std::string claim_failure_text(const std::filesystem::path& data_folder, const facilities::ClaimFailure& failure);

// The whole application for a launch, ready to be built on a backend.
host::Result<host::AppBuilder> make_app_builder(const host::LaunchContext& launch, ShellOptions options = {});

// A later launch reached the running process (main thread).
void on_second_instance(host::AppHost& app, const std::vector<std::string>& args, const std::string& cwd);

// Saves the session at the two exit events, and writes the clean record at
// the run's end, once no window, task or other write is left.
void run_on_exit_hook(host::AppHost& app, const host::RunEvent& event);

// The executable's entry; does not return. `endpoints` points outside
// services at local servers and `saver_timing` shortens the resource
// savers' waits (the end-to-end build only; see LaunchContext).
[[noreturn]] void run(int argc, char** argv, std::map<std::string, std::string> endpoints = {},
                      std::optional<SaverTiming> saver_timing = std::nullopt);

}  // namespace parvello
