// The text form in which the backend's byte columns travel: "\x" and two
// hexadecimal digits per byte.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "src/murzen/repository/vault_error.h"

namespace parvello::murzen {

// "\x" and lower-case digits.
std::string encode_bytea(std::span<const std::uint8_t> bytes);
// Drops a leading "\x" (lower-case x only), then checks the digit count is
// even before looking at any digit; digits of either case.
std::expected<std::vector<std::uint8_t>, VaultError> decode_bytea(std::string_view text);

}  // namespace parvello::murzen
