/*
 * Refuses a caller unless its webview has the same label as its window and that label is
 * registered as a browser window.
 */
#include "src/dispatch/guard.h"

#include "src/tab_model/browser_state.h"

namespace parvello {

bool caller_outside_browser_ui(const host::AppHost& app, std::string_view webview_label,
                               std::string_view window_label) {
  if (webview_label != window_label) return true;
  // Without a managed BrowserState nothing can be looked up, so the caller is refused.
  auto state = app.try_state<BrowserState>();
  return !state || !is_registered_browser_window(*state, webview_label);
}

}  // namespace parvello
