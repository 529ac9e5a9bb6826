#include "src/windows/page_content.h"

#include "platform/text/text.h"
#include "platform/url/url.h"
#include "src/windows/layout.h"
#include "src/windows/tab_snapshot.h"
#include "src/windows/tabs.h"

namespace parvello {

namespace {

enum class AddressClass { Empty, Internal, UnknownInternal, Web, Search };

struct Classified {
  AddressClass kind = AddressClass::Empty;
  std::string text;  // the url, the route or the query
  InternalRoute route = InternalRoute::NewTab;
};

Classified classify(std::string_view input) {
  const std::string_view trimmed = text::trim(input);
  if (trimmed.empty()) return {};
  if (auto rest = internal_route_of(trimmed)) {
    const std::string name = text::ascii_lower(rest->substr(0, rest->find_first_of("#/?")));
    if (auto route = internal_route_from_text(name)) return {AddressClass::Internal, name, *route};
    return {AddressClass::UnknownInternal, name};
  }
  if (trimmed.size() > 6 && (trimmed.starts_with("http://") || trimmed.starts_with("https://"))) {
    if (auto u = url::parse(trimmed)) return {AddressClass::Web, u->href()};
  }
  if (trimmed.find(' ') == std::string_view::npos && trimmed.find('.') != std::string_view::npos) {
    if (auto u = url::parse("https://" + std::string(trimmed))) return {AddressClass::Web, u->href()};
  }
  return {AddressClass::Search, std::string(trimmed)};
}

std::string_view search_prefix(SearchEngine engine) {
  switch (engine) {
    case SearchEngine::DuckDuckGo: return "https://duckduckgo.com/?q=";
    case SearchEngine::Bing: return "https://www.bing.com/search?q=";
    case SearchEngine::Brave: return "https://search.brave.com/search?q=";
    case SearchEngine::Google: break;
  }
  return "https://www.google.com/search?q=";
}

std::string percent_encode_query(std::string_view query) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : query) {
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '.' || c == '_' || c == '~';
    if (keep) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

}  // namespace

std::optional<TabTarget> resolve_typed_address(std::string_view text, SearchEngine engine) {
  Classified c = classify(text);
  switch (c.kind) {
    case AddressClass::Empty: return std::nullopt;
    case AddressClass::Internal: return TabTarget::internal(c.route);
    case AddressClass::UnknownInternal: return TabTarget::not_found(std::move(c.text));
    case AddressClass::Web: return TabTarget::web(std::move(c.text));
    case AddressClass::Search: break;
  }
  auto u = url::parse(std::string(search_prefix(engine)) + percent_encode_query(c.text));
  if (!u) return std::nullopt;
  return TabTarget::web(u->href());
}

bool is_restorable_address(std::string_view text) {
  const AddressClass kind = classify(text).kind;
  return kind == AddressClass::Web || kind == AddressClass::Internal || kind == AddressClass::UnknownInternal;
}

host::Result<ContentWebview> build_tab_webview(const host::AppHost& app, BrowserState& state,
                                               const host::HostWindow& window, const std::string& window_label,
                                               const std::string& webview_label, const std::string& url) {
  if (auto existing = app.find_webview(webview_label); existing && existing->kind() == host::WebviewKind::Content) {
    return ContentWebview{*existing, false};
  }
  const ContentBounds b = content_bounds(window, state, window_label);
  host::ContentWebviewConfig config;
  config.label = webview_label;
  config.url = url;
  const WindowStorage storage = window_storage(state, window_label);
  config.incognito = storage.is_private;
  config.data_directory = storage.directory;
  config.bounds = host::Bounds{b.x, b.y, b.width, b.height};
  auto built = app.create_content_webview(window_label, std::move(config));
  if (!built) return std::unexpected(built.error());
  place_content_webview(*built, host::Bounds{b.x, b.y, b.width, b.height}, b.scale);
  watch_tab_audio(app, webview_label);
  return ContentWebview{*built, true};
}

}  // namespace parvello
