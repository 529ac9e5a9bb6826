/*
 * Makes Ed25519 keys and signatures for tests through OpenSSL's EVP interface. A key object holds
 * just the 32-byte seed and the public key computed from it; signing rebuilds the OpenSSL key from
 * the seed on each call. A failed library call or random fill aborts the process, so callers
 * receive plain values with no error path.
 */
#include "platform/crypto/test_signer.h"

#include <openssl/evp.h>

#include <cstdlib>
#include <memory>

#include "platform/crypto/encoding.h"
#include "platform/crypto/random.h"

namespace parvello::crypto::testing {

namespace {

struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

Pkey private_key(const std::array<std::uint8_t, 32>& seed) {
  Pkey key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size()));
  if (!key) std::abort();  // test support: a library failure ends the test run
  return key;
}

}  // namespace

Ed25519TestKey Ed25519TestKey::generate() {
  std::array<std::uint8_t, 32> seed{};
  if (!system_random().fill(seed)) std::abort();
  return from_seed(seed);
}

Ed25519TestKey Ed25519TestKey::from_seed(std::span<const std::uint8_t, 32> seed) {
  Ed25519TestKey k;
  std::copy(seed.begin(), seed.end(), k.seed_.begin());
  auto key = private_key(k.seed_);
  std::size_t len = k.public_key_.size();
  // The length goes in as the buffer's capacity and comes back as the number of bytes written,
  // hence the check after the call.
  if (EVP_PKEY_get_raw_public_key(key.get(), k.public_key_.data(), &len) != 1 || len != 32) std::abort();
  return k;
}

std::string Ed25519TestKey::spki_base64() const {
  // Twelve bytes are listed and the other 32 start as zero, so the key copied in at offset 12
  // fills the array exactly: 12 + 32 = 44.
  std::array<std::uint8_t, 44> spki = {0x30, 0x2a, 0x30, 0x05, 0x06, 0x03, 0x2b, 0x65, 0x70, 0x03, 0x21, 0x00};
  std::copy(public_key_.begin(), public_key_.end(), spki.begin() + 12);
  return base64_encode(spki);
}

std::string Ed25519TestKey::raw_base64() const { return base64_encode(public_key_); }

std::array<std::uint8_t, 64> Ed25519TestKey::sign(std::span<const std::uint8_t> message) const {
  auto key = private_key(seed_);
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  std::array<std::uint8_t, 64> signature{};
  std::size_t len = signature.size();
  // The digest argument stays null because Ed25519 does its own hashing, and OpenSSL signs with it
  // in one call over the whole message.
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(ctx.get(), signature.data(), &len, message.data(), message.size()) != 1 || len != 64) {
    std::abort();
  }
  return signature;
}

std::string Ed25519TestKey::sign_base64(std::span<const std::uint8_t> message) const {
  return base64_encode(sign(message));
}

}  // namespace parvello::crypto::testing
