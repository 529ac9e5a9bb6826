/*
 * Forwards the TabActions interface to the free functions that work on windows and tabs, so page
 * content can reach them through the interface alone. The adapter has no fields: the application
 * and browser state come in with each call, and results and errors go back as the free functions
 * gave them. Beyond forwarding, it converts content bounds into a placement and starts the tab
 * menu action as a task.
 */
#include "src/windows/tab_actions.h"

#include "src/windows/browser_windows.h"
#include "src/windows/layout.h"
#include "src/windows/session.h"
#include "src/windows/tab_menu.h"
#include "src/windows/tab_snapshot.h"
#include "src/windows/tabs.h"

namespace parvello {
namespace {

class WindowsTabActions final : public TabActions {
 public:
  void emit_tabs_changed_for_tab(const host::AppHost& app, std::string_view webview_label) const override {
    // The parvello:: prefix matters in these methods: inside the class the bare name finds the
    // member itself, not the free function.
    parvello::emit_tabs_changed_for_tab(app, webview_label);
  }
  void save_session(const host::AppHost& app) const override { parvello::save_session(app); }
  void set_tab_loading(const host::AppHost& app, BrowserState& state, std::string_view webview_label,
                       bool loading) const override {
    parvello::set_tab_loading(app, state, webview_label, loading);
  }
  host::Result<> navigate_tab_to(const host::AppHost& app, BrowserState& state, const std::string& tab_id,
                                 const TabTarget& target, bool record) const override {
    return parvello::navigate_tab_to(app, state, tab_id, target, record);
  }
  host::Result<std::string> create_browser_window(const host::AppHost& app, const WindowRequest& request,
                                                  std::vector<SessionTab> tabs) const override {
    // Leaves out the further arguments that the session restore passes, such as
    // WindowFocus::Leave, so their defaults apply.
    return parvello::create_browser_window(app, request, std::move(tabs));
  }
  ContentPlacement content_placement(const host::HostWindow& window, BrowserState& state,
                                     std::string_view window_label) const override {
    // Splits the bounds into a rectangle and a scale; place_content_webview below hands the same
    // two parts on, so a placement made here can go straight back in.
    const ContentBounds b = content_bounds(window, state, window_label);
    return ContentPlacement{host::Bounds{b.x, b.y, b.width, b.height}, b.scale};
  }
  void place_content_webview(const host::HostWebview& webview, const ContentPlacement& placement) const override {
    parvello::place_content_webview(webview, placement.bounds, placement.scale);
  }
  void watch_tab_audio(const host::AppHost& app, const std::string& webview_label) const override {
    parvello::watch_tab_audio(app, webview_label);
  }
  host::Result<TabRecord> open_tab(const host::AppHost& app, BrowserState& state, const std::string& window_label,
                                   const TabTarget& target, bool lazy, AddressSource source,
                                   const PrepareTab& prepare) const override {
    return parvello::open_tab(app, state, window_label, target, lazy, source, prepare);
  }
  TabView tab_view(const TabRecord& tab) const override { return parvello::tab_view(tab); }
  void tab_menu_action(const host::AppHost& app, const std::string& item_id,
                       const std::string& tab_id) const override {
    // Returns once the task is spawned, so the caller learns neither when the action ends nor
    // whether it worked.
    app.spawn_task(tab_menu_action_task(app, item_id, tab_id));
  }
};

}  // namespace

// Each call makes a new adapter; as it has no state, one can stand in for another.
PlacedTabActions windows_tab_actions() { return PlacedTabActions{std::make_shared<const WindowsTabActions>()}; }

}  // namespace parvello
