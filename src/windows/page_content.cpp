#include "src/windows/page_content.h"

#include <variant>

#include "src/tab_model/address.h"

namespace parvello {

std::optional<TabTarget> resolve_typed_address(std::string_view text, SearchEngine engine) {
  return resolve_address_target(classify_address(text), engine);
}

bool is_restorable_address(std::string_view text) {
  const auto classified = classify_address(text);
  return std::holds_alternative<ClassifiedAddress::Web>(classified.value) ||
         std::holds_alternative<ClassifiedAddress::Internal>(classified.value) ||
         std::holds_alternative<ClassifiedAddress::UnknownInternal>(classified.value);
}

host::Result<ContentWebview> build_tab_webview(const host::AppHost& app, BrowserState& state,
                                               const host::HostWindow& window, const std::string& window_label,
                                               const std::string& webview_label, const std::string& url,
                                               bool visible) {
  auto content = content_webviews_of(app);
  if (!content || !content->build) return std::unexpected(std::string("no content webviews in this application"));
  return content->build(app, state, window, window_label, webview_label, url, visible);
}

}  // namespace parvello
