/*
 * Sets the engine's own decision for an origin and kind back to Default in the content webviews of
 * the open tabs; the overload for the app's kind maps it to the engine's kind first and, for
 * autoplay and clipboard reading, also reapplies the page switches.
 */
#include "src/permissions/webview_permission_reset.h"

#include "src/permissions/engine_kind.h"
#include "src/permissions/site_switches.h"
#include "src/tab_model/browser_state.h"

namespace parvello {

void reset_webview_permission_state(const host::AppHost& app, const SiteOrigin& origin, PermissionKind kind) {
  reset_webview_permission_state(app, origin, engine_permission_kind(kind));
  // These two are page switches, not engine permissions: set them anew.
  if (kind == PermissionKind::Autoplay || kind == PermissionKind::ClipboardRead) apply_site_switches_to_all_tabs(app);
}

void reset_webview_permission_state(const host::AppHost& app, const SiteOrigin& origin,
                                    host::PermissionKind engine_kind) {
  auto state = app.try_state<BrowserState>();
  if (!state) return;
  // Built once and copied into each callback, which may run after this function has returned.
  const std::string key = site_key(origin);
  for (const std::string& tab_id : list_tab_ids(*state)) {
    auto webview = app.find_webview(tab_id);
    if (!webview || webview->kind() != host::WebviewKind::Content) continue;
    (void)app.with_native_webview(tab_id, [key, engine_kind](host::EngineWebview& engine) {
      (void)engine.set_permission_state(engine_kind, key, host::PermissionState::Default);
    });
  }
}

}  // namespace parvello
