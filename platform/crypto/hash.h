#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>

#include "platform/crypto/error.h"
#include "platform/crypto/secret.h"

namespace parvello::crypto {

using Sha256Digest = std::array<std::uint8_t, 32>;
using Sha512Digest = std::array<std::uint8_t, 64>;

Sha256Digest sha256(std::span<const std::uint8_t> data) noexcept;
Sha512Digest sha512(std::span<const std::uint8_t> data) noexcept;

// SHA-256 over bytes that arrive in pieces (a download as it streams): the
// same digest as `sha256` over the pieces joined. Movable, not copyable;
// `final` ends it, and a finished or moved-from hasher must not be used.
class Sha256Stream {
 public:
  Sha256Stream() noexcept;
  ~Sha256Stream();
  Sha256Stream(Sha256Stream&& other) noexcept;
  Sha256Stream& operator=(Sha256Stream&& other) noexcept;
  Sha256Stream(const Sha256Stream&) = delete;
  Sha256Stream& operator=(const Sha256Stream&) = delete;

  void update(std::span<const std::uint8_t> data) noexcept;
  Sha256Digest final() noexcept;

 private:
  struct Context;
  Context* ctx_;
};

// HKDF with SHA-256 (extract then expand). The length must be 1 to 8160
// (255 blocks); anything else is InvalidLength.
std::expected<SecretBytes, CryptoError> hkdf_sha256(std::span<const std::uint8_t> ikm,
                                                    std::span<const std::uint8_t> salt,
                                                    std::span<const std::uint8_t> info,
                                                    std::size_t length);

}  // namespace parvello::crypto
