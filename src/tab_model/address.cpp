/*
 * Decides which page an address text leads to. Typed text is first classified as web address,
 * search, internal page or nothing, and then resolved to a tab target, with the search engine used
 * for searches only. Stored addresses take a stricter path: they are never completed with a scheme
 * or turned into a search, and one that opens no page ends as a blank page, a failed target or no
 * target at all.
 */
#include "src/tab_model/address.h"

#include "platform/text/text.h"
#include "src/tab_model/tab_target.h"

namespace parvello {

namespace {

std::string_view search_prefix(SearchEngine engine) {
  switch (engine) {
    case SearchEngine::DuckDuckGo: return "https://duckduckgo.com/?q=";
    case SearchEngine::Bing: return "https://www.bing.com/search?q=";
    case SearchEngine::Brave: return "https://search.brave.com/search?q=";
    // Google leaves the switch for the final return, which also serves any value outside the
    // enumerators.
    case SearchEngine::Google: break;
  }
  return "https://www.google.com/search?q=";
}

std::string percent_encode_query(std::string_view query) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(query.size() * 3);
  // The bytes are taken as unsigned so that c >> 4 stays within 0 to 15 as an index into kHex.
  // Encoding is per byte: a space becomes %20 and a UTF-8 "é" becomes %C3%A9.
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

// The rules run in order and the first match wins: empty, internal, explicit http or https, text
// with a space, text with a dot, and a search for the rest. A web address that does not parse
// falls through to the later rules.
ClassifiedAddress classify_address(std::string_view input) {
  const std::string_view trimmed = text::trim(input);
  if (trimmed.empty()) return {ClassifiedAddress::Empty{}};
  if (auto rest = internal_route_of(trimmed)) {
    // Only the part before the first #, / or ? names the page, and its case does not matter.
    std::string name = text::ascii_lower(rest->substr(0, rest->find_first_of("#/?")));
    if (auto route = internal_route_from_text(name)) return {ClassifiedAddress::Internal{*route}};
    return {ClassifiedAddress::UnknownInternal{std::move(name)}};
  }
  if (trimmed.size() > 6 && (trimmed.starts_with("http://") || trimmed.starts_with("https://"))) {
    if (auto parsed = url::parse(trimmed)) return {ClassifiedAddress::Web{std::move(*parsed)}};
  }
  // Tested before the dot, so "what is 1.5" is searched for and not tried as a host.
  if (trimmed.find(' ') != std::string_view::npos) return {ClassifiedAddress::Search{std::string(trimmed)}};
  if (trimmed.find('.') != std::string_view::npos) {
    if (auto parsed = url::parse("https://" + std::string(trimmed))) return {ClassifiedAddress::Web{std::move(*parsed)}};
  }
  return {ClassifiedAddress::Search{std::string(trimmed)}};
}

url::Url search_url(std::string_view query, SearchEngine engine) {
  // The prefix is a fixed valid URL and the encoded query holds only URL code
  // points, so this parse cannot fail.
  return *url::parse(std::string(search_prefix(engine)) + percent_encode_query(query));
}

std::optional<TabTarget> resolve_address_target(const ClassifiedAddress& address, SearchEngine engine) {
  // One overload for each kind of address; std::visit does not compile if a kind has no matching
  // overload.
  struct Visitor {
    SearchEngine engine;
    std::optional<TabTarget> operator()(const ClassifiedAddress::Web& w) const { return TabTarget::web(w.url.href()); }
    std::optional<TabTarget> operator()(const ClassifiedAddress::Search& s) const {
      return TabTarget::web(search_url(s.query, engine).href());
    }
    std::optional<TabTarget> operator()(const ClassifiedAddress::Internal& i) const {
      return TabTarget::internal(i.route);
    }
    std::optional<TabTarget> operator()(const ClassifiedAddress::UnknownInternal& u) const {
      return TabTarget::not_found(u.name);
    }
    std::optional<TabTarget> operator()(const ClassifiedAddress::Empty&) const { return std::nullopt; }
  };
  return std::visit(Visitor{engine}, address.value);
}

std::optional<TabTarget> resolve_typed_text(const TypedText& text, SearchEngine engine) {
  return resolve_address_target(classify_address(text.text()), engine);
}

std::optional<TabTarget> stored_address_page(const StoredAddress& address) {
  const std::string_view trimmed = text::trim(address.text());
  if (internal_route_of(trimmed)) {
    // An internal address never reaches the rules of typed web addresses or
    // searches: it is one of the browser's pages or the not-found page.
    return resolve_address_target(classify_address(trimmed), SearchEngine::Google);
  }
  auto parsed = url::parse(trimmed);
  if (!parsed || (parsed->scheme() != "http" && parsed->scheme() != "https")) return std::nullopt;
  return TabTarget::web(parsed->href());
}

std::expected<TabTarget, std::string> stored_address_target(const StoredAddress& address) {
  if (auto page = stored_address_page(address)) return *page;
  if (text::trim(address.text()).empty()) return std::unexpected(std::string("empty address"));
  return std::unexpected(std::string(kOpensNoPage));
}

std::optional<TabTarget> resolve_stored_address(const StoredAddress& address) {
  auto target = stored_address_target(address);
  if (target) return std::move(*target);
  // The error text tells the two failures apart: an empty address gives no target, and only
  // kOpensNoPage goes on to the fallbacks below.
  if (target.error() != kOpensNoPage) return std::nullopt;
  if (page_address_to_keep(address.text()) == kBlankPage) return TabTarget::web(std::string(kBlankPage));
  // Keeps the stored text in the failed target.
  return TabTarget::failed(address.text(), FailureReason::Refused);
}

// An http or https address is returned exactly as reported, not trimmed or normalised; parsing
// only checks it. Every about: address becomes kBlankPage, and other schemes or unparsable texts
// give nothing.
std::optional<std::string> page_address_to_keep(std::string_view reported) {
  auto parsed = url::parse(text::trim(reported));
  if (!parsed) return std::nullopt;
  if (parsed->scheme() == "http" || parsed->scheme() == "https") return std::string(reported);
  if (parsed->scheme() == "about") return std::string(kBlankPage);
  return std::nullopt;
}

}  // namespace parvello
