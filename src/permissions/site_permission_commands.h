// The interface's commands that read and clear stored site decisions, each
// on the store of the caller's window: site_permissions,
// tab_site_permissions, permission_sites, reset_site_permissions and
// reset_all_site_permissions.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "contract/records/permissions.h"
#include "platform/host/app_host.h"
#include "src/dispatch/dispatcher.h"
#include "src/permissions/site_store.h"

namespace parvello {

// Registers the five commands below.
void add_site_permission_commands(CommandHandlers& handlers);

// Handlers; the dispatcher hands each its arguments decoded and sends the
// answer each returns. Sync ones run inside the dispatcher's call on the
// main thread.
Answered<std::vector<PermissionEntry>> site_permissions_command(const host::AppHost& app, const host::Invocation& inv,
                                                               std::string origin);
Answered<SitePermissions> tab_site_permissions_command(const host::AppHost& app, const host::Invocation& inv,
                                                       std::string tab_id);
Answered<std::vector<std::string>> permission_sites_command(const host::AppHost& app, const host::Invocation& inv);
Answered<std::uint64_t> reset_all_site_permissions_command(const host::AppHost& app, const host::Invocation& inv);
runtime::Task<Answered<std::vector<PermissionEntry>>> reset_site_permissions_command(host::AppHost app,
                                                                                     const host::Invocation& inv,
                                                                                     std::string origin);

// The store of the caller's window, or the framework's text.
host::Result<std::shared_ptr<SiteStore>> caller_site_store(const host::AppHost& app,
                                                                 const host::Invocation& inv);

// `permission-changed` with a null payload to every window.
void emit_permission_changed(const host::AppHost& app);

}  // namespace parvello
