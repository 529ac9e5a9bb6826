// The origin a site decision belongs to: scheme, host and explicit port of
// an http or https address, and its key text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace parvello {

struct SiteOrigin {
  std::string scheme;  // "http" or "https"
  std::string host;    // as the URL parser serializes it, ASCII lower case
  std::optional<std::uint16_t> port;  // only a port other than the scheme's default
  bool operator==(const SiteOrigin&) const = default;
};

// None for anything but an http or https URL with a host. Path, query,
// fragment and credentials play no part.
std::optional<SiteOrigin> origin_of_url(std::string_view text);

// "{scheme}://{host}" or "{scheme}://{host}:{port}".
std::string site_key(const SiteOrigin& origin);

}  // namespace parvello
