#pragma once

#include <string_view>

namespace parvello::crypto {

// Why a primitive refused. The texts are plain descriptions; the callers put
// them into their own sentences where they need to.
enum class CryptoError {
  RandomUnavailable,      // the system random source failed
  InvalidLength,          // a key, nonce, signature or output length is wrong
  InvalidScalar,          // a P-256 secret is zero or not below the group order
  InvalidPoint,           // not a SEC1 uncompressed point of P-256
  CannotDecompressPoint,  // 32 bytes that are no Edwards point of Ed25519
  BadSignature,           // the signature does not verify
  AuthenticationFailed,   // an AEAD tag does not verify
  MessageTooLong,         // beyond the cipher's per-message limit
  Internal,               // the library failed (out of memory and the like)
};

std::string_view describe(CryptoError error) noexcept;

}  // namespace parvello::crypto
