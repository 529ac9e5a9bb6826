// The interface's commands that read and clear stored site decisions, each
// on the store of the caller's window: site_permissions,
// tab_site_permissions, permission_sites, reset_site_permissions and
// reset_all_site_permissions.
#pragma once

#include <vector>

#include "src/permissions/site_store.h"
#include "src/windows/window_commands.h"

namespace parvello {

std::vector<WindowCommand> site_permission_commands();

// The store of the caller's window, or the framework's text.
host::Result<std::shared_ptr<SiteStore>> caller_site_store(const host::AppHost& app,
                                                                 const host::Invocation& inv);

// `permission-changed` with a null payload to every window.
void emit_permission_changed(const host::AppHost& app);

}  // namespace parvello
