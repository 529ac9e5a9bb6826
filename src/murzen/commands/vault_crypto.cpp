/*
 * Opens and seals authenticated values, each tied by associated data to its place, so a value
 * moved to another item does not open. unwrap_device_access_key checks the framing of a wrapped
 * key and hands its tail to open_sealed; seal_new_item calls seal_xchacha twice, for the payload
 * and then for the key that sealed it. The sealing side puts the nonce first, where open_sealed
 * expects it. Of these functions, seal_new_item alone touches the vault's shared state, under its
 * lock.
 */
#include "src/murzen/commands/vault_crypto.h"

#include <array>

#include "platform/clock/clock.h"
#include "platform/crypto/aead.h"
#include "platform/crypto/hash.h"

namespace parvello::murzen {

namespace {

constexpr std::size_t kSealedMinimum = 41;  // 24-byte nonce, 16-byte tag, one byte
// One scheme byte, the 65-byte point and the smallest sealed value: 1 + 65 + 41 = 107. The slices
// in unwrap_device_access_key rely on it.
constexpr std::size_t kWrappedAkMinimum = 107;

}  // namespace

std::string item_payload_ad(std::string_view item_id, std::uint32_t schema_version) {
  return "murzen:item:" + std::string(item_id) + ":" + std::to_string(schema_version);
}
std::string item_key_ad(std::string_view item_id) { return "murzen:itemkey:" + std::string(item_id); }
std::string vault_key_ad(std::string_view vault_id) { return "murzen:vault:" + std::string(vault_id); }
std::string device_access_key_ad(std::string_view device_id) {
  return "murzen:device-ak:v1:" + std::string(device_id);
}

std::expected<crypto::SecretBytes, VaultError> open_sealed(std::span<const std::uint8_t> key,
                                                           std::span<const std::uint8_t> sealed,
                                                           std::span<const std::uint8_t> associated_data) {
  // This also keeps the 24-byte split below in range. The limit covers the 12-byte form too, which
  // therefore needs 13 bytes of plaintext: 12 + 13 + 16 = 41.
  if (sealed.size() < kSealedMinimum) return std::unexpected(VaultError::malformed(vault_text::kWrappedTooShort));
  auto extended = crypto::xchacha20poly1305_open(key, sealed.first(crypto::kXChaChaNonceSize),
                                                 sealed.subspan(crypto::kXChaChaNonceSize), associated_data);
  if (extended) return std::move(*extended);
  // Nothing in the bytes marks the form, so a failed tag is the signal to try the other split. A
  // damaged 24-byte value passes through this attempt as well before it is reported.
  auto short_form = crypto::chacha20poly1305_open(key, sealed.first(crypto::kChaChaNonceSize),
                                                  sealed.subspan(crypto::kChaChaNonceSize), associated_data);
  if (short_form) return std::move(*short_form);
  return std::unexpected(VaultError::undecryptable());
}

std::expected<std::vector<std::uint8_t>, VaultError> seal_xchacha(std::span<const std::uint8_t> key,
                                                                  std::span<const std::uint8_t> plaintext,
                                                                  std::span<const std::uint8_t> associated_data,
                                                                  crypto::RandomSource& random) {
  std::array<std::uint8_t, crypto::kXChaChaNonceSize> nonce{};
  // The array is still all zeros when this fails. Sealing with it would repeat a nonce under the
  // same key, which the cipher does not tolerate.
  if (!random.fill(nonce)) return std::unexpected(VaultError::random_unavailable());
  auto sealed = crypto::xchacha20poly1305_seal(key, nonce, plaintext, associated_data);
  if (!sealed) return std::unexpected(VaultError::undecryptable());
  std::vector<std::uint8_t> out;
  out.reserve(nonce.size() + sealed->size());
  out.insert(out.end(), nonce.begin(), nonce.end());
  out.insert(out.end(), sealed->begin(), sealed->end());
  return out;
}

std::expected<SealedNewItem, VaultError> seal_new_item(VaultState& state, std::string_view item_id,
                                                       std::span<const std::uint8_t> payload,
                                                       crypto::RandomSource& random) {
  return state.with_lock([&](VaultData& data) -> std::expected<SealedNewItem, VaultError> {
    if (!data.unlocked_vault) return std::unexpected(VaultError::malformed(vault_text::kVaultLocked));
    VaultKey item_key;
    if (!random.fill(item_key.span())) return std::unexpected(VaultError::random_unavailable());
    // The fixed 1 must match the schema_version stored with the item, since reveal_item_field
    // rebuilds this text from the record. The temporary string lives until the call returns, long
    // enough for the span that as_bytes makes of it.
    auto sealed = seal_xchacha(item_key.span(), payload, as_bytes(item_payload_ad(item_id, 1)), random);
    if (!sealed) return std::unexpected(std::move(sealed.error()));
    auto wrapped = seal_xchacha(data.unlocked_vault->vault_key.span(), item_key.span(),
                                as_bytes(item_key_ad(item_id)), random);
    if (!wrapped) return std::unexpected(std::move(wrapped.error()));
    return SealedNewItem{std::move(*sealed), std::move(*wrapped)};
  });
}

std::expected<VaultKey, VaultError> unwrap_device_access_key(std::span<const std::uint8_t> wrapped_ak,
                                                             const crypto::P256SecretKey& secret,
                                                             std::span<const std::uint8_t> associated_data) {
  // Length comes before the scheme byte, so 106 bytes of scheme 1 are reported as too short, not
  // as an unsupported scheme. It also keeps empty input away from index 0.
  if (wrapped_ak.size() < kWrappedAkMinimum) {
    return std::unexpected(VaultError::malformed(vault_text::kDeviceKeyTooShort));
  }
  switch (wrapped_ak[0]) {
    case 2:
      break;
    case 1:
      return std::unexpected(VaultError::unsupported_key_type(vault_text::kX25519));
    default:
      return std::unexpected(VaultError::unsupported_key_type(vault_text::kUnknownScheme));
  }
  const auto point = wrapped_ak.subspan(1, 65);
  // 0x04 marks an uncompressed point, X and Y of 32 bytes each. The check runs before the device's
  // secret key is combined with the point.
  if (point[0] != 0x04 || !crypto::p256_point_is_valid(point)) {
    return std::unexpected(VaultError::malformed(vault_text::kInvalidEphemeral));
  }
  auto shared = crypto::p256_ecdh(secret, point);
  if (!shared) return std::unexpected(VaultError::malformed(vault_text::kInvalidEphemeral));
  auto wrapping = crypto::hkdf_sha256(shared->span(), point, as_bytes(kDeviceAccessKeyInfo), 32);
  if (!wrapping) return std::unexpected(VaultError::undecryptable());
  auto opened = open_sealed(*wrapping, wrapped_ak.subspan(66), associated_data);
  if (!opened) return std::unexpected(std::move(opened.error()));
  // A seal can open and still hold the wrong amount of data; key_from_bytes turns down a plaintext
  // that is not 32 bytes.
  return key_from_bytes(std::move(*opened));
}

std::string new_uuid_v4(crypto::RandomSource& random) {
  std::array<std::uint8_t, 16> bytes{};
  if (!random.fill(bytes)) {
    bytes.fill(0);
    const std::int64_t ms = clock::current_clock()->wall_unix_ms();
    if (ms > 0) {
      // Nanoseconds fit 64 bits until the year 2554; the high half stays zero.
      std::uint64_t ns = static_cast<std::uint64_t>(ms) * 1'000'000u;
      for (std::size_t i = 0; i < 8; ++i) {
        auto& b = bytes[i];
        // Low byte first: 1,000 ms is 1,000,000,000 ns, or 0x3b9aca00, giving the bytes 00 ca 9a
        // 3b and then zeros.
        b = static_cast<std::uint8_t>(ns & 0xff);
        ns >>= 8;
      }
    }
  }
  // Version 4 goes in the top nibble of byte 6 and the variant in the top two bits of byte 8, on
  // the random and the clock path alike.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x40);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0x0f];
  }
  return out;
}

}  // namespace parvello::murzen
