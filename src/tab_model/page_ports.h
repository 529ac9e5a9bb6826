// The two seams between windows and page content. Neither module includes
// the other: the application puts one implementation of each into the
// managed state (src/windows fills `TabActions`, src/browser fills
// `ContentWebviews`), and each module finds the other's through it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "contract/records/tabs.h"
#include "platform/host/app_host.h"
#include "src/tab_model/browser_state.h"
#include "src/tab_model/window_manager.h"

namespace parvello {

struct ContentWebview {
  host::HostWebview webview;
  bool newly_built = false;  // false: the tab's webview existed and is returned as it was
};

// What windows and tabs need of page content.
struct ContentWebviews {
  // The tab's content webview: the existing one unchanged, or a new one in
  // the window loading `url`, placed at the window's content rectangle;
  // made hidden unless `visible` (a tab opened behind the active one).
  std::function<host::Result<ContentWebview>(const host::AppHost& app, BrowserState& state,
                                             const host::HostWindow& window, const std::string& window_label,
                                             const std::string& webview_label, const std::string& url,
                                             bool visible)>
      build;
};

// Where a content webview goes in its window, and at what scale.
struct ContentPlacement {
  host::Bounds bounds;
  double scale = 1.0;
};

// What page content needs of windows and tabs.
struct TabActions {
  // Sends `tabs-changed` to the window holding the tab with this webview label.
  std::function<void(const host::AppHost&, BrowserState&, std::string_view webview_label)> emit_tabs_changed_for_tab;
  std::function<void(const host::AppHost&)> save_session;
  std::function<void(const host::AppHost&, BrowserState&, std::string_view webview_label, bool loading)>
      set_tab_loading;
  std::function<host::Result<>(const host::AppHost&, BrowserState&, const std::string& tab_id,
                               const TabTarget& target, bool record)>
      navigate_tab_to;
  // A new browser window holding `tabs`; answers its label.
  std::function<host::Result<std::string>(const host::AppHost&, const WindowRequest&, std::vector<SessionTab> tabs)>
      create_browser_window;
  std::function<ContentPlacement(const host::HostWindow&, BrowserState&, std::string_view window_label)>
      content_placement;
  std::function<void(const host::HostWebview&, const ContentPlacement&)> place_content_webview;
  // Keeps the tab's audio flag in step with its page; once per content webview.
  std::function<void(const host::AppHost&, const std::string& webview_label)> watch_tab_audio;
  // A new active tab at the end of the window's strip, resolved like typed
  // input; with `lazy` off a web tab gets its webview at once.
  std::function<host::Result<TabRecord>(const host::AppHost&, BrowserState&, const std::string& window_label,
                                        std::string_view address, bool lazy)>
      open_tab;
  // A tab as one entry of `tabs-changed`.
  std::function<TabView(const TabRecord&)> tab_view;
  // Carries out a tab-menu choice (an id beginning "ctx-tab-") on a tab.
  std::function<void(const host::AppHost&, const std::string& item_id, const std::string& tab_id)> tab_menu_action;
};

// The managed implementations; none before the application placed them.
std::shared_ptr<ContentWebviews> content_webviews_of(const host::AppHost& app);
std::shared_ptr<TabActions> tab_actions_of(const host::AppHost& app);

}  // namespace parvello
