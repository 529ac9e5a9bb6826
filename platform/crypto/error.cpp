/*
 * Maps each CryptoError to a fixed text. The views point at string literals, so they stay valid
 * for the whole run and need no freeing.
 */
#include "platform/crypto/error.h"

namespace parvello::crypto {

std::string_view describe(CryptoError error) noexcept {
  switch (error) {
    case CryptoError::RandomUnavailable: return "the system random source is unavailable";
    case CryptoError::InvalidLength: return "invalid length";
    case CryptoError::InvalidScalar: return "not a valid P-256 scalar";
    case CryptoError::InvalidPoint: return "not a valid P-256 point";
    case CryptoError::CannotDecompressPoint: return "signature error: Cannot decompress Edwards point";
    case CryptoError::BadSignature: return "signature error";
    case CryptoError::AuthenticationFailed: return "authentication failed";
    case CryptoError::MessageTooLong: return "message too long";
    case CryptoError::Internal: return "internal cryptography failure";
  }
  // Reached only by a value that matches no enumerator. With no default in the switch, a compiler
  // can warn when a new enumerator has no text.
  return "internal cryptography failure";
}

}  // namespace parvello::crypto
