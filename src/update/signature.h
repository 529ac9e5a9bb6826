// Ed25519 signatures of the maker's update-signing key over a manifest body
// or over the 32 raw bytes of an artifact's SHA-256 digest.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace parvello {

// Checks `signature_text` (standard base64, trimmed) over `message` with the
// key `key_text` (standard base64 of a 44-byte Ed25519 SubjectPublicKeyInfo
// or of the 32 raw key bytes). The key is decoded and checked afresh on every
// call; the error is one of the fixed sentences, key problems first.
std::expected<void, std::string> verify_update_signature(std::span<const std::uint8_t> message,
                                                         std::string_view signature_text,
                                                         std::string_view key_text);

}  // namespace parvello
