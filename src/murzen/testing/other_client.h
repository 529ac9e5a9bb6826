// Test support: what another client of the vault does, which this program
// never does itself: make the vault key and its wrap, approve a device by
// wrapping the access key for its public key, and write items (also in the
// 12-byte form other clients may use).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/crypto/p256.h"
#include "src/murzen/repository/vault_rows.h"

namespace parvello::murzen::testing {

VaultKey random_key();

// 02 ‖ ephemeral point ‖ sealed access key, for the device's public key.
std::vector<std::uint8_t> wrap_access_key(const VaultKey& access_key, std::span<const std::uint8_t> device_public_key,
                                          const std::string& device_id);

// A sealed value of `plaintext` in the 24-byte form, or the 12-byte form.
std::vector<std::uint8_t> seal(std::span<const std::uint8_t> key, std::span<const std::uint8_t> plaintext,
                               const std::string& associated_data, bool short_form = false);

struct ItemColumns {
  std::vector<std::uint8_t> nonce;
  std::vector<std::uint8_t> ciphertext;  // with the tag
  std::vector<std::uint8_t> wrapped_item_key;
};

// An item sealed under a fresh item key wrapped under the vault key.
ItemColumns make_item(const VaultKey& vault_key, const std::string& item_id, const std::string& payload_json,
                      std::uint32_t schema_version = 1, bool short_form = false);

EncryptedItem as_encrypted_item(const std::string& id, const ItemColumns& columns, std::int64_t revision = 1,
                                std::uint32_t schema_version = 1);

}  // namespace parvello::murzen::testing
