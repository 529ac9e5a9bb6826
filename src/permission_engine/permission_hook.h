// The permission hook of every content webview: works out what is asked, by
// which origin on which page, and answers from the site store of the tab's
// window, or has the tab's window prompt the user. It also refuses a tab's
// waiting requests when its page goes away.
#pragma once

#include <optional>
#include <string>

#include "platform/host/app_host.h"
#include "src/permissions/permission_kind.h"
#include "src/permissions/site_origin.h"
#include "src/permissions/site_store.h"
#include "src/tab_model/page_privacy.h"

namespace parvello {

// What a request gets: a request without a requesting origin is denied;
// otherwise the requesting origin's stored (or default) state for the kind in
// `store` (none: the private store is not there) allows or blocks at once, and
// ask prompts. The page's top-level origin plays no part: a frame of another
// site asks in its own name. An unknown kind always prompts.
enum class RequestDecision { NoOrigin, Allow, Block, Prompt };
RequestDecision decide_permission_request(SiteStore* store, const std::optional<SiteOrigin>& requester,
                                          const std::optional<SiteOrigin>& top_level, PermissionKind kind);

// Registers the hook on the tab's engine (a main-thread job). The handler
// holds no strong reference to the application.
void install_permission_handler(const host::AppHost& app, const std::string& tab_id, PagePrivacy privacy);

// The handler's body, on the main thread. It always answers the request
// itself, at once or through the deferral, and never lets the engine keep
// the answer in its profile. Its log line names the sites of an ordinary
// page only.
void on_permission_requested(const host::AppHost& app, const std::string& tab_id, host::PermissionRequest& request,
                             PagePrivacy privacy);

// The "[PERMISSION]" line of a decision.
std::string permission_decision_line(const std::string& tab_id, const std::optional<SiteOrigin>& requester,
                                     const std::optional<SiteOrigin>& top_level, PermissionKind kind,
                                     std::string_view stored, std::string_view decision, PagePrivacy privacy);

// Refuses every waiting request of the tab, as a detached task: when a page
// of the tab starts loading, and after its webview was closed (tab closed,
// moved, or opened in a new window).
void drop_tab_permission_prompts(const host::AppHost& app, const std::string& tab_id);
runtime::Task<void> drop_tab_permission_prompts_task(host::AppHost app, std::string tab_id);

}  // namespace parvello
