#include "platform/crypto/ed25519.h"

#include <openssl/bn.h>
#include <openssl/evp.h>

#include <array>
#include <memory>

namespace parvello::crypto {
namespace {

struct Deleter {
  void operator()(BIGNUM* p) const noexcept { BN_free(p); }
  void operator()(BN_CTX* p) const noexcept { BN_CTX_free(p); }
  void operator()(EVP_PKEY* p) const noexcept { EVP_PKEY_free(p); }
  void operator()(EVP_MD_CTX* p) const noexcept { EVP_MD_CTX_free(p); }
};
using Bignum = std::unique_ptr<BIGNUM, Deleter>;

// The group order L = 2^252 + 27742317777372353535851937790883648493,
// little-endian as S is encoded.
constexpr std::array<std::uint8_t, 32> kOrder = {
    0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7, 0xa2, 0xde, 0xf9, 0xde, 0x14,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10};

bool scalar_is_canonical(std::span<const std::uint8_t> s) {
  for (std::size_t i = 32; i-- > 0;) {
    if (s[i] != kOrder[i]) return s[i] < kOrder[i];
  }
  return false;  // S == L
}

// Whether (y² − 1) / (d·y² + 1) is a square modulo p = 2^255 − 19. The key
// is public, so variable-time arithmetic is fine here. OpenSSL's verifier
// accepts any 32 bytes as a raw key and only fails the equation later, so
// this is what tells an unusable key apart from a bad signature.
bool decompresses(std::span<const std::uint8_t> encoded) {
  std::array<std::uint8_t, 32> y_bytes{};
  std::copy(encoded.begin(), encoded.end(), y_bytes.begin());
  y_bytes[31] &= 0x7f;  // the sign of x

  std::unique_ptr<BN_CTX, Deleter> ctx(BN_CTX_new());
  Bignum p(BN_new()), d(BN_new()), y(BN_new()), y2(BN_new()), u(BN_new()), v(BN_new()), x2(BN_new()),
      e(BN_new()), t(BN_new());
  if (!ctx || !p || !d || !y || !y2 || !u || !v || !x2 || !e || !t) return false;
  BN_CTX* c = ctx.get();
  bool ok = BN_set_bit(p.get(), 255) && BN_sub_word(p.get(), 19) &&
            // d = −121665 / 121666 mod p
            BN_set_word(t.get(), 121666) && BN_mod_inverse(d.get(), t.get(), p.get(), c) != nullptr &&
            BN_mul_word(d.get(), 121665) && BN_sub(d.get(), p.get(), d.get()) &&
            BN_nnmod(d.get(), d.get(), p.get(), c) &&
            BN_lebin2bn(y_bytes.data(), 32, y.get()) != nullptr && BN_nnmod(y.get(), y.get(), p.get(), c) &&
            BN_mod_sqr(y2.get(), y.get(), p.get(), c) && BN_one(t.get()) &&
            BN_mod_sub(u.get(), y2.get(), t.get(), p.get(), c) &&
            BN_mod_mul(v.get(), d.get(), y2.get(), p.get(), c) && BN_mod_add(v.get(), v.get(), t.get(), p.get(), c) &&
            BN_mod_inverse(v.get(), v.get(), p.get(), c) != nullptr &&
            BN_mod_mul(x2.get(), u.get(), v.get(), p.get(), c);
  if (!ok) return false;
  if (BN_is_zero(x2.get())) return true;
  // Euler's criterion: x2^((p−1)/2) is 1 for a square.
  if (BN_copy(e.get(), p.get()) == nullptr || !BN_sub_word(e.get(), 1) || !BN_rshift1(e.get(), e.get()) ||
      !BN_mod_exp(t.get(), x2.get(), e.get(), p.get(), c)) {
    return false;
  }
  return BN_is_one(t.get());
}

}  // namespace

bool ed25519_point_decompresses(std::span<const std::uint8_t> encoded) noexcept {
  return encoded.size() == 32 && decompresses(encoded);
}

std::expected<void, CryptoError> ed25519_verify(std::span<const std::uint8_t> public_key,
                                                std::span<const std::uint8_t> message,
                                                std::span<const std::uint8_t> signature) {
  if (public_key.size() != 32) return std::unexpected(CryptoError::InvalidLength);
  if (!decompresses(public_key)) return std::unexpected(CryptoError::CannotDecompressPoint);
  if (signature.size() != 64) return std::unexpected(CryptoError::InvalidLength);
  // Checked here as well as inside OpenSSL: a malleable S must never pass,
  // whatever the library version does.
  if (!scalar_is_canonical(signature.subspan(32))) return std::unexpected(CryptoError::BadSignature);

  std::unique_ptr<EVP_PKEY, Deleter> key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, public_key.data(), public_key.size()));
  std::unique_ptr<EVP_MD_CTX, Deleter> ctx(EVP_MD_CTX_new());
  if (!key || !ctx) return std::unexpected(CryptoError::Internal);
  if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
    return std::unexpected(CryptoError::Internal);
  }
  static const std::uint8_t kEmpty = 0;
  const std::uint8_t* data = message.empty() ? &kEmpty : message.data();
  if (EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), data, message.size()) != 1) {
    return std::unexpected(CryptoError::BadSignature);
  }
  return {};
}

}  // namespace parvello::crypto
