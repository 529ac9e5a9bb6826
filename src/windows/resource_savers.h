// Memory Saver, Energy Saver and Booster: every 30 seconds, while one of
// them is on, tabs idle long enough are asked (by the release probe) whether
// they hold anything that would be lost, and released when they answer
// "true": their webview closes, the record stays, activation reloads it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/app_host.h"
#include "src/tab_model/browser_state.h"

namespace parvello {

inline constexpr std::chrono::seconds kSaverPassInterval{30};
inline constexpr std::size_t kSaverProbesPerPass = 4;

struct SaverCandidate {
  std::string window_label;
  std::string tab_label;
  std::string url;
  std::uint64_t last_active = 0;
  bool operator==(const SaverCandidate&) const = default;
};

struct SaverSettings {
  bool memory_saver = false;
  bool energy_saver = false;
  bool booster = false;
  bool any() const { return memory_saver || energy_saver || booster; }
};

// 5 minutes with Energy Saver, else 2 with Booster, else 10.
std::uint64_t saver_idle_threshold_ms(const SaverSettings& settings);
// The candidates of every window, windows in order and tabs in strip order,
// at most `limit`. Booster alone keeps each window's three most recently
// active tabs warm. Runs inside the caller's strips lock.
std::vector<SaverCandidate> saver_candidates(const std::vector<WindowTabs>& strips, const SaverSettings& settings,
                                             std::uint64_t now, std::size_t limit = kSaverProbesPerPass);
// The candidate's tab is still there unchanged and still idle in the background.
bool still_releasable(const WindowTabs& strip, const SaverCandidate& candidate);

// One pass: settings, downloads, candidates, probes (not awaited).
void run_saver_pass(const host::AppHost& app);
// Forever: sleeps 30 s, then runs a pass.
runtime::Task<void> memory_saver_task(host::AppHost app);
// Starts the task; the shell's setup step calls it once, after `main` is registered.
void start_memory_saver(const host::AppHost& app);
void on_release_probe_result(const host::AppHost& app, const SaverCandidate& candidate, const std::string& result);
runtime::Task<void> release_tab_task(host::AppHost app, SaverCandidate candidate);

}  // namespace parvello
