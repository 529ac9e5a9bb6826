// The vault's sealed values and key hierarchy: device key, then access key,
// then vault key, then item key, then item payload. A sealed value is a
// 24-byte nonce, the ciphertext and the 16-byte tag (XChaCha20-Poly1305);
// the 12-byte form (ChaCha20-Poly1305) is read only.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/crypto/p256.h"
#include "platform/crypto/random.h"
#include "platform/crypto/secret.h"
#include "src/murzen/commands/vault_state.h"
#include "src/murzen/repository/vault_error.h"
#include "src/murzen/repository/vault_rows.h"

namespace parvello::murzen {

// The associated-data texts that bind each sealed value to its place.
std::string item_payload_ad(std::string_view item_id, std::uint32_t schema_version);
std::string item_key_ad(std::string_view item_id);
std::string vault_key_ad(std::string_view vault_id);
std::string device_access_key_ad(std::string_view device_id);

inline constexpr std::string_view kDeviceAccessKeyInfo = "murzen:device-ak:v1";

// 40 bytes or fewer: "a wrapped value was too short" before any cipher
// runs. The 24-byte form first; the 12-byte form only after its tag fails;
// then Undecryptable.
std::expected<crypto::SecretBytes, VaultError> open_sealed(std::span<const std::uint8_t> key,
                                                           std::span<const std::uint8_t> sealed,
                                                           std::span<const std::uint8_t> associated_data);

// The 24-byte form with a fresh nonce.
std::expected<std::vector<std::uint8_t>, VaultError> seal_xchacha(std::span<const std::uint8_t> key,
                                                                  std::span<const std::uint8_t> plaintext,
                                                                  std::span<const std::uint8_t> associated_data,
                                                                  crypto::RandomSource& random);

struct SealedNewItem {
  std::vector<std::uint8_t> sealed_payload;
  std::vector<std::uint8_t> wrapped_item_key;
};

// Seals a new item's payload (schema 1) under a fresh item key and wraps
// the key under the held vault key, holding the state's lock across both
// so a lock cannot wipe the vault key midway.
std::expected<SealedNewItem, VaultError> seal_new_item(VaultState& state, std::string_view item_id,
                                                       std::span<const std::uint8_t> payload,
                                                       crypto::RandomSource& random);

// The access key from a `wrapped_ak` of scheme 2: the approving device's
// ephemeral P-256 point, then a sealed value under the HKDF-SHA256 of the
// shared X coordinate (salt: the 65 point bytes as stored).
std::expected<VaultKey, VaultError> unwrap_device_access_key(std::span<const std::uint8_t> wrapped_ak,
                                                             const crypto::P256SecretKey& secret,
                                                             std::span<const std::uint8_t> associated_data);

// Version 4 UUID text; falls back to the wall clock's nanoseconds when the
// random source fails.
std::string new_uuid_v4(crypto::RandomSource& random);

inline std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace parvello::murzen
