/*
 * Answers lookups from the summaries and encrypted records held in VaultState. The three functions
 * that take the state follow one order inside its lock: read the clock, lock the vault if its time
 * is up, leave when it is locked, and record activity after that. Recording activity earlier would
 * renew a vault that had already expired. Host lookups go through sorted_host_matches and
 * next_host_match, which work with positions in the summary list; items are copied out before the
 * lock is released.
 */
#include "src/murzen/commands/vault_lookup.h"

#include <algorithm>

#include "platform/json/json.h"
#include "platform/text/text.h"
#include "src/murzen/commands/item_payload.h"
#include "src/murzen/commands/vault_crypto.h"
#include "src/murzen/index/host_index.h"

namespace parvello::murzen {

bool fits_host(std::string_view entry, std::string_view host) noexcept {
  if (entry == host) return true;
  // The size test keeps the index from wrapping, and the dot test limits matches to whole labels.
  // For the entry shop.test, login.shop.test has a dot at 15 - 9 - 1 = 5 and fits; myshop.test has
  // a y at 1 and does not.
  return entry.size() < host.size() && host.ends_with(entry) && host[host.size() - entry.size() - 1] == '.';
}

std::optional<HostMatch> next_host_match(const std::vector<ItemSummary>& summaries, std::size_t* position,
                                         std::string_view host) {
  while (*position < summaries.size()) {
    // Moves on before the test, so a caller resuming after a match does not get the same one
    // again.
    const std::size_t index = (*position)++;
    const ItemSummary& summary = summaries[index];
    const bool matches = std::any_of(summary.domains.begin(), summary.domains.end(),
                                     [&](const std::string& domain) { return fits_host(domain, host); });
    if (!matches) continue;
    // Domains decide whether the item matches; hosts just rank it. For login.shop.test, an entry
    // of that name scores 15 and shop.test scores 9, while an item with no fitting host keeps 0
    // and is still returned.
    std::size_t score = 0;
    for (const auto& entry : summary.hosts) {
      if (fits_host(entry, host)) score = std::max(score, entry.size());
    }
    return HostMatch{index, score};
  }
  return std::nullopt;
}

std::vector<HostMatch> sorted_host_matches(const std::vector<ItemSummary>& summaries, std::string_view host) {
  std::vector<HostMatch> matches;
  std::size_t position = 0;
  while (auto match = next_host_match(summaries, &position, host)) matches.push_back(*match);
  std::stable_sort(matches.begin(), matches.end(), [&](const HostMatch& a, const HostMatch& b) {
    if (a.score != b.score) return a.score > b.score;
    return summaries[a.index].title < summaries[b.index].title;  // byte order
  });
  return matches;
}

std::vector<ItemSummary> vault_matches_for_host(VaultState& state, std::string_view host) {
  return state.with_lock([&](VaultData& data) {
    const auto now = clock::monotonic_now();
    apply_auto_lock_locked(data, now);
    std::vector<ItemSummary> out;
    if (!data.unlocked_vault) return out;
    // Comes before the host is normalised, so a host that yields nothing still counts as activity.
    data.unlocked_vault->last_activity = now;
    const auto normalised = normalize_match_host(host);
    if (!normalised) return out;
    const auto& summaries = data.unlocked_vault->summaries;
    for (const HostMatch& match : sorted_host_matches(summaries, *normalised)) out.push_back(summaries[match.index]);
    return out;
  });
}

std::vector<ItemSummary> vault_search(VaultState& state, std::string_view query) {
  // Prepared before taking the lock, as it needs nothing from the vault.
  const std::string prepared = text::to_lower(text::trim(query));
  return state.with_lock([&](VaultData& data) {
    const auto now = clock::monotonic_now();
    // An expired vault locks here rather than handing out its items.
    apply_auto_lock_locked(data, now);
    std::vector<ItemSummary> out;
    if (!data.unlocked_vault) return out;
    data.unlocked_vault->last_activity = now;
    for (const auto& summary : data.unlocked_vault->summaries) {
      if (prepared.empty() || item_matches_query(summary, prepared)) out.push_back(summary);
    }
    return out;
  });
}

std::expected<std::optional<std::string>, VaultError> reveal_item_field(VaultState& state, std::string_view item_id,
                                                                        std::string_view field) {
  using Answer = std::expected<std::optional<std::string>, VaultError>;
  return state.with_lock([&](VaultData& data) -> Answer {
    const auto now = clock::monotonic_now();
    // An expired vault locks here rather than decrypting.
    apply_auto_lock_locked(data, now);
    if (!data.unlocked_vault) return std::nullopt;
    const auto record = std::find_if(data.item_records.begin(), data.item_records.end(),
                                     [&](const EncryptedItem& item) { return item.id == item_id; });
    // An unknown id leaves before the activity time is updated, so it does not hold off the
    // auto-lock. A known id counts even if its key or field turns out to be missing.
    if (record == data.item_records.end()) return std::nullopt;
    data.unlocked_vault->last_activity = now;
    const auto key = data.unlocked_vault->item_keys.find(std::string(item_id));
    if (key == data.unlocked_vault->item_keys.end()) return std::nullopt;
    // Takes the version from the record, not a fixed one: the associated data must repeat what the
    // payload was sealed with, or the tag fails.
    auto plaintext = open_sealed(key->second.span(), record->sealed_payload,
                                 as_bytes(item_payload_ad(record->id, record->schema_version)));
    if (!plaintext) return std::unexpected(std::move(plaintext.error()));
    auto payload = parse_item_payload(*plaintext);
    if (!payload) return std::nullopt;
    const auto value = payload->fields.find(std::string(field));
    if (value == payload->fields.end() || !value->second) return std::nullopt;
    return *value->second;
  });
}

std::string vault_candidates_json(const std::vector<ItemSummary>& summaries) {
  json::Writer w(false);
  w.begin_array();
  for (const auto& summary : summaries) {
    // Members in key order.
    w.begin_object();
    w.key("fieldKinds");
    w.begin_array();
    for (const auto& kind : summary.field_kinds) w.write_string(kind);
    w.end_array();
    w.key("id");
    w.write_string(summary.id);
    w.key("itemType");
    w.write_string(summary.item_type);
    w.key("title");
    w.write_string(summary.title);
    w.key("username");
    // A missing user name is written as null, so the key is present in every object.
    if (summary.username) {
      w.write_string(*summary.username);
    } else {
      w.write_null();
    }
    w.end_object();
  }
  w.end_array();
  return w.take();
}

}  // namespace parvello::murzen
