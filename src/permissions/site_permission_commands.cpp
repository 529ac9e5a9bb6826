/*
 * Answers the interface's questions about stored site decisions and carries out its resets. Each
 * handler first finds the store that belongs to the calling window, so private and normal windows
 * see their own decisions, then turns an address into an origin and works on that site. The two
 * resets follow a fixed order: change the store, then tell the engines, then send the change
 * event. A failed save ends them before the last two steps.
 */
#include "src/permissions/site_permission_commands.h"

#include "src/dispatch/event_emit.h"
#include "src/permissions/engine_kind.h"
#include "src/permissions/permission_entries.h"
#include "src/permissions/site_stores.h"
#include "src/permissions/webview_permission_reset.h"
#include "src/tab_model/browser_state.h"

namespace parvello {

namespace {

using host::AppHost;
using host::Invocation;

}  // namespace

Answered<std::vector<PermissionEntry>> site_permissions_command(const AppHost& app, const Invocation& inv,
                                                               std::string origin_text) {
  auto store = caller_site_store(app, inv);
  if (!store) return std::unexpected(store.error());
  auto origin = origin_of_url(origin_text);
  // An address without an origin is no error: the caller gets an empty list.
  if (!origin) return {};
  return site_permission_entries(**store, *origin);
}

Answered<SitePermissions> tab_site_permissions_command(const AppHost& app, const Invocation& inv,
                                                       std::string tab_id) {
  auto state = app.state<BrowserState>("state", inv.command);
  if (!state) return std::unexpected(state.error());
  auto store = caller_site_store(app, inv);
  if (!store) return std::unexpected(store.error());
  std::optional<SiteOrigin> origin;
  // A tab that has no address, or one outside http and https, leaves the origin empty and the
  // answer is a default SitePermissions.
  if (auto address = tab_url(**state, tab_id)) origin = origin_of_url(*address);
  SitePermissions out;
  if (origin) {
    out.origin = site_key(*origin);
    out.records = site_permission_entries(**store, *origin);
  }
  return out;
}

Answered<std::vector<std::string>> permission_sites_command(const AppHost& app, const Invocation& inv) {
  auto store = caller_site_store(app, inv);
  if (!store) return std::unexpected(store.error());
  return site_origins(**store);
}

// The coroutine copies the app into its frame but holds the invocation by reference, so the
// invocation has to outlive the task.
runtime::Task<Answered<std::vector<PermissionEntry>>> reset_site_permissions_command(AppHost app,
                                                                                     const Invocation& inv,
                                                                                     std::string origin_text) {
  auto origin = origin_of_url(origin_text);
  // Decided before the store is looked up, so here an address without an origin answers an empty
  // list even for a window that cannot be found.
  if (!origin) co_return std::vector<PermissionEntry>{};
  auto store = caller_site_store(app, inv);
  if (!store) co_return std::unexpected(store.error());
  // The kinds the engines may have been told: every row not at ask,
  // autoplay's default allow included.
  std::vector<PermissionKind> kinds;
  // Must run before forget_site, after which the rows show defaults and the site's own kinds are
  // lost. With only camera=block stored, this collects camera and autoplay.
  for (const PermissionEntry& entry : site_permission_entries(**store, *origin)) {
    if (entry.state != PermissionState::Ask) kinds.push_back(entry.kind);
  }
  // On a failed save the store still holds the decisions, so the engines are left as they are and
  // no event goes out.
  if (auto forgotten = forget_site(**store, *origin); !forgotten) {
    co_return std::unexpected(std::move(forgotten.error()));
  }
  for (PermissionKind kind : kinds) reset_webview_permission_state(app, *origin, kind);
  emit_permission_changed(app);
  co_return site_permission_entries(**store, *origin);
}

Answered<std::uint64_t> reset_all_site_permissions_command(const AppHost& app, const Invocation& inv) {
  auto store = caller_site_store(app, inv);
  if (!store) return std::unexpected(store.error());
  auto emptied = clear_site_permissions(**store);
  if (!emptied) return std::unexpected(std::move(emptied.error()));
  const std::vector<std::string>& cleared = *emptied;
  // The store hands back only the keys it held, not their kinds, so each site is reset for the
  // full range of kinds.
  for (const std::string& key : cleared) {
    // A stored key that is no http(s) origin leaves the store but reaches no engine.
    auto origin = origin_of_url(key);
    if (!origin) continue;
    // The engine is given every kind of its own, 0 to 13 in turn.
    for (std::int32_t value = 0; value < static_cast<std::int32_t>(kPermissionKindCount); ++value) {
      reset_webview_permission_state(app, *origin,
                                     permission_kind_from_engine(static_cast<host::PermissionKind>(value)).kind);
    }
  }
  // Sent even when the store was already empty; the answer is then 0.
  emit_permission_changed(app);
  return static_cast<std::uint64_t>(cleared.size());
}

host::Result<std::shared_ptr<SiteStore>> caller_site_store(const AppHost& app, const Invocation& inv) {
  // An unknown label is refused first, so a closed window gets this text and not the one for a
  // missing store.
  if (!app.find_window(inv.window_label)) return std::unexpected("window not found: " + inv.window_label);
  auto store = site_store_for_window(app, inv.window_label);
  if (!store) return std::unexpected(host::state_not_managed_text("store", inv.command));
  return store;
}

void emit_permission_changed(const AppHost& app) { send_event<"permission-changed">(app); }

void add_site_permission_commands(CommandHandlers& handlers) {
  handlers.add<"site_permissions">(&site_permissions_command);
  handlers.add<"tab_site_permissions">(&tab_site_permissions_command);
  handlers.add<"permission_sites">(&permission_sites_command);
  handlers.add<"reset_site_permissions">(&reset_site_permissions_command);
  handlers.add<"reset_all_site_permissions">(&reset_all_site_permissions_command);
}

}  // namespace parvello
