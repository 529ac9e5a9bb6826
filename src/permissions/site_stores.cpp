/*
 * Registers one site store tied to the data directory and one without a directory in the app's
 * managed state, and picks between them by window label; the lookups give null until the setup has
 * registered them.
 */
#include "src/permissions/site_stores.h"

#include <utility>

#include "src/permissions/permission_file.h"
#include "src/tab_model/browser_state.h"
#include "src/tab_model/private_session.h"

namespace parvello {

void manage_site_stores(const host::AppHost& app, const std::filesystem::path& data_dir) {
  LoadedSitePermissions loaded = load_site_permissions(data_dir);
  app.manage<SitePermissionStore>(
      SitePermissionStore{std::make_shared<SiteStore>(data_dir, std::move(loaded.sites), loaded.damaged)});
  app.manage<PrivateSitePermissions>(PrivateSitePermissions{std::make_shared<SiteStore>(std::nullopt)});
  // The private windows' decisions go with their session: the next private
  // window asks again.
  keep_for_private_session(app, [](const host::AppHost& app) {
    auto store = private_site_permissions(app);
    // Swaps the map for an empty one inside change() and returns the old number of entries, so
    // three entries give 3 and an empty map gives 0; the result is dropped here.
    if (store) (void)store->change([](SiteMap& sites, bool&) { return std::exchange(sites, {}).size(); });
  });
}

std::shared_ptr<SiteStore> persistent_site_permissions(const host::AppHost& app) {
  auto held = app.try_state<SitePermissionStore>();
  return held ? held->store : nullptr;
}

std::shared_ptr<SiteStore> private_site_permissions(const host::AppHost& app) {
  auto held = app.try_state<PrivateSitePermissions>();
  return held ? held->store : nullptr;
}

std::shared_ptr<SiteStore> site_store_for_window(const host::AppHost& app, const std::string& window_label) {
  auto state = app.try_state<BrowserState>();
  // Without a BrowserState the private check is skipped and the persistent store answers.
  if (state && is_private_window(*state, window_label)) return private_site_permissions(app);
  return persistent_site_permissions(app);
}

}  // namespace parvello
