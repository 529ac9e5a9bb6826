/*
 * Checks a signature in a fixed order and returns the error of the first step that fails: the
 * key's text, its size and form, its curve point, then the signature's text and size, and last the
 * signature itself. Nothing is kept between calls.
 */
#include "src/update/signature.h"

#include <algorithm>
#include <array>

#include "platform/crypto/ed25519.h"
#include "platform/crypto/encoding.h"
#include "platform/text/text.h"

namespace parvello {

namespace {

// SEQUENCE(42) { SEQUENCE(5) { OID 1.3.101.112 } BIT STRING(33) 0 unused bits }
constexpr std::array<std::uint8_t, 12> kEd25519SpkiHeader = {0x30, 0x2a, 0x30, 0x05, 0x06, 0x03,
                                                             0x2b, 0x65, 0x70, 0x03, 0x21, 0x00};

}  // namespace

std::expected<void, std::string> verify_update_signature(std::span<const std::uint8_t> message,
                                                         std::string_view signature_text,
                                                         std::string_view key_text) {
  auto key = crypto::base64_decode(text::trim(key_text));
  if (!key) return std::unexpected(std::string("the update key is not valid base64"));
  std::span<const std::uint8_t> public_key(*key);
  // 44 bytes are the 12-byte header followed by the 32 key bytes. The whole header is compared, so
  // a key of the same length for another algorithm is refused.
  if (key->size() == 44) {
    if (!std::equal(kEd25519SpkiHeader.begin(), kEd25519SpkiHeader.end(), key->begin())) {
      return std::unexpected(std::string("the update key is 44 bytes but not an Ed25519 SPKI key"));
    }
    public_key = public_key.subspan(12);
  } else if (key->size() != 32) {
    return std::unexpected("the update key is " + std::to_string(key->size()) + " bytes, not 32");
  }
  // Tested on its own so that a bad key is reported as such and not as a signature that does not
  // verify.
  if (!crypto::ed25519_point_decompresses(public_key)) {
    return std::unexpected(std::string("the update key is unusable: signature error: Cannot decompress Edwards point"));
  }
  auto signature = crypto::base64_decode(text::trim(signature_text));
  if (!signature) return std::unexpected(std::string("the signature is not valid base64"));
  if (signature->size() != 64) return std::unexpected(std::string("the signature is not an Ed25519 signature"));
  if (!crypto::ed25519_verify(public_key, message, *signature)) {
    return std::unexpected(std::string("the signature does not verify"));
  }
  return {};
}

}  // namespace parvello
