/*
 * Rebuilds the device key from its stored JSON text and derives the six-digit pairing code. The
 * private key goes from base64 to a 32-byte scalar to a key object, and the public key is computed
 * from that.
 */
#include "src/murzen/commands/stored_device.h"

#include <algorithm>

#include "platform/crypto/encoding.h"
#include "platform/crypto/hash.h"
#include "platform/crypto/secret.h"
#include "platform/text/text.h"

namespace parvello::murzen {

namespace {

constexpr const char* kStoredKeyUnreadable = "the stored device key is unreadable";
constexpr const char* kBase64 = "base64 did not decode";
constexpr const char* kNotScalar = "the stored device key is not a valid P-256 scalar";

VaultError malformed(const char* detail) { return VaultError::malformed(detail); }

void wipe(std::string& text) {
  // Must precede clear, which only resets the length and leaves the bytes in memory.
  crypto::secure_wipe(text.data(), text.size());
  text.clear();
}

}  // namespace

std::string device_label() { return std::string("Parvello on ") + kDevicePlatformDisplayName; }

std::expected<DeviceKey, VaultError> device_key_from_entry_text(std::string_view text) {
  auto stored = json::read<StoredDevice>(text);
  if (!stored) return std::unexpected(malformed(kStoredKeyUnreadable));
  auto decoded = crypto::base64_decode(text::trim(stored->private_key));
  // Done before the error check, so text that does not decode is wiped too.
  wipe(stored->private_key);
  if (!decoded) return std::unexpected(malformed(kBase64));
  crypto::SecretArray<32> scalar;
  const std::size_t n = decoded->size();
  const bool usable = n >= 24 && n <= 32;
  // Right-aligned as a big-endian number: 30 bytes start at offset 2.
  if (usable) std::copy(decoded->begin(), decoded->end(), scalar.data() + (32 - n));
  crypto::secure_wipe(decoded->data(), decoded->capacity());
  if (!usable) return std::unexpected(malformed(kNotScalar));
  auto secret = crypto::P256SecretKey::from_bytes(scalar.span());
  if (!secret) return std::unexpected(malformed(kNotScalar));
  const crypto::P256PublicKey pub = secret->public_key();
  return DeviceKey{std::move(stored->device_id), std::move(stored->label), pub, std::move(*secret)};
}

std::string pairing_code(std::span<const std::uint8_t> bytes) {
  const auto digest = crypto::sha256(bytes);
  const std::uint32_t head = static_cast<std::uint32_t>(digest[0]) << 24 | static_cast<std::uint32_t>(digest[1]) << 16 |
                             static_cast<std::uint32_t>(digest[2]) << 8 | digest[3];
  // The remainder has at most six digits, so the padding length cannot wrap. A head of 1234000042
  // leaves 42 and becomes "000042".
  std::string code = std::to_string(head % 1'000'000u);
  return std::string(6 - code.size(), '0') + code;
}

}  // namespace parvello::murzen
