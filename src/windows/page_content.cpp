#include "src/windows/page_content.h"

#include <variant>

#include "platform/url/url.h"
#include "src/browser/address.h"
#include "src/browser/content_webview.h"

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
                                               const std::string& webview_label, const std::string& url) {
  auto address = url::parse(url);
  if (!address) return std::unexpected("invalid url `" + url + "`: " + std::string(url::error_text(address.error())));
  auto built = build_content_webview(app, state, window, window_label, webview_label, *address);
  if (!built) return std::unexpected(built.error());
  return ContentWebview{built->webview, built->created};
}

}  // namespace parvello
