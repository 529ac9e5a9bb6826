// The vault row and the item rows as this program reads them, the two
// reads that fetch them, and the decoding of an item row into the bytes
// decryption needs.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "platform/crypto/secret.h"
#include "platform/json/json.h"
#include "src/murzen/repository/vault_client.h"
#include "src/murzen/repository/vault_error.h"

namespace parvello::murzen {

// A 32-byte key, wiped when released.
using VaultKey = crypto::SecretArray<32>;

struct VaultRow {
  std::string id;
  std::string owner_id;
  std::string wrapped_vault_key;  // bytea text
  std::int64_t key_version = 0;
  static constexpr auto json_record() {
    return json::record<VaultRow>("VaultRow", json::required("id", &VaultRow::id),
                                  json::required("owner_id", &VaultRow::owner_id),
                                  json::required("wrapped_vault_key", &VaultRow::wrapped_vault_key),
                                  json::required("key_version", &VaultRow::key_version));
  }
};

struct ItemRecord {
  std::string id;
  std::int64_t schema_version = 0;
  std::string nonce;             // bytea text
  std::string ciphertext;        // bytea text, tag at the end
  std::string wrapped_item_key;  // bytea text
  std::int64_t revision = 0;
  static constexpr auto json_record() {
    return json::record<ItemRecord>(
        "ItemRecord", json::required("id", &ItemRecord::id),
        json::required("schema_version", &ItemRecord::schema_version), json::required("nonce", &ItemRecord::nonce),
        json::required("ciphertext", &ItemRecord::ciphertext),
        json::required("wrapped_item_key", &ItemRecord::wrapped_item_key),
        json::required("revision", &ItemRecord::revision));
  }
};

// An item row decoded: the sealed payload (nonce, ciphertext and tag in one
// buffer) and the wrapped item key, ready to open.
struct EncryptedItem {
  std::string id;
  std::vector<std::uint8_t> sealed_payload;
  std::vector<std::uint8_t> wrapped_item_key;
  std::int64_t revision = 0;
  std::uint32_t schema_version = 1;  // stored values below 2 read as 1
};

// The account's personal vault, or none.
std::expected<std::optional<VaultRow>, VaultError> fetch_personal_vault(const VaultClient& client);
// The vault's live items, oldest first.
std::expected<std::vector<ItemRecord>, VaultError> fetch_items(const VaultClient& client,
                                                               const std::string& vault_id);

std::expected<EncryptedItem, VaultError> decode_item_record(ItemRecord record);

// Exactly 32 bytes become a key; the buffer's whole allocation is wiped and
// released whatever the outcome.
std::expected<VaultKey, VaultError> key_from_bytes(crypto::SecretBytes bytes);

}  // namespace parvello::murzen
