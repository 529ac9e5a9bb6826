#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace parvello::crypto {

// Base64 of RFC 4648, standard alphabet with "=" padding. Decoding is
// strict: only alphabet characters, canonical padding, no white space and
// zero leftover bits; anything else gives none.
std::string base64_encode(std::span<const std::uint8_t> bytes);
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);

// The URL-safe alphabet ("-" and "_"), without padding, as PKCE and tokens
// use it. Decoding is as strict as above and refuses "=".
std::string base64url_encode(std::span<const std::uint8_t> bytes);
std::optional<std::vector<std::uint8_t>> base64url_decode(std::string_view text);

// Lower-case hexadecimal, two digits per byte.
std::string hex_encode(std::span<const std::uint8_t> bytes);
// Either case, an even number of digits and nothing else.
std::optional<std::vector<std::uint8_t>> hex_decode(std::string_view text);

}  // namespace parvello::crypto
