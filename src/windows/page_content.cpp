/*
 * Gives a tab its content webview through the builder that the application manages. Waking a tab
 * first looks for a webview it already has; failing that, it works out from the tab's record where
 * the address came from and goes through the same build call as a new tab.
 */
#include "src/windows/page_content.h"

namespace parvello {

bool is_restorable_address(const StoredAddress& address) { return resolve_stored_address(address).has_value(); }

host::Result<ContentWebview> build_tab_webview(const host::AppHost& app, BrowserState& state,
                                               const host::HostWindow& window, const std::string& window_label,
                                               const std::string& webview_label, const std::string& url,
                                               AddressSource source, bool visible) {
  auto content = content_webviews_of(app);
  if (!content || !content->build) return std::unexpected(std::string("no content webviews in this application"));
  return content->build(app, state, window, window_label, webview_label, url, source, visible);
}

host::Result<ContentWebview> wake_tab_webview(const host::AppHost& app, BrowserState& state,
                                              const host::HostWindow& window, const std::string& window_label,
                                              const std::string& webview_label, const std::string& url,
                                              bool visible) {
  // The kind is tested too, so a webview of another kind under this label is not handed out as the
  // tab's page.
  if (auto existing = app.find_webview(webview_label); existing && existing->kind() == host::WebviewKind::Content) {
    return ContentWebview{*existing, false};
  }
  const AddressSource source = state.strips.with([&](auto& strips) {
    for (TabRecord& t : strip_for_window(strips, window_label).tabs) {
      if (t.label != webview_label) continue;
      // The order matters: this call may change the record, and the source is read from that same
      // record afterwards.
      load_kept_address(t);
      return address_source_of(t);
    }
    return AddressSource::Document;
  });
  return build_tab_webview(app, state, window, window_label, webview_label, url, source, visible);
}

}  // namespace parvello
