/*
 * Turns the stored decisions for autoplay and clipboard reading into two booleans and sets them on
 * a tab's engine. The single-tab functions pick the store by window label, derive the origin from
 * the address and pass the result to the native webview. The pass over all tabs goes through one
 * of them, so tabs of a private window follow the private store.
 */
#include "src/permissions/site_switches.h"

#include <vector>

#include "src/permissions/site_stores.h"
#include "src/tab_model/browser_state.h"

namespace parvello {

host::SiteSwitches site_switches_for(SiteStore& store, const std::optional<SiteOrigin>& origin) {
  host::SiteSwitches switches;
  if (!origin) {
    switches.autoplay = default_permission_state(PermissionKind::Autoplay) == PermissionState::Allow;
    switches.clipboard_read = default_permission_state(PermissionKind::ClipboardRead) == PermissionState::Allow;
    return switches;
  }
  const std::string key = site_key(*origin);
  // A switch is on only for Allow; every other effective state leaves it off.
  switches.autoplay = stored_effective_state(store, key, PermissionKind::Autoplay) == PermissionState::Allow;
  switches.clipboard_read = stored_effective_state(store, key, PermissionKind::ClipboardRead) == PermissionState::Allow;
  return switches;
}

namespace {

// The switches are captured by value, because a callback queued for the main thread can run after
// this function has returned.
void set_switches(const host::AppHost& app, const std::string& tab_id, host::SiteSwitches switches) {
  (void)app.with_native_webview(tab_id, [switches](host::EngineWebview& engine) {
    (void)engine.set_site_switches(switches);
  });
}

}  // namespace

void apply_site_switches(const host::AppHost& app, const std::string& window_label, const std::string& tab_id,
                         const std::string& address) {
  auto store = site_store_for_window(app, window_label);
  if (!store) return;
  set_switches(app, tab_id, site_switches_for(*store, origin_of_url(address)));
}

void apply_site_switches_while_loading(const host::AppHost& app, const std::string& window_label,
                                       const std::string& tab_id, const std::string& shown,
                                       const std::string& loading) {
  auto store = site_store_for_window(app, window_label);
  if (!store) return;
  const host::SiteSwitches on_screen = site_switches_for(*store, origin_of_url(shown));
  const host::SiteSwitches coming = site_switches_for(*store, origin_of_url(loading));
  // If the shown site allows autoplay and the loading one does not, true && false gives off, until
  // the switches are set again.
  set_switches(app, tab_id,
               host::SiteSwitches{on_screen.autoplay && coming.autoplay,
                                  on_screen.clipboard_read && coming.clipboard_read});
}

void apply_site_switches_to_all_tabs(const host::AppHost& app) {
  auto state = app.try_state<BrowserState>();
  if (!state) return;
  struct Tab {
    std::string window_label;
    std::string label;
  };
  // Copies the labels out first, so the engine calls below run outside the with() callback.
  const std::vector<Tab> tabs = state->strips.with([](std::vector<WindowTabs>& strips) {
    std::vector<Tab> all;
    for (const WindowTabs& strip : strips) {
      for (const TabRecord& tab : strip.tabs) all.push_back(Tab{strip.label, tab.label});
    }
    return all;
  });
  for (const Tab& tab : tabs) {
    auto webview = app.find_webview(tab.label);
    if (!webview || webview->kind() != host::WebviewKind::Content) continue;
    auto address = webview->url();
    // A tab that gives no address keeps the switches it has.
    if (!address) continue;
    apply_site_switches(app, tab.window_label, tab.label, *address);
  }
}

}  // namespace parvello
