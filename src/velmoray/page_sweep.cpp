/*
 * Asks each tab marked as loading whether its document is ready, and clears the mark when the
 * answer fits the page the tab shows. The loop in page_sweep sleeps and runs a pass; the pass
 * posts scripts, whose answers arrive later in on_readiness_probe_result, which spawns the task
 * that settles the tab. Nothing is remembered here between passes. The tab can navigate or close
 * between question and answer, so its state is looked up afresh at each stage.
 */
#include "src/velmoray/page_sweep.h"

#include "platform/json/json.h"
#include "platform/url/url.h"
#include "src/store/settings.h"
#include "src/tab_model/app_handles.h"
#include "src/tab_model/browser_state.h"
#include "src/tab_model/page_ports.h"
#include "src/velmoray/cosmetic.h"

namespace parvello::velmoray {

namespace {

// The pointer leads into the strips passed in, so use it only inside the strips.with callback that
// supplied them.
const TabRecord* find_tab_in(std::vector<WindowTabs>& strips, const std::string& window, const std::string& label) {
  for (WindowTabs& strip : strips) {
    if (strip.label == window) return find_tab(strip, label);
  }
  return nullptr;
}

// The window is looked up before the strips are opened. A tab that is gone from that window by
// then is not found and counts as not loading.
bool tab_is_loading(BrowserState& state, const std::string& label) {
  const std::optional<std::string> window = find_tab_window(state, label);
  if (!window) return false;
  return state.strips.with([&](std::vector<WindowTabs>& strips) {
    const TabRecord* tab = find_tab_in(strips, *window, label);
    return tab != nullptr && tab->loading;
  });
}

// While a navigation has not committed, the document that answers the probe
// is the one it is replacing: its being ready says nothing of the load.
bool tab_awaits_its_document(BrowserState& state, const std::string& label) {
  const std::optional<std::string> window = find_tab_window(state, label);
  if (!window) return false;
  return state.strips.with([&](std::vector<WindowTabs>& strips) {
    const TabRecord* tab = find_tab_in(strips, *window, label);
    return tab != nullptr && tab->navigation_pending;
  });
}

// Both arguments are taken by value because the coroutine can run after the caller's references
// have ended.
runtime::Task<void> settle_tab_loading(host::AppHost app, std::string label) {
  auto state = app.try_state<BrowserState>();
  auto actions = tab_actions_of(app);
  // Tested again although the answer's handler has just done so: a new navigation may have begun
  // before this task got its turn, and its loading mark must stay.
  if (!state || tab_awaits_its_document(*state, label)) co_return;
  if (actions && actions->set_tab_loading) actions->set_tab_loading(app, *state, label, false);
  co_return;
}

}  // namespace

void page_sweep_pass(const host::AppHost& app) {
  if (auto state = app.try_state<BrowserState>()) {
    // This part comes before the test of the velmoray setting, so loading marks are settled with
    // blocking switched off too.
    for (const std::string& label : list_tab_ids(*state)) {
      if (!tab_is_loading(*state, label)) continue;
      auto webview = app.find_webview(label);
      if (!webview) continue;
      (void)webview->eval_with_result_text(std::string(kReadinessProbe),
                                           [app, label](host::Result<std::string> answer) {
                                             on_readiness_probe_result(app, label, answer);
                                           });
    }
  }
  auto store = managed_store_of(app);
  if (!store || !read_setting(*store, &SettingsFile::velmoray)) return;
  for (const auto& webview : tab_webviews_in_turn(app)) inject_cosmetic_probe(app, webview);
}

runtime::Task<void> page_sweep(host::AppHost app) {
  while (true) {
    // The settings are read anew each round, so a change of Energy Saver counts from the next
    // sleep on. Without a store the shorter interval is used.
    auto store = managed_store_of(app);
    const bool saver = store && read_setting(*store, &SettingsFile::energy_saver);
    // A sleep that returns false is the loop's only way out, and no pass runs after it.
    if (!co_await app.async_sleep(saver ? kSweepIntervalEnergySaver : kSweepInterval)) co_return;
    page_sweep_pass(app);
  }
}

void on_readiness_probe_result(const host::AppHost& app, const std::string& label,
                               const host::Result<std::string>& answer) {
  if (!answer) return;
  // The answer is a JSON string whose content is the object.
  auto outer = json::parse(*answer);
  if (!outer || !outer->as_string()) return;
  // Two parses are needed because the script returns text made by JSON.stringify, which is then
  // encoded as JSON itself. An answer that is a bare object has already failed the string test
  // above.
  auto inner = json::parse(*outer->as_string());
  if (!inner || !inner->is_object()) return;
  const json::Value* ready = inner->find("ready");
  if (!ready || !ready->as_bool() || !*ready->as_bool()) return;
  auto webview = app.find_webview(label);
  if (!webview) return;
  if (auto state = app.try_state<BrowserState>(); state && tab_awaits_its_document(*state, label)) return;
  auto current = app.webview_url(label);
  if (!current) return;
  auto parsed = url::parse(*current);
  if (!parsed) return;
  const json::Value* reported = inner->find("url");
  // location.href is a serialised URL, so the webview's URL is parsed and written out again before
  // the comparison. A difference means the answer came from another document than the one now
  // shown.
  if (!reported || !reported->as_string() || *reported->as_string() != parsed->href()) return;
  app.spawn_task(settle_tab_loading(app, label));
}

}  // namespace parvello::velmoray
