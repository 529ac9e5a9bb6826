/*
 * Builds vault data from the other side, so tests have something to open. An access key is wrapped
 * for a device by key agreement with a throwaway key pair, and an item is sealed under its own
 * random key, which is then sealed under the vault key. Both paths go through one sealing helper
 * that puts the nonce before the ciphertext. Failed steps are not returned as errors to the test.
 */
#include "src/murzen/testing/other_client.h"

#include <array>
#include <cstdlib>

#include "platform/crypto/aead.h"
#include "platform/crypto/hash.h"
#include "platform/crypto/random.h"
#include "src/murzen/commands/vault_crypto.h"

namespace parvello::murzen::testing {

// A key that was not filled with random bytes must not reach a test, so failure ends the process.
VaultKey random_key() {
  VaultKey key;
  if (!crypto::system_random().fill(key.span())) std::abort();
  return key;
}

// The result begins with the nonce in both forms, 24 bytes long or 12, and callers rely on that to
// split it. The associated data is not part of the output, so the opener must rebuild the same
// text.
std::vector<std::uint8_t> seal(std::span<const std::uint8_t> key, std::span<const std::uint8_t> plaintext,
                               const std::string& associated_data, bool short_form) {
  if (!short_form) return *seal_xchacha(key, plaintext, as_bytes(associated_data), crypto::system_random());
  std::array<std::uint8_t, 12> nonce{};
  (void)crypto::system_random().fill(nonce);
  auto sealed = *crypto::chacha20poly1305_seal(key, nonce, plaintext, as_bytes(associated_data));
  std::vector<std::uint8_t> out(nonce.begin(), nonce.end());
  out.insert(out.end(), sealed.begin(), sealed.end());
  return out;
}

std::vector<std::uint8_t> wrap_access_key(const VaultKey& access_key, std::span<const std::uint8_t> device_public_key,
                                          const std::string& device_id) {
  auto ephemeral = *crypto::P256SecretKey::generate(crypto::system_random());
  const auto ephemeral_point = ephemeral.public_key();
  auto shared = *crypto::p256_ecdh(ephemeral, device_public_key);
  // The ephemeral point is the salt, so the derived key depends on the very point that is sent
  // along. The device derives the same 32 bytes from its secret key and that point.
  auto wrapping = *crypto::hkdf_sha256(shared.span(), ephemeral_point, as_bytes(kDeviceAccessKeyInfo), 32);
  auto sealed = seal(wrapping, access_key.span(), device_access_key_ad(device_id));
  std::vector<std::uint8_t> out(1 + ephemeral_point.size() + sealed.size());
  out[0] = 2;
  std::copy(ephemeral_point.begin(), ephemeral_point.end(), out.begin() + 1);
  std::copy(sealed.begin(), sealed.end(), out.begin() + 1 + static_cast<std::ptrdiff_t>(ephemeral_point.size()));
  return out;
}

ItemColumns make_item(const VaultKey& vault_key, const std::string& item_id, const std::string& payload_json,
                      std::uint32_t schema_version, bool short_form) {
  const VaultKey item_key = random_key();
  auto sealed = seal(item_key.span(), as_bytes(payload_json), item_payload_ad(item_id, schema_version), short_form);
  // Must agree with the form passed to seal, because the split into columns below counts on it. A
  // wrong size would move nonce bytes into the ciphertext.
  const std::size_t nonce_size = short_form ? 12 : 24;
  ItemColumns columns;
  columns.nonce.assign(sealed.begin(), sealed.begin() + static_cast<std::ptrdiff_t>(nonce_size));
  columns.ciphertext.assign(sealed.begin() + static_cast<std::ptrdiff_t>(nonce_size), sealed.end());
  // The wrapped key keeps its nonce in front and uses the 24-byte form even when the payload is in
  // the short one.
  columns.wrapped_item_key = seal(vault_key.span(), item_key.span(), item_key_ad(item_id));
  return columns;
}

EncryptedItem as_encrypted_item(const std::string& id, const ItemColumns& columns, std::int64_t revision,
                                std::uint32_t schema_version) {
  EncryptedItem item;
  item.id = id;
  // Rejoins what make_item split, nonce first, giving back the bytes that seal produced.
  item.sealed_payload = columns.nonce;
  item.sealed_payload.insert(item.sealed_payload.end(), columns.ciphertext.begin(), columns.ciphertext.end());
  item.wrapped_item_key = columns.wrapped_item_key;
  item.revision = revision;
  item.schema_version = schema_version;
  return item;
}

}  // namespace parvello::murzen::testing
