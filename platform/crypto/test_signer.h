// Test support only: Ed25519 keys made per run and signatures with them, so
// suites can publish signed manifests and artifacts. The program itself
// only verifies; no private key is ever built into it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace parvello::crypto::testing {

class Ed25519TestKey {
 public:
  // A fresh key from the system's random source.
  static Ed25519TestKey generate();
  // The key whose private half is the given 32-byte seed (RFC 8032 vectors).
  static Ed25519TestKey from_seed(std::span<const std::uint8_t, 32> seed);

  const std::array<std::uint8_t, 32>& public_key() const { return public_key_; }
  // Standard base64 of the 44-byte SubjectPublicKeyInfo (60 characters).
  std::string spki_base64() const;
  // Standard base64 of the 32 raw public key bytes.
  std::string raw_base64() const;

  std::array<std::uint8_t, 64> sign(std::span<const std::uint8_t> message) const;
  std::string sign_base64(std::span<const std::uint8_t> message) const;

 private:
  std::array<std::uint8_t, 32> seed_{};
  std::array<std::uint8_t, 32> public_key_{};
};

}  // namespace parvello::crypto::testing
