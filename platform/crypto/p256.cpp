/*
 * Makes P-256 secret keys and multiplies with them through OpenSSL: k·G for the public key, k·peer
 * for key agreement. Both factories pass the scalar through scalar_in_range, so public_key and
 * p256_ecdh use it without checking again. Peer bytes go through decode_point before any
 * multiplication. Each operation builds its own group and contexts, so calls share no OpenSSL
 * objects.
 */
#include "platform/crypto/p256.h"

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/obj_mac.h>

#include <memory>

namespace parvello::crypto {
namespace {

// Points and numbers use the clearing variants because they can hold k or the product k·peer; the
// group is public curve data.
struct Deleter {
  void operator()(EC_GROUP* p) const noexcept { EC_GROUP_free(p); }
  void operator()(EC_POINT* p) const noexcept { EC_POINT_clear_free(p); }
  void operator()(BIGNUM* p) const noexcept { BN_clear_free(p); }
  void operator()(BN_CTX* p) const noexcept { BN_CTX_free(p); }
};
using Group = std::unique_ptr<EC_GROUP, Deleter>;
using Point = std::unique_ptr<EC_POINT, Deleter>;
using Bignum = std::unique_ptr<BIGNUM, Deleter>;
using BnCtx = std::unique_ptr<BN_CTX, Deleter>;

// A random draw is out of range with a chance of about 2^-32, so this many
// in a row means the source is broken rather than unlucky.
constexpr int kMaxDraws = 64;

Group new_group() { return Group(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1)); }

// 0 < k < n for 32 big-endian bytes.
bool scalar_in_range(const EC_GROUP* group, std::span<const std::uint8_t, 32> bytes) {
  // A failed allocation also gives false, so no scalar is accepted unchecked.
  Bignum k(BN_secure_new());
  if (!k || BN_bin2bn(bytes.data(), 32, k.get()) == nullptr) return false;
  // Both ends are excluded: 0·G and n·G are the point at infinity, which has no X and Y to encode.
  return !BN_is_zero(k.get()) && BN_cmp(k.get(), EC_GROUP_get0_order(group)) < 0;
}

// Reads a SEC1 uncompressed point; OpenSSL checks that both coordinates are
// below p and that the point lies on the curve.
Point decode_point(const EC_GROUP* group, std::span<const std::uint8_t> bytes, BN_CTX* ctx) {
  // 65 is the 0x04 prefix plus two 32-byte coordinates. Compressed points (33 bytes) and the
  // one-byte infinity encoding stop here, though OpenSSL could parse them. The size test comes
  // first so that an empty span is never indexed.
  if (bytes.size() != 65 || bytes[0] != 0x04) return nullptr;
  Point point(EC_POINT_new(group));
  if (!point || EC_POINT_oct2point(group, point.get(), bytes.data(), bytes.size(), ctx) != 1) {
    return nullptr;
  }
  if (EC_POINT_is_at_infinity(group, point.get()) || EC_POINT_is_on_curve(group, point.get(), ctx) != 1) {
    return nullptr;
  }
  return point;
}

}  // namespace

std::expected<P256SecretKey, CryptoError> P256SecretKey::generate(RandomSource& random) {
  Group group = new_group();
  if (!group) return std::unexpected(CryptoError::Internal);
  P256SecretKey key;
  for (int draw = 0; draw < kMaxDraws; ++draw) {
    // Each draw overwrites all 32 bytes. An out-of-range value is drawn again, not reduced modulo
    // n, which would make some scalars likelier than others.
    if (!random.fill(key.scalar_.span())) return std::unexpected(CryptoError::RandomUnavailable);
    if (scalar_in_range(group.get(), key.scalar_.span())) return key;
  }
  return std::unexpected(CryptoError::RandomUnavailable);
}

std::expected<P256SecretKey, CryptoError> P256SecretKey::from_bytes(std::span<const std::uint8_t> bytes) {
  if (bytes.size() != 32) return std::unexpected(CryptoError::InvalidScalar);
  Group group = new_group();
  if (!group) return std::unexpected(CryptoError::Internal);
  P256SecretKey key;
  std::copy(bytes.begin(), bytes.end(), key.scalar_.data());
  // Checked after the copy into key, so a refused value is wiped when key goes out of scope.
  if (!scalar_in_range(group.get(), key.scalar_.span())) return std::unexpected(CryptoError::InvalidScalar);
  return key;
}

P256PublicKey P256SecretKey::public_key() const {
  P256PublicKey out{};
  Group group = new_group();
  BnCtx ctx(BN_CTX_secure_new());
  Bignum k(BN_secure_new());
  // The return type has no room for an error, so a failure ends the process rather than pass off
  // zeros as a public key.
  if (!group || !ctx || !k) std::abort();
  Point point(EC_POINT_new(group.get()));
  if (!point || BN_bin2bn(scalar_.data(), 32, k.get()) == nullptr) std::abort();
  // Must be set before the multiplication, so that OpenSSL picks constant-time paths for k.
  BN_set_flags(k.get(), BN_FLG_CONSTTIME);
  // The third argument multiplies the generator, and the null pair leaves out the second term. The
  // encoder returns the number of bytes written, so only 65 counts as success.
  if (EC_POINT_mul(group.get(), point.get(), k.get(), nullptr, nullptr, ctx.get()) != 1 ||
      EC_POINT_point2oct(group.get(), point.get(), POINT_CONVERSION_UNCOMPRESSED, out.data(), out.size(),
                         ctx.get()) != out.size()) {
    std::abort();
  }
  return out;
}

bool p256_point_is_valid(std::span<const std::uint8_t> point) noexcept {
  Group group = new_group();
  // An ordinary context is enough, since a public point is no secret.
  BnCtx ctx(BN_CTX_new());
  if (!group || !ctx) return false;
  return decode_point(group.get(), point, ctx.get()) != nullptr;
}

std::expected<SecretArray<32>, CryptoError> p256_ecdh(const P256SecretKey& secret,
                                                      std::span<const std::uint8_t> peer_point) {
  Group group = new_group();
  BnCtx ctx(BN_CTX_secure_new());
  Bignum k(BN_secure_new());
  Bignum x(BN_secure_new());
  if (!group || !ctx || !k || !x) return std::unexpected(CryptoError::Internal);
  // The peer is validated before k is loaded, so an invalid point never meets the secret.
  Point peer = decode_point(group.get(), peer_point, ctx.get());
  if (!peer) return std::unexpected(CryptoError::InvalidPoint);
  Point product(EC_POINT_new(group.get()));
  if (!product || BN_bin2bn(secret.bytes().data(), 32, k.get()) == nullptr) {
    return std::unexpected(CryptoError::Internal);
  }
  BN_set_flags(k.get(), BN_FLG_CONSTTIME);
  // The reverse of public_key: the generator term is null and k multiplies the peer point.
  if (EC_POINT_mul(group.get(), product.get(), nullptr, peer.get(), k.get(), ctx.get()) != 1) {
    return std::unexpected(CryptoError::Internal);
  }
  // P-256 has cofactor 1 and k is below n, so k·peer is never infinity for
  // a valid peer; checked anyway rather than trusted.
  if (EC_POINT_is_at_infinity(group.get(), product.get())) return std::unexpected(CryptoError::InvalidPoint);
  if (EC_POINT_get_affine_coordinates(group.get(), product.get(), x.get(), nullptr, ctx.get()) != 1) {
    return std::unexpected(CryptoError::Internal);
  }
  SecretArray<32> shared;
  // Pads on the left to a fixed width: an X with 31 significant bytes comes out as one zero byte
  // and then those 31. Without padding the secret's length would vary with its value.
  if (BN_bn2binpad(x.get(), shared.data(), 32) != 32) return std::unexpected(CryptoError::Internal);
  return shared;
}

}  // namespace parvello::crypto
