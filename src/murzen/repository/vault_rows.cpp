#include "src/murzen/repository/vault_rows.h"

#include "src/murzen/repository/bytea.h"

namespace parvello::murzen {

std::expected<std::optional<VaultRow>, VaultError> fetch_personal_vault(const VaultClient& client) {
  const QueryPairs pairs = {{"owner_id", "eq." + client.user_id},
                            {"kind", "eq.personal"},
                            {"select", "id,owner_id,wrapped_vault_key,key_version"},
                            {"limit", "1"}};
  auto rows = read_rows<VaultRow>(client, "murzen_vaults", pairs);
  if (!rows) return std::unexpected(std::move(rows.error()));
  if (rows->empty()) return std::nullopt;
  return std::move(rows->front());
}

std::expected<std::vector<ItemRecord>, VaultError> fetch_items(const VaultClient& client,
                                                               const std::string& vault_id) {
  const QueryPairs pairs = {{"vault_id", "eq." + vault_id},
                            {"deleted_at", "is.null"},
                            {"select", "id,schema_version,nonce,ciphertext,wrapped_item_key,revision"},
                            {"order", "created_at.asc"}};
  return read_rows<ItemRecord>(client, "murzen_items", pairs);
}

std::expected<EncryptedItem, VaultError> decode_item_record(ItemRecord record) {
  auto nonce = decode_bytea(record.nonce);
  if (!nonce) return std::unexpected(std::move(nonce.error()));
  if (nonce->size() != 24 && nonce->size() != 12) {
    return std::unexpected(VaultError::malformed(vault_text::kNonceLength));
  }
  auto ciphertext = decode_bytea(record.ciphertext);
  if (!ciphertext) return std::unexpected(std::move(ciphertext.error()));
  if (ciphertext->size() < 16) return std::unexpected(VaultError::malformed(vault_text::kCiphertextShort));
  EncryptedItem item;
  item.sealed_payload.reserve(nonce->size() + ciphertext->size());
  item.sealed_payload.insert(item.sealed_payload.end(), nonce->begin(), nonce->end());
  item.sealed_payload.insert(item.sealed_payload.end(), ciphertext->begin(), ciphertext->end());
  nonce = {};
  ciphertext = {};
  auto wrapped = decode_bytea(record.wrapped_item_key);
  if (!wrapped) return std::unexpected(std::move(wrapped.error()));
  item.wrapped_item_key = std::move(*wrapped);
  item.id = std::move(record.id);
  item.revision = record.revision;
  item.schema_version =
      record.schema_version >= 2 ? static_cast<std::uint32_t>(record.schema_version & 0xffffffff) : 1;
  return item;
}

std::expected<VaultKey, VaultError> key_from_bytes(crypto::SecretBytes bytes) {
  std::expected<VaultKey, VaultError> out = std::unexpected(VaultError::malformed(vault_text::kKeyLength));
  if (bytes.size() == 32) out = VaultKey(std::span<const std::uint8_t, 32>(bytes.data(), 32));
  // The whole capacity, not only the bytes in use.
  crypto::secure_wipe(bytes.data(), bytes.capacity());
  bytes.clear();
  bytes.shrink_to_fit();
  return out;
}

}  // namespace parvello::murzen
