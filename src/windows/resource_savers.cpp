/*
 * Frees the webviews of idle background tabs while a saver setting is on. A timed task runs a
 * pass, which picks candidates from the strips and sends each page the probe script; a page that
 * answers true is then asked to let go, and its webview is closed on the main thread. Time passes
 * between these steps, so a candidate carries a copy of what it was chosen by, and settings,
 * downloads and the tab itself are checked again before the page is asked and before it is closed.
 */
#include "src/windows/resource_savers.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <mutex>

#include "platform/url/url.h"
#include "src/store/settings.h"
#include "src/tab_model/app_handles.h"
#include "src/tab_model/page_ports.h"
#include "src/windows/release_probe.h"
#include "src/windows/saver_neighbours.h"
#include "src/windows/tab_snapshot.h"

namespace parvello {

namespace {

// Without a settings store there is no value, and both callers treat that as every saver being
// off.
std::optional<SaverSettings> read_settings(const host::AppHost& app) {
  auto store = managed_store_of(app);
  if (!store) return std::nullopt;
  return store->read_settings([](const SettingsFile& s) { return SaverSettings{s.memory_saver, s.energy_saver, s.booster}; });
}

bool is_split_partner(const WindowTabs& strip, const TabRecord& tab) {
  return strip.split_partner && *strip.split_partner == tab.id;
}

// Either mark is enough, so a tab stays protected when its own flag and the strip's active id do
// not agree.
bool is_active(const WindowTabs& strip, const TabRecord& tab) {
  return tab.active || (strip.active_tab && *strip.active_tab == tab.id);
}

bool shows_web_page(const TabRecord& tab) {
  return tab.target.kind == TabTarget::Kind::Web && url::parse(tab.target.text).has_value();
}

// With Booster alone, the third-newest last-active time of the window (0 below
// three tabs); otherwise no bound.
std::uint64_t warm_bound(const WindowTabs& strip, const SaverSettings& settings) {
  if (!settings.booster || settings.energy_saver) return std::numeric_limits<std::uint64_t>::max();
  // No time is below 0, so a window with one or two tabs gives no candidate.
  if (strip.tabs.size() < 3) return 0;
  std::vector<std::uint64_t> times;
  for (const auto& t : strip.tabs) times.push_back(t.last_active_ms);
  std::ranges::sort(times, std::greater<>());
  // Candidates must be strictly older than this. With times 50, 40, 30 and 20 the bound is 30 and
  // only the tab at 20 may go; tabs that share the third time stay as well.
  return times[2];
}

}  // namespace

// Energy saver is tested first, so with Booster also on the wait is 5 minutes and not 2. Without
// either it is 10 minutes.
std::uint64_t saver_idle_threshold_ms(const SaverSettings& settings) {
  if (settings.energy_saver) return 300'000;
  if (settings.booster) return 120'000;
  return 600'000;
}

std::vector<SaverCandidate> saver_candidates(const std::vector<WindowTabs>& strips, const SaverSettings& settings,
                                             std::uint64_t now, std::size_t limit,
                                             std::optional<std::uint64_t> idle_threshold_ms) {
  const std::uint64_t threshold = idle_threshold_ms.value_or(saver_idle_threshold_ms(settings));
  std::vector<SaverCandidate> out;
  for (const auto& strip : strips) {
    if (strip.tabs.empty()) continue;
    const std::uint64_t bound = warm_bound(strip, settings);
    for (const auto& t : strip.tabs) {
      // Tested before each tab, so a limit of 0 gives nothing, and windows earlier in the list use
      // up the limit first.
      if (out.size() >= limit) return out;
      if (is_active(strip, t) || is_split_partner(strip, t) || t.pinned || t.audio || t.loading || t.released) continue;
      if (!shows_web_page(t)) continue;
      if (t.last_active_ms >= bound) continue;
      // The times are unsigned: with now at 1000 and a last-active time of 1500, a plain
      // subtraction would wrap to a huge idle time, where this gives 0.
      const std::uint64_t idle = now > t.last_active_ms ? now - t.last_active_ms : 0;
      if (idle < threshold) continue;
      out.push_back(SaverCandidate{strip.label, t.label, t.url, t.last_active_ms});
    }
  }
  return out;
}

// The address and last-active time must still equal the copies in the candidate, so a tab that has
// since gone to another page does not pass for the one that was chosen.
bool still_releasable(const WindowTabs& strip, const SaverCandidate& candidate) {
  return std::ranges::any_of(strip.tabs, [&](const TabRecord& t) {
    return t.label == candidate.tab_label && t.url == candidate.url && t.last_active_ms == candidate.last_active &&
           !is_active(strip, t) && !t.audio && !t.loading && !t.pinned && !is_split_partner(strip, t);
  });
}

void run_saver_pass(const host::AppHost& app) {
  auto settings = read_settings(app);
  if (!settings || !settings->any()) return;
  if (download_blocks_savers(app)) return;
  auto state = app.try_state<BrowserState>();
  if (!state) return;
  const std::uint64_t now = app.now_unix_ms();
  const auto timing = app.try_state<SaverTiming>();
  const std::optional<std::uint64_t> idle = timing ? timing->idle_threshold_ms : std::nullopt;
  // The candidates are copies, so the webviews are looked up and probed after the strips are let
  // go.
  const auto candidates = state->strips.with(
      [&](auto& strips) { return saver_candidates(strips, *settings, now, kSaverProbesPerPass, idle); });
  for (const auto& candidate : candidates) {
    auto view = app.find_webview(candidate.tab_label);
    if (!view) continue;
    // The answer comes later, perhaps when the application is gone. The callback therefore holds
    // only a weak handle, and its own copy of the candidate, since the list ends with this pass.
    WeakApp weak(app);
    (void)view->eval_with_result(std::string(kReleaseProbeScript),
                                 [weak, candidate](host::Result<json::Value> answer) {
                                   auto app = weak.lock();
                                   if (!app || !answer) return;
                                   on_release_probe_result(*app, candidate, json::write(*answer));
                                 });
  }
}

runtime::Task<void> memory_saver_task(host::AppHost app) {
  // Written without an endless loop: g++ 12 drops a coroutine's final step
  // after `for (;;)` and reaches a trap when the runtime stops.
  const auto timing = app.try_state<SaverTiming>();
  // The interval is read once, at the start, and the first pass comes after one full interval.
  const std::chrono::milliseconds interval = timing ? timing->pass_interval : kSaverPassInterval;
  bool awake = true;
  while (awake) {
    // A false answer from the sleep ends the task without a further pass.
    awake = co_await app.async_sleep(interval);
    if (awake) run_saver_pass(app);
  }
}

void start_memory_saver(const host::AppHost& app) { app.spawn_task(memory_saver_task(app)); }

void on_release_probe_result(const host::AppHost& app, const SaverCandidate& candidate, const std::string& result) {
  // The answer is compared as JSON text: the boolean true is written as true, while a page's
  // string "true" keeps its quotes and does not match.
  if (result == "true") app.spawn_task(release_tab_task(app, candidate));
}

namespace {

// Whether the candidate may still go: a saver on, no download holding
// releases, the tab unchanged in the background.
bool may_still_release(const host::AppHost& app, BrowserState& state, const SaverCandidate& candidate) {
  auto settings = read_settings(app);
  if (!settings || !settings->any()) return false;
  if (download_blocks_savers(app)) return false;
  return state.strips.with([&](auto& strips) {
    for (const auto& strip : strips) {
      // Only the window the tab was chosen in is searched, so a tab moved to another window in the
      // meantime is left alone.
      if (strip.label == candidate.window_label) return still_releasable(strip, candidate);
    }
    return false;
  });
}

}  // namespace

// Both arguments are taken by value because the coroutine outlives the call that starts it. The
// first check spares a tab that has come back into use from being asked at all.
runtime::Task<void> release_tab_task(host::AppHost app, SaverCandidate candidate) {
  auto state = app.try_state<BrowserState>();
  if (!state || !may_still_release(app, *state, candidate)) co_return;
  const std::optional<TabReleasable> releasable = co_await ask_tab_to_release(app, std::move(candidate));
  if (releasable) release_tab(app, *releasable);
}

runtime::Task<std::optional<TabReleasable>> ask_tab_to_release(host::AppHost app, SaverCandidate candidate) {
  auto content = content_webviews_of(app);
  if (!content || !content->ask_to_release) co_return std::nullopt;
  if (!co_await content->ask_to_release(app, candidate.tab_label)) co_return std::nullopt;
  // The candidate is wrapped only after the page has agreed, and release_tab takes this type and
  // not a bare candidate, so the question comes before the close. It is moved only here because
  // its label is needed for the question.
  co_return TabReleasable(std::move(candidate));
}

void release_tab(const host::AppHost& app, const TabReleasable& tab) {
  // On the main thread the last look and the close are one step: an
  // activation either comes before it (and keeps the tab) or after it (and
  // builds the tab's webview again). A page the user typed into, or that
  // opened a box of its own, while it was asked stays too.
  const std::string label = tab.candidate().tab_label;
  (void)app.with_native_webview(label, [weak = WeakApp(app), candidate = tab.candidate()](host::EngineWebview& page) {
    auto app = weak.lock();
    if (!app || !page.may_go_unattended()) return;
    auto state = app->try_state<BrowserState>();
    if (!state || !may_still_release(*app, *state, candidate)) return;
    auto view = app->find_webview(candidate.tab_label);
    if (!view || view->kind() != host::WebviewKind::Content) return;
    // When the close fails the record stays unmarked, so a tab that still has its webview is not
    // recorded as released.
    if (!view->close()) return;
    // Marked only while still in the background: an activation that came
    // in between builds the tab's webview again and keeps it unmarked.
    state->strips.with([&](auto& strips) {
      for (auto& strip : strips) {
        if (strip.label != candidate.window_label) continue;
        TabRecord* t = find_tab(strip, candidate.tab_label);
        if (t && still_releasable(strip, candidate)) t->released = true;
        return;
      }
    });
    // Reached after every successful close, even when the tab was not marked, because its webview
    // is gone in either case.
    clear_tab_ad_block_activity(candidate.tab_label);
    emit_tabs_changed(*app, candidate.window_label);
  });
}

}  // namespace parvello
