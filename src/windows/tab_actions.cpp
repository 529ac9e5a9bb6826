#include "src/windows/tab_actions.h"

#include "src/windows/browser_windows.h"
#include "src/windows/layout.h"
#include "src/windows/session.h"
#include "src/windows/tab_menu.h"
#include "src/windows/tab_snapshot.h"
#include "src/windows/tabs.h"

namespace parvello {

TabActions windows_tab_actions() {
  TabActions actions;
  actions.emit_tabs_changed_for_tab = &emit_tabs_changed_for_tab;
  actions.save_session = &save_session;
  actions.set_tab_loading = &set_tab_loading;
  actions.navigate_tab_to = &navigate_tab_to;
  actions.create_browser_window = &create_browser_window;
  actions.content_placement = [](const host::HostWindow& window, BrowserState& state, std::string_view label) {
    const ContentBounds b = content_bounds(window, state, label);
    return ContentPlacement{host::Bounds{b.x, b.y, b.width, b.height}, b.scale};
  };
  actions.place_content_webview = [](const host::HostWebview& webview, const ContentPlacement& placement) {
    place_content_webview(webview, placement.bounds, placement.scale);
  };
  actions.watch_tab_audio = &watch_tab_audio;
  actions.open_tab = [](const host::AppHost& app, BrowserState& state, const std::string& window_label,
                        const TabTarget& target, bool lazy) { return open_tab(app, state, window_label, target, lazy); };
  actions.tab_view = &tab_view;
  actions.tab_menu_action = [](const host::AppHost& app, const std::string& item_id, const std::string& tab_id) {
    app.spawn_task(tab_menu_action_task(app, item_id, tab_id));
  };
  return actions;
}

}  // namespace parvello
