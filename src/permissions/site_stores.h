// Where the site stores live in the managed state, and which one a window
// uses: the private store for a private window, the persistent store for
// every other label, also one that no window has.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/host/app_host.h"
#include "src/permissions/site_store.h"

namespace parvello {

// Setup: loads permissions.json from the data directory, then registers the
// persistent store with it and the empty private store, in this order. The
// private store is emptied when the private session ends.
void manage_site_stores(const host::AppHost& app, const std::filesystem::path& data_dir);

std::shared_ptr<SiteStore> persistent_site_permissions(const host::AppHost& app);
std::shared_ptr<SiteStore> private_site_permissions(const host::AppHost& app);
std::shared_ptr<SiteStore> site_store_for_window(const host::AppHost& app, const std::string& window_label);

}  // namespace parvello
