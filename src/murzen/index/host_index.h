// The hosts and match domains of an item's addresses, and the search
// predicate over summaries.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "contract/records/murzen.h"

namespace parvello::murzen {

// Trimmed, trailing dots dropped, lower-cased, a leading "www." dropped when
// something follows it; none when nothing is left.
std::optional<std::string> normalize_match_host(std::string_view text);

// The host as the URL parser serialises it; "https://" is put in front of a
// text without "://".
std::optional<std::string> url_match_host(std::string_view text);

// The last two labels of the normalised host, or three after one of the
// eight second-level suffixes. IPv4 addresses are split like names.
std::optional<std::string> url_match_domain(std::string_view text);

// `query` is already trimmed and lower-cased: title, type, username, then
// each domain as stored.
bool item_matches_query(const ItemSummary& summary, std::string_view query);

}  // namespace parvello::murzen
