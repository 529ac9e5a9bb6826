#include "src/windows/page_content.h"

namespace parvello {

bool is_restorable_address(const StoredAddress& address) { return resolve_stored_address(address).has_value(); }

host::Result<ContentWebview> build_tab_webview(const host::AppHost& app, BrowserState& state,
                                               const host::HostWindow& window, const std::string& window_label,
                                               const std::string& webview_label, const std::string& url,
                                               bool visible) {
  auto content = content_webviews_of(app);
  if (!content || !content->build) return std::unexpected(std::string("no content webviews in this application"));
  return content->build(app, state, window, window_label, webview_label, url, visible);
}

}  // namespace parvello
