/*
 * Opens items in two steps, first the item key with the vault key and then the payload with the
 * item key, and reduces each readable payload to a summary. Results gather in locals and replace
 * the vault's summaries, count and reason after the loop, while item keys are stored as the loop
 * goes.
 */
#include "src/murzen/commands/decrypt_items.h"

#include "src/murzen/commands/vault_crypto.h"
#include "src/murzen/index/host_index.h"

namespace parvello::murzen {

void decrypt_items(UnlockedVault& vault, std::vector<EncryptedItem> items) {
  std::vector<ItemSummary> summaries;
  summaries.reserve(items.size());
  std::uint64_t unreadable = 0;
  std::optional<std::string> reason;
  auto fail = [&](std::string text) {
    ++unreadable;
    if (!reason) reason = std::move(text);
  };
  for (auto& item : items) {
    // The item's id goes into the opening as well as the key, so a wrapped key copied to an item
    // with another id does not open.
    auto opened_key = open_sealed(vault.vault_key.span(), item.wrapped_item_key, as_bytes(item_key_ad(item.id)));
    if (!opened_key) {
      fail("item key: " + opened_key.error().display());
      continue;
    }
    auto item_key = key_from_bytes(std::move(*opened_key));
    if (!item_key) {
      fail("item key: " + item_key.error().display());
      continue;
    }
    auto plaintext = open_sealed(item_key->span(), item.sealed_payload,
                                 as_bytes(item_payload_ad(item.id, item.schema_version)));
    if (!plaintext) {
      fail("payload (schema " + std::to_string(item.schema_version) + "): " + plaintext.error().display());
      continue;  // the item key wipes itself when it goes out of scope
    }
    auto payload = parse_item_payload(*plaintext);
    if (!payload) {
      fail("payload shape: " + payload.error());
      continue;
    }
    // A replaced key is wiped by its destructor.
    vault.item_keys.insert_or_assign(item.id, *item_key);
    // Reached only when key, payload and shape were all good, so a listed item has its key in
    // `item_keys`.
    summaries.push_back(summarize_item(std::move(*payload), item.id, item.revision));
  }
  // Assigned even when `items` is empty, which clears the old list, count and reason. Keys from
  // earlier passes stay in `item_keys`.
  vault.summaries = std::move(summaries);
  vault.unreadable_count = unreadable;
  vault.unreadable_reason = std::move(reason);
}

ItemSummary summarize_item(ItemPayload payload, std::string id, std::int64_t revision) {
  ItemSummary summary;
  summary.item_type = payload.type.empty() ? std::string("unknown") : std::move(payload.type);
  // A url that gives no domain is skipped, so positions in `domains` and `hosts` need not match
  // those in `urls`.
  for (const auto& url : payload.urls) {
    if (auto domain = url_match_domain(url)) summary.domains.push_back(std::move(*domain));
  }
  for (const auto& url : payload.urls) {
    if (auto host = url_match_host(url)) summary.hosts.push_back(std::move(*host));
  }
  // Keeps the names of fields that have a value, not the values; a null field is left out.
  for (const auto& [name, value] : payload.fields) {
    if (value) summary.field_kinds.push_back(name);
  }
  if (auto it = payload.fields.find("username"); it != payload.fields.end() && it->second) {
    summary.username = it->second;
  }
  summary.id = std::move(id);
  summary.title = std::move(payload.title);
  // Moved only now, because the loops above still read the urls.
  summary.urls = std::move(payload.urls);
  summary.revision = revision;
  return summary;
}

}  // namespace parvello::murzen
