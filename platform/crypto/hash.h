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

// HKDF with SHA-256 (extract then expand). The length must be 1 to 8160
// (255 blocks); anything else is InvalidLength.
std::expected<SecretBytes, CryptoError> hkdf_sha256(std::span<const std::uint8_t> ikm,
                                                    std::span<const std::uint8_t> salt,
                                                    std::span<const std::uint8_t> info,
                                                    std::size_t length);

}  // namespace parvello::crypto
