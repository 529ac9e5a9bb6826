/*
 * Answers a tab's right-click request from the engine with the browser's menu. The handler holds
 * the app weakly and looks up the tab's window at each request, not once when it is registered.
 */
#include "src/browser/engine_context_menu.h"

#include "src/browser/content_tab.h"
#include "src/browser/page_context_menu.h"
#include "src/tab_model/app_handles.h"

namespace parvello {

namespace {

using host::AppHost;
using content_tab::detach;

}  // namespace

void wire_context_menu_requested(const AppHost& app, const std::string& tab_id, const std::string& built_in) {
  const WeakApp weak(app);
  (void)app.with_native_webview(tab_id, [weak, tab_id, built_in](host::EngineWebview& engine) {
    // A right-click the page script did not take gets the browser's menu too.
    engine.on_context_menu_requested([weak, tab_id, built_in](host::ContextMenuRequest& request) {
      auto app = weak.lock();
      if (!app) return;
      request.handled = true;
      const std::string window_label = content_tab::window_of_page(*app, tab_id, built_in);
      // The menu data is built from request now, because the detached job must not use that
      // reference later.
      detach(*app, [app = *app, menu = context_request_from_engine(window_label, tab_id, request)] {
        show_page_context_menu(app, menu);
      });
    });
  });
}

}  // namespace parvello
