// The read paths over an unlocked vault: the logins of a page's host, best
// first; the panel's search; one field of one item decrypted; and the
// page's candidate list. None calls the backend. Each takes the state's lock
// once, applies the lazy auto-lock first, and hands out copies.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/murzen/commands/vault_state.h"
#include "src/murzen/repository/vault_error.h"

namespace parvello::murzen {

struct HostMatch {
  std::size_t index = 0;  // position in the summary list
  std::size_t score = 0;  // bytes of the longest fitting host; 0: domain only
};

// Whether `entry` fits the normalised host: equal, or a dot-separated ending.
bool fits_host(std::string_view entry, std::string_view host) noexcept;

// The next summary from `*position` on that one of its domains fits `host`
// (already normalised), with its score; `*position` moves past it.
std::optional<HostMatch> next_host_match(const std::vector<ItemSummary>& summaries, std::size_t* position,
                                         std::string_view host);

// Every match, by score (highest first), then title bytes, stable.
std::vector<HostMatch> sorted_host_matches(const std::vector<ItemSummary>& summaries, std::string_view host);

// Counts as activity while unlocked; [] when locked or the host normalises
// to nothing.
std::vector<ItemSummary> vault_matches_for_host(VaultState& state, std::string_view host);

// Trimmed and lower-cased query over title, type, username and domains;
// every item for a blank query; [] when locked (an expired vault locks
// first).
std::vector<ItemSummary> vault_search(VaultState& state, std::string_view query);

// The field's value of one item, decrypted and parsed under the same hold
// of the lock; none for a locked (or just expired) vault, an unknown id, an
// item without a key, an unreadable payload, or a missing or null field.
// Only a seal that does not open is an error.
std::expected<std::optional<std::string>, VaultError> reveal_item_field(VaultState& state, std::string_view item_id,
                                                                        std::string_view field);

// The page's candidates: [{"fieldKinds","id","itemType","title","username"}],
// compact, in the given order; never a field value.
std::string vault_candidates_json(const std::vector<ItemSummary>& summaries);

}  // namespace parvello::murzen
