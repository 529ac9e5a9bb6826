// Memory Saver, Energy Saver and Booster: every 30 seconds, while one of
// them is on, tabs idle long enough are asked (by the release probe) whether
// they hold anything that would be lost, and released when they answer
// "true" and their page lets them go unattended: their webview closes, the
// record stays, activation reloads it.
//
// A release closes the page, so it follows the close rule: a page the user
// has edited since its document loaded (in any frame, any editable element)
// or whose leave-page question would ask is never released. The one release
// (`release_tab`) takes the `TabReleasable` that only the page's answer
// gives (`ask_tab_to_release`).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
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

// How often a pass runs and, when set, how long a tab must be idle to be a
// candidate whatever the settings say. The browser runs the fixed values;
// only the end-to-end build shortens them (its suites cannot wait minutes),
// by putting one into the managed state.
struct SaverTiming {
  std::chrono::milliseconds pass_interval = kSaverPassInterval;
  std::optional<std::uint64_t> idle_threshold_ms;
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
// active tabs warm. `idle_threshold_ms` replaces the settings' threshold.
// Runs inside the caller's strips lock.
std::vector<SaverCandidate> saver_candidates(const std::vector<WindowTabs>& strips, const SaverSettings& settings,
                                             std::uint64_t now, std::size_t limit = kSaverProbesPerPass,
                                             std::optional<std::uint64_t> idle_threshold_ms = std::nullopt);
// The candidate's tab is still there unchanged and still idle in the background.
bool still_releasable(const WindowTabs& strip, const SaverCandidate& candidate);

// One pass: settings, downloads, candidates, probes (not awaited).
void run_saver_pass(const host::AppHost& app);
// Forever: sleeps 30 s (or the managed `SaverTiming`'s interval), then runs a pass.
runtime::Task<void> memory_saver_task(host::AppHost app);
// Starts the task; the shell's setup step calls it once, after `main` is registered.
void start_memory_saver(const host::AppHost& app);
void on_release_probe_result(const host::AppHost& app, const SaverCandidate& candidate, const std::string& result);
// Rechecks the candidate, asks its page, and releases it when it may go.
runtime::Task<void> release_tab_task(host::AppHost app, SaverCandidate candidate);

class TabReleasable;

// Asks the candidate's page whether it may go with no one there to answer
// (`ContentWebviews::ask_to_release`): none when the user has edited it
// since its document loaded, when its leave-page question would ask
// (nothing is shown), or when it has no live page.
runtime::Task<std::optional<TabReleasable>> ask_tab_to_release(host::AppHost app, SaverCandidate candidate);

// A tab whose page let it go unattended: only `ask_tab_to_release` makes
// one, so that no tab is released without its page having been asked.
class TabReleasable {
 public:
  const SaverCandidate& candidate() const { return candidate_; }

 private:
  friend runtime::Task<std::optional<TabReleasable>> ask_tab_to_release(host::AppHost, SaverCandidate);
  explicit TabReleasable(SaverCandidate candidate) : candidate_(std::move(candidate)) {}
  SaverCandidate candidate_;
};

// The release, on the main thread in one step: when a saver is still on, no
// download holds releases and the tab is still unchanged in the background
// (`still_releasable`), the tab is marked released and its webview closed;
// its ad-block counters go and its window hears `tabs-changed`.
void release_tab(const host::AppHost& app, const TabReleasable& tab);

}  // namespace parvello
