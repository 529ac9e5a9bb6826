// Makes the engine of every open tab forget its own saved decision for an
// origin and kind, so a cleared decision reaches pages that are open.
#pragma once

#include "platform/host/app_host.h"
#include "src/permissions/permission_kind.h"
#include "src/permissions/site_origin.h"

namespace parvello {

// Runs at once for each tab when called on the main thread, queued for it
// otherwise. Tabs without a content webview are skipped; failures are ignored.
void reset_webview_permission_state(const host::AppHost& app, const SiteOrigin& origin, PermissionKind kind);
// The same for the engine's own kind.
void reset_webview_permission_state(const host::AppHost& app, const SiteOrigin& origin,
                                    host::PermissionKind engine_kind);

}  // namespace parvello
