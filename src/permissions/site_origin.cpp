/*
 * Reduces an address to the scheme, host and port that identify a site, and joins them into the
 * key text its decisions are stored under.
 */
#include "src/permissions/site_origin.h"

#include "platform/url/url.h"

namespace parvello {

namespace {

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Changes A to Z alone, whatever the locale; other bytes pass through.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

std::optional<SiteOrigin> origin_of_url(std::string_view text) {
  auto parsed = url::parse(text);
  if (!parsed) return std::nullopt;
  const std::string_view scheme = parsed->scheme();
  if (scheme != "http" && scheme != "https") return std::nullopt;
  if (!parsed->has_host() || parsed->host().empty()) return std::nullopt;
  // The parser already drops a default port.
  return SiteOrigin{std::string(scheme), ascii_lower(parsed->host()), parsed->port()};
}

std::string site_key(const SiteOrigin& origin) {
  std::string key = origin.scheme + "://" + origin.host;
  if (origin.port) key += ":" + std::to_string(*origin.port);
  return key;
}

}  // namespace parvello
