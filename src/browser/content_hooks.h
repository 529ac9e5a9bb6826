// The hooks of a tab's content webview: where its navigations and new-window
// requests may go and what their answers set off (the sign-in hand-off, a
// shortcut, the page menu, a popup), and what the hooks compare URLs against.
#pragma once

#include <string>

#include "platform/host/app_host.h"
#include "src/browser/navigation.h"
#include "src/tab_model/browser_state.h"

namespace parvello {

// What this process's hooks compare URLs against.
NavigationRules navigation_rules(const host::AppHost& app);

// The navigation, new-window and download hooks of one tab (the page-load
// and title hooks are the content webview's own), built in the window
// `built_in`; each acts for the window that holds the tab when it is called.
host::ContentHooks content_hooks(const host::AppHost& app, const std::string& built_in,
                                 const std::string& tab_id, PagePrivacy privacy);

// The sign-in service's intake, stored in the managed state by its setup
// step; the hooks hand every sign-in callback to it.
struct SignInCallbackHandler {
  void (*handle)(const host::AppHost& app, const std::string& callback_url) = nullptr;
  // Where its redirect page is served ("https://<host>" in a release).
  std::string identity_origin;
};
// Hands the callback to the sign-in service; dropped when there is none.
void handle_sign_in_callback_url(const host::AppHost& app, const std::string& callback_url);

}  // namespace parvello
