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

// The navigation, new-window, page-load and title hooks of one tab.
host::ContentHooks content_hooks(const host::AppHost& app, const std::string& window_label,
                                 const std::string& tab_id);

// A refused navigation to the address the tab was sent to (typed, a
// bookmark, a restored tab) would leave it blank: the tab gets the failure
// page that says why. A page's own refused navigation leaves the page as it is.
void show_refusal(const host::AppHost& app, BrowserState& state, const std::string& window_label,
                  const std::string& tab_id, const std::string& refused);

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
