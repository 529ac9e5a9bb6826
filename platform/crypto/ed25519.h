#pragma once

#include <cstdint>
#include <expected>
#include <span>

#include "platform/crypto/error.h"

namespace parvello::crypto {

// True when 32 bytes decode to a point of edwards25519: the y coordinate
// (taken modulo p, as the verifier takes it) has an x with x² = (y² − 1) /
// (d·y² + 1). Small-order points are points too.
bool ed25519_point_decompresses(std::span<const std::uint8_t> encoded) noexcept;

// Pure Ed25519 verification (no prehash, no context), checked in this order:
// a public key of other than 32 bytes is InvalidLength; one that is no curve
// point is CannotDecompressPoint; a signature of other than 64 bytes is
// InvalidLength; an S not below the group order L, or a failed cofactorless
// equation [S]B = R + [k]A (compared as encodings, R never decoded), is
// BadSignature.
std::expected<void, CryptoError> ed25519_verify(std::span<const std::uint8_t> public_key,
                                                std::span<const std::uint8_t> message,
                                                std::span<const std::uint8_t> signature);

}  // namespace parvello::crypto
