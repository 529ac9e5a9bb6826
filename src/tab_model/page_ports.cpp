/*
 * Looks up the placed webview and tab actions in the managed state, and supplies the answers of an
 * application without windows.
 */
#include "src/tab_model/page_ports.h"

namespace parvello {

std::shared_ptr<ContentWebviews> content_webviews_of(const host::AppHost& app) {
  return app.try_state<ContentWebviews>();
}

host::Result<> NoWindows::navigate_tab_to(const host::AppHost&, BrowserState&, const std::string&, const TabTarget&,
                                          bool) const {
  return std::unexpected(std::string(kNoWindows));
}

host::Result<std::string> NoWindows::create_browser_window(const host::AppHost&, const WindowRequest&,
                                                           std::vector<SessionTab>) const {
  return std::unexpected(std::string(kNoWindows));
}

host::Result<TabRecord> NoWindows::open_tab(const host::AppHost&, BrowserState&, const std::string&,
                                            const TabTarget&, bool, AddressSource, const PrepareTab&) const {
  return std::unexpected(std::string(kNoWindows));
}

// The return type has no room for an error, so the answer is an empty view.
TabView NoWindows::tab_view(const TabRecord&) const { return {}; }

const TabActions& tab_actions_of(const host::AppHost& app) {
  // Built once, on first use, and kept until the process ends, so the returned reference stays
  // valid. It also answers when a PlacedTabActions exists but its pointer is null.
  static const NoWindows no_windows;
  // The managed state lives as long as the application, so the reference
  // outlives every caller's use.
  if (auto placed = app.try_state<PlacedTabActions>(); placed && placed->actions) return *placed->actions;
  return no_windows;
}

}  // namespace parvello
