/*
 * Encrypts and authenticates messages with two ChaCha20-Poly1305 variants from libsodium. Each
 * public seal or open function passes a constant Cipher record to one shared helper, which checks
 * lengths, makes sure the library is initialised, then allocates and calls the record's function
 * pointer. Bad sizes, failed initialisation and a failed tag come back as CryptoError values.
 * hchacha20 stays outside that path: its sizes are fixed by type, so it has no error to return.
 */
#include "platform/crypto/aead.h"

#include <sodium.h>

namespace parvello::crypto {
namespace {

// sodium_init gives 0 the first time and 1 when the library is already set up, so only -1 is a
// failure. The static keeps the first result for the life of the process: a failure is not
// retried.
bool sodium_ready() noexcept {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

using SealFn = int (*)(unsigned char*, unsigned long long*, const unsigned char*, unsigned long long,
                       const unsigned char*, unsigned long long, const unsigned char*, const unsigned char*,
                       const unsigned char*);
using OpenFn = int (*)(unsigned char*, unsigned long long*, unsigned char*, const unsigned char*,
                       unsigned long long, const unsigned char*, unsigned long long, const unsigned char*,
                       const unsigned char*);

// Holds what differs between the variants, so seal and open need no branch on the cipher. The
// records below are filled by position, so field order matters.
struct Cipher {
  std::size_t nonce_size;
  std::size_t max_message;  // libsodium aborts the process beyond this
  SealFn seal;
  OpenFn open;
};

const Cipher kXChaCha{kXChaChaNonceSize, crypto_aead_xchacha20poly1305_ietf_MESSAGEBYTES_MAX,
                      crypto_aead_xchacha20poly1305_ietf_encrypt, crypto_aead_xchacha20poly1305_ietf_decrypt};
const Cipher kChaCha{kChaChaNonceSize, crypto_aead_chacha20poly1305_ietf_MESSAGEBYTES_MAX,
                     crypto_aead_chacha20poly1305_ietf_encrypt, crypto_aead_chacha20poly1305_ietf_decrypt};

std::expected<std::vector<std::uint8_t>, CryptoError> seal(const Cipher& cipher, std::span<const std::uint8_t> key,
                                                           std::span<const std::uint8_t> nonce,
                                                           std::span<const std::uint8_t> plaintext,
                                                           std::span<const std::uint8_t> ad) {
  // The C functions take bare pointers and read a fixed number of bytes, so a 12-byte nonce given
  // to XChaCha would be read 12 bytes past its end.
  if (key.size() != kAeadKeySize || nonce.size() != cipher.nonce_size) {
    return std::unexpected(CryptoError::InvalidLength);
  }
  // The limit itself is refused too. Passing this check also means that adding the tag size below
  // cannot wrap.
  if (plaintext.size() >= cipher.max_message) return std::unexpected(CryptoError::MessageTooLong);
  if (!sodium_ready()) return std::unexpected(CryptoError::Internal);
  std::vector<std::uint8_t> out(plaintext.size() + kAeadTagSize);
  unsigned long long size = 0;
  // The null argument is libsodium's secret nonce, which these ciphers do not use.
  if (cipher.seal(out.data(), &size, plaintext.data(), plaintext.size(), ad.data(), ad.size(), nullptr,
                  nonce.data(), key.data()) != 0) {
    return std::unexpected(CryptoError::Internal);
  }
  out.resize(size);
  return out;
}

std::expected<SecretBytes, CryptoError> open(const Cipher& cipher, std::span<const std::uint8_t> key,
                                             std::span<const std::uint8_t> nonce,
                                             std::span<const std::uint8_t> sealed,
                                             std::span<const std::uint8_t> ad) {
  if (key.size() != kAeadKeySize || nonce.size() != cipher.nonce_size) {
    return std::unexpected(CryptoError::InvalidLength);
  }
  // Must come before the subtractions: 15 - 16 in std::size_t would wrap to a huge value. Exactly
  // 16 bytes passes and can open to an empty plaintext.
  if (sealed.size() < kAeadTagSize) return std::unexpected(CryptoError::AuthenticationFailed);
  if (sealed.size() - kAeadTagSize >= cipher.max_message) return std::unexpected(CryptoError::MessageTooLong);
  if (!sodium_ready()) return std::unexpected(CryptoError::Internal);
  // libsodium checks the tag in constant time before it decrypts anything.
  SecretBytes out(sealed.size() - kAeadTagSize);
  unsigned long long size = 0;
  // A wrong key, nonce, ciphertext or associated data all end here alike; out is then dropped, not
  // returned.
  if (cipher.open(out.data(), &size, nullptr, sealed.data(), sealed.size(), ad.data(), ad.size(), nonce.data(),
                  key.data()) != 0) {
    return std::unexpected(CryptoError::AuthenticationFailed);
  }
  out.resize(size);
  return out;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, CryptoError> xchacha20poly1305_seal(
    std::span<const std::uint8_t> key, std::span<const std::uint8_t> nonce, std::span<const std::uint8_t> plaintext,
    std::span<const std::uint8_t> associated_data) {
  return seal(kXChaCha, key, nonce, plaintext, associated_data);
}

std::expected<SecretBytes, CryptoError> xchacha20poly1305_open(std::span<const std::uint8_t> key,
                                                               std::span<const std::uint8_t> nonce,
                                                               std::span<const std::uint8_t> ciphertext_and_tag,
                                                               std::span<const std::uint8_t> associated_data) {
  return open(kXChaCha, key, nonce, ciphertext_and_tag, associated_data);
}

std::expected<std::vector<std::uint8_t>, CryptoError> chacha20poly1305_seal(
    std::span<const std::uint8_t> key, std::span<const std::uint8_t> nonce, std::span<const std::uint8_t> plaintext,
    std::span<const std::uint8_t> associated_data) {
  return seal(kChaCha, key, nonce, plaintext, associated_data);
}

std::expected<SecretBytes, CryptoError> chacha20poly1305_open(std::span<const std::uint8_t> key,
                                                              std::span<const std::uint8_t> nonce,
                                                              std::span<const std::uint8_t> ciphertext_and_tag,
                                                              std::span<const std::uint8_t> associated_data) {
  return open(kChaCha, key, nonce, ciphertext_and_tag, associated_data);
}

SecretArray<32> hchacha20(std::span<const std::uint8_t, 32> key, std::span<const std::uint8_t, 16> nonce) noexcept {
  SecretArray<32> out;
  // The nonce goes before the key, and both are plain byte pointers, so swapping them would still
  // compile. The null last argument selects the standard ChaCha constants.
  crypto_core_hchacha20(out.data(), nonce.data(), key.data(), nullptr);
  return out;
}

}  // namespace parvello::crypto
