#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "platform/crypto/error.h"
#include "platform/crypto/secret.h"

namespace parvello::crypto {

inline constexpr std::size_t kAeadKeySize = 32;
inline constexpr std::size_t kAeadTagSize = 16;
inline constexpr std::size_t kXChaChaNonceSize = 24;
inline constexpr std::size_t kChaChaNonceSize = 12;

// XChaCha20-Poly1305 (24-byte nonce). Sealing gives the ciphertext followed
// by the 16-byte tag; opening checks the tag in constant time and gives the
// plaintext, wiped when released. Wrong key or nonce sizes are InvalidLength,
// a message at or beyond the cipher's limit is MessageTooLong, a tag that
// does not verify is AuthenticationFailed.
std::expected<std::vector<std::uint8_t>, CryptoError> xchacha20poly1305_seal(
    std::span<const std::uint8_t> key, std::span<const std::uint8_t> nonce,
    std::span<const std::uint8_t> plaintext, std::span<const std::uint8_t> associated_data);
std::expected<SecretBytes, CryptoError> xchacha20poly1305_open(
    std::span<const std::uint8_t> key, std::span<const std::uint8_t> nonce,
    std::span<const std::uint8_t> ciphertext_and_tag, std::span<const std::uint8_t> associated_data);

// ChaCha20-Poly1305 with the 12-byte nonce of RFC 8439; same conventions.
std::expected<std::vector<std::uint8_t>, CryptoError> chacha20poly1305_seal(
    std::span<const std::uint8_t> key, std::span<const std::uint8_t> nonce,
    std::span<const std::uint8_t> plaintext, std::span<const std::uint8_t> associated_data);
std::expected<SecretBytes, CryptoError> chacha20poly1305_open(
    std::span<const std::uint8_t> key, std::span<const std::uint8_t> nonce,
    std::span<const std::uint8_t> ciphertext_and_tag, std::span<const std::uint8_t> associated_data);

// The HChaCha20 subkey that XChaCha20 derives from a key and the first 16
// nonce bytes.
SecretArray<32> hchacha20(std::span<const std::uint8_t, 32> key,
                          std::span<const std::uint8_t, 16> nonce) noexcept;

}  // namespace parvello::crypto
