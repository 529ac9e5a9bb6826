#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <span>

#include "platform/crypto/error.h"
#include "platform/crypto/random.h"
#include "platform/crypto/secret.h"

namespace parvello::crypto {

// A P-256 public point in SEC1 uncompressed form: 0x04, then X and Y as
// 32-byte big-endian numbers.
using P256PublicKey = std::array<std::uint8_t, 65>;

// A P-256 secret scalar k with 0 < k < n, kept as 32 big-endian bytes and
// wiped when released.
class P256SecretKey {
 public:
  // Draws 32 bytes at a time and draws again until 0 < k < n. A source that
  // keeps giving out-of-range values is treated as broken.
  static std::expected<P256SecretKey, CryptoError> generate(RandomSource& random);
  // 32 big-endian bytes. Another length, zero or a value not below n is
  // InvalidScalar.
  static std::expected<P256SecretKey, CryptoError> from_bytes(std::span<const std::uint8_t> bytes);

  std::span<const std::uint8_t, 32> bytes() const noexcept { return scalar_.span(); }
  // k·G in SEC1 uncompressed form.
  P256PublicKey public_key() const;

 private:
  P256SecretKey() = default;
  SecretArray<32> scalar_;
};

// True for 65 bytes that start with 0x04 and hold coordinates below p of a
// point on the curve.
bool p256_point_is_valid(std::span<const std::uint8_t> point) noexcept;

// The Diffie-Hellman value: the X coordinate (32 bytes, big-endian) of
// k·peer. A peer that is not a valid point is InvalidPoint.
std::expected<SecretArray<32>, CryptoError> p256_ecdh(const P256SecretKey& secret,
                                                      std::span<const std::uint8_t> peer_point);

}  // namespace parvello::crypto
