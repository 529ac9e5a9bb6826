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
  // `source` says where the address came from: a kept one's load is the
  // browser's own and brings its document no download of its own.
  std::function<host::Result<ContentWebview>(const host::AppHost& app, BrowserState& state,
                                             const host::HostWindow& window, const std::string& window_label,
                                             const std::string& webview_label, const std::string& url,
                                             AddressSource source, bool visible)>
      build;
  // Asks the page of a tab's content webview whether it may close (its
  // leave-page question); true when it may, or when there is no live page
  // to ask. `show` runs just before the question is put to the user (it
  // brings the tab to the front). Asking never lets the page go.
  std::function<runtime::Task<bool>(host::AppHost app, std::string webview_label, std::function<void()> show)>
      ask_to_close;
  // The page of a tab the browser closes goes: it is told it is unloaded
  // ahead of its webview's close.
  std::function<void(const host::AppHost& app, const std::string& webview_label)> let_go;
  // Asks the page of a tab's content webview whether it may go with no one
  // there to answer (a release in the background): true only for a live
  // page that the user has not edited since its document loaded and that
  // would not ask before it goes (nothing is shown either way).
  std::function<runtime::Task<bool>(host::AppHost app, std::string webview_label)> ask_to_release;
};

// Where a content webview goes in its window, and at what scale.
struct ContentPlacement {
  host::Bounds bounds;
  double scale = 1.0;
};

// Work on a new tab's record done before any window can see the tab, so
// what the tab's page asks for first is already there.
using PrepareTab = std::function<void(const TabRecord&)>;

// What page content needs of windows and tabs: every action is there, so a
// caller never checks for one. Windows implements it (src/windows); an
// application without windows answers `NoWindows` (each action fails or
// does nothing).
class TabActions {
 public:
  virtual ~TabActions() = default;
  // Sends `tabs-changed` to the window holding the tab with this webview label.
  virtual void emit_tabs_changed_for_tab(const host::AppHost& app, std::string_view webview_label) const = 0;
  virtual void save_session(const host::AppHost& app) const = 0;
  virtual void set_tab_loading(const host::AppHost& app, BrowserState& state, std::string_view webview_label,
                               bool loading) const = 0;
  virtual host::Result<> navigate_tab_to(const host::AppHost& app, BrowserState& state, const std::string& tab_id,
                                         const TabTarget& target, bool record) const = 0;
  // A new browser window holding `tabs`; answers its label.
  virtual host::Result<std::string> create_browser_window(const host::AppHost& app, const WindowRequest& request,
                                                          std::vector<SessionTab> tabs) const = 0;
  virtual ContentPlacement content_placement(const host::HostWindow& window, BrowserState& state,
                                             std::string_view window_label) const = 0;
  virtual void place_content_webview(const host::HostWebview& webview, const ContentPlacement& placement) const = 0;
  // Keeps the tab's audio flag in step with its page; once per content webview.
  virtual void watch_tab_audio(const host::AppHost& app, const std::string& webview_label) const = 0;
  // A new active tab at the end of the window's strip showing `target`;
  // with `lazy` off a web tab gets its webview at once. `source`: where a
  // web address came from (tab_address.h). `prepare`, when given, runs on
  // the tab's record before any window can see the tab.
  virtual host::Result<TabRecord> open_tab(const host::AppHost& app, BrowserState& state,
                                           const std::string& window_label, const TabTarget& target, bool lazy,
                                           AddressSource source, const PrepareTab& prepare) const = 0;
  // A tab as one entry of `tabs-changed`.
  virtual TabView tab_view(const TabRecord& tab) const = 0;
  // Carries out a tab-menu choice (an id beginning "ctx-tab-") on a tab.
  virtual void tab_menu_action(const host::AppHost& app, const std::string& item_id,
                               const std::string& tab_id) const = 0;
};

// The tab actions of an application without windows: what would need a
// window fails with `kNoWindows`, and what only tells windows does nothing.
class NoWindows final : public TabActions {
 public:
  static constexpr std::string_view kNoWindows = "no windows in this application";
  void emit_tabs_changed_for_tab(const host::AppHost&, std::string_view) const override {}
  void save_session(const host::AppHost&) const override {}
  void set_tab_loading(const host::AppHost&, BrowserState&, std::string_view, bool) const override {}
  host::Result<> navigate_tab_to(const host::AppHost&, BrowserState&, const std::string&, const TabTarget&,
                                 bool) const override;
  host::Result<std::string> create_browser_window(const host::AppHost&, const WindowRequest&,
                                                  std::vector<SessionTab>) const override;
  ContentPlacement content_placement(const host::HostWindow&, BrowserState&, std::string_view) const override {
    return {};
  }
  void place_content_webview(const host::HostWebview&, const ContentPlacement&) const override {}
  void watch_tab_audio(const host::AppHost&, const std::string&) const override {}
  host::Result<TabRecord> open_tab(const host::AppHost&, BrowserState&, const std::string&, const TabTarget&, bool,
                                   AddressSource, const PrepareTab&) const override;
  TabView tab_view(const TabRecord& tab) const override;
  void tab_menu_action(const host::AppHost&, const std::string&, const std::string&) const override {}
};

// The managed state that holds the application's tab actions.
struct PlacedTabActions {
  std::shared_ptr<const TabActions> actions;
};

// The managed content webviews; none before the application placed them.
std::shared_ptr<ContentWebviews> content_webviews_of(const host::AppHost& app);
// The application's tab actions (`PlacedTabActions`), or `NoWindows`.
const TabActions& tab_actions_of(const host::AppHost& app);

}  // namespace parvello
