/*
 * Checks the crypto library against published vectors, edge cases and inputs that must be refused.
 * The helpers at the top turn text into bytes and results into hex, so expected values can stand
 * as literals. Key generation is driven by ScriptedRandom where the drawn bytes matter and by the
 * system source where they do not. Refusals are mostly compared by exact error code, so changing
 * which check runs first can break a test even when the input is still refused. Each test builds
 * its own objects; only constants are shared.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/crypto/aead.h"
#include "platform/crypto/ed25519.h"
#include "platform/crypto/encoding.h"
#include "platform/crypto/hash.h"
#include "platform/crypto/p256.h"
#include "platform/crypto/random.h"
#include "platform/crypto/secret.h"

namespace parvello::crypto {
namespace {

// A malformed literal records a failure showing the text, then yields an empty vector, so the test
// goes on instead of throwing.
std::vector<std::uint8_t> hex(std::string_view text) {
  auto bytes = hex_decode(text);
  EXPECT_TRUE(bytes.has_value()) << text;
  return bytes.value_or(std::vector<std::uint8_t>{});
}

// Returns a view, not a copy, so the text must outlive the span. The length comes from the
// string_view, which leaves out a literal's closing null.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Takes anything with data() and size(), so digests, vectors and spans all compare as hex and a
// mismatch prints readably.
template <class Bytes>
std::string hex_of(const Bytes& bytes) {
  return hex_encode(std::span<const std::uint8_t>(bytes.data(), bytes.size()));
}

TEST(Hash, KnownAnswers) {
  EXPECT_EQ(hex_of(sha256(bytes_of("abc"))), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // The empty span checks that zero bytes of input is valid and gives the digest of the empty
  // message.
  EXPECT_EQ(hex_of(sha256({})), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(hex_of(sha512(bytes_of("abc"))),
            "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
            "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f");
}

TEST(Hash, StreamedSha256MatchesTheOneShotDigestForAnySplit) {
  // FIPS 180-2's two-block vector, fed whole and in every split, and a
  // body past one block fed in uneven pieces.
  const std::string_view vector = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  // The bound is inclusive: cuts at 0 and at 56 make one of the two updates empty, which must
  // leave the digest unchanged. The text is 56 bytes, so with the padding byte and 8-byte length
  // it needs 65 bytes and spills into a second block.
  for (std::size_t cut = 0; cut <= vector.size(); ++cut) {
    Sha256Stream stream;
    stream.update(bytes_of(vector.substr(0, cut)));
    stream.update(bytes_of(vector.substr(cut)));
    EXPECT_EQ(hex_of(stream.final()), "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1") << cut;
  }
  std::string body;
  // Only the low 8 bits survive the cast. As 31 is odd, all 256 byte values appear before the
  // pattern repeats, so a lost or swapped piece would show in the digest.
  for (int i = 0; i < 5000; ++i) body += static_cast<char>(i * 31 + 7);
  Sha256Stream stream;
  // The pieces run 1, 4, 13, 40, 121, 107, 65 and so on, never above 257, so they straddle the
  // 64-byte blocks at shifting offsets. The offset advances by the old piece before the new one is
  // worked out, and substr shortens the last.
  for (std::size_t at = 0, piece = 1; at < body.size(); at += piece, piece = piece * 3 % 257 + 1) {
    stream.update(bytes_of(std::string_view(body).substr(at, piece)));
  }
  EXPECT_EQ(stream.final(), sha256(bytes_of(body)));
  // Moving a stream must carry its state along: the target, never updated, still finishes with the
  // empty-message digest.
  Sha256Stream empty;
  Sha256Stream moved = std::move(empty);
  EXPECT_EQ(hex_of(moved.final()), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

// HKDF numbers its output blocks with one byte, so SHA-256 can give at most 255 * 32 = 8160 bytes.
// The test probes both sides of that limit, and zero.
TEST(Hash, HkdfRejectsLengthsOutsideOneTo8160) {
  auto ikm = hex("0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b");
  EXPECT_EQ(hkdf_sha256(ikm, {}, {}, 0).error(), CryptoError::InvalidLength);
  EXPECT_EQ(hkdf_sha256(ikm, {}, {}, 8161).error(), CryptoError::InvalidLength);
  EXPECT_EQ(hkdf_sha256(ikm, {}, {}, 8160)->size(), 8160u);
}

TEST(Encoding, Base64Table) {
  struct Case {
    std::string_view text;
    std::optional<std::string_view> bytes;  // none: must be refused
  };
  // Rows with bytes are checked in both directions; the others must fail to decode. In "Zh==", Z
  // is 25 and h is 33, or 011001 100001: the first 8 bits give "f" and the last four are 0001.
  // Accepting it would give one value two spellings.
  const Case cases[] = {
      {"", ""},
      {"Zg==", "f"},
      {"Zm8=", "fo"},
      {"Zm9v", "foo"},
      {"Zm9vYmFy", "foobar"},
      {"+/+/", "\xfb\xff\xbf"},
      {"Zg", std::nullopt},          // padding missing
      {"Zg=", std::nullopt},         // padding short
      {"Zg===", std::nullopt},       // padding too long
      {"Zh==", std::nullopt},        // leftover bits not zero
      {"Zm9=", std::nullopt},        // leftover bits not zero
      {"Zm 9v", std::nullopt},       // inner space
      {"Zm9v\n", std::nullopt},      // trailing line break
      {" Zm9v", std::nullopt},       // leading space
      {"-_-_", std::nullopt},        // URL-safe alphabet
      {"Z", std::nullopt},           // one stray character
      {"====", std::nullopt},
      {"Zg==Zg==", std::nullopt},    // padding inside the text
      {"\xed/\xed" "2", std::nullopt},  // bytes beyond ASCII
      {"Zm9v\xc3\xa9", std::nullopt},
  };
  for (const auto& c : cases) {
    auto decoded = base64_decode(c.text);
    // Stops the test on a mismatch, because decoded is dereferenced below whenever the row expects
    // bytes.
    ASSERT_EQ(decoded.has_value(), c.bytes.has_value()) << "'" << c.text << "'";
    if (c.bytes) {
      EXPECT_EQ(std::string(decoded->begin(), decoded->end()), *c.bytes) << c.text;
      EXPECT_EQ(base64_encode(bytes_of(*c.bytes)), c.text);
    }
  }
}

TEST(Encoding, Base64UrlIsUnpaddedAndStrict) {
  // Four bytes are 32 bits, so six characters carry 36 and the last four must be zero: w is 48, or
  // 110000. The x used below is 49, or 110001, and is refused.
  EXPECT_EQ(base64url_encode(bytes_of("\xfb\xff\xbf\xfb")), "-_-_-w");
  EXPECT_EQ(base64url_decode("-_-_-w").value(), std::vector<std::uint8_t>({0xfb, 0xff, 0xbf, 0xfb}));
  EXPECT_FALSE(base64url_decode("-_-_-w=="));  // padding
  EXPECT_FALSE(base64url_decode("+/+/"));      // standard alphabet
  EXPECT_FALSE(base64url_decode("-_-_-x"));    // leftover bits
  // A fifth character holds only 6 bits, too few for a byte.
  EXPECT_FALSE(base64url_decode("-_-_-"));     // one stray character
  // The literal is split because "\xed2" would read the 2 as part of the hex escape.
  EXPECT_FALSE(base64url_decode("\xed-\xed" "2"));  // bytes beyond ASCII
  // The PKCE verifier of 32 bytes is always 43 characters.
  std::vector<std::uint8_t> bytes(32, 0xa5);
  // 256 bits at 6 per character is 42.67, rounded up to 43 with no padding.
  EXPECT_EQ(base64url_encode(bytes).size(), 43u);
}

TEST(Encoding, Hex) {
  EXPECT_EQ(hex_encode(std::vector<std::uint8_t>{0x00, 0xab, 0xff}), "00abff");
  // Decoding takes both letter cases, while encoding writes lower case.
  EXPECT_EQ(hex_decode("DEADbeef").value(), std::vector<std::uint8_t>({0xde, 0xad, 0xbe, 0xef}));
  EXPECT_FALSE(hex_decode("abc"));
  EXPECT_FALSE(hex_decode("zz"));
  // Empty text is a valid encoding of no bytes, not an error.
  EXPECT_TRUE(hex_decode("")->empty());
}

TEST(Random, SystemSourceFillsBuffers) {
  std::vector<std::uint8_t> a(64), b(64);
  ASSERT_TRUE(system_random().fill(a));
  ASSERT_TRUE(system_random().fill(b));
  // Both buffers start as zeros, so a fill that reported success without writing would leave them
  // equal. Two real 64-byte draws match with a chance of 2^-512.
  EXPECT_NE(a, b);
  EXPECT_TRUE(system_random().fill({}));
}

// One pushed run of four bytes serves two fills of two, so the script is read as a stream and not
// one entry per call.
TEST(Random, ScriptedSourceFailsWhereToldAndWhenDry) {
  ScriptedRandom random;
  random.push_bytes(std::vector<std::uint8_t>{1, 2, 3, 4});
  random.push_failure();
  std::array<std::uint8_t, 2> out{};
  ASSERT_TRUE(random.fill(out));
  EXPECT_EQ(out, (std::array<std::uint8_t, 2>{1, 2}));
  ASSERT_TRUE(random.fill(out));
  EXPECT_EQ(out, (std::array<std::uint8_t, 2>{3, 4}));
  EXPECT_EQ(random.fill(out).error(), CryptoError::RandomUnavailable);
  // A failed fill must clear the buffer: the 3 and 4 from the previous call may not remain to be
  // taken for fresh random bytes.
  EXPECT_EQ(out, (std::array<std::uint8_t, 2>{0, 0}));
  // The scripted failure is used up by now; this one comes from having nothing left to give.
  EXPECT_EQ(random.fill(out).error(), CryptoError::RandomUnavailable);
  EXPECT_EQ(describe(CryptoError::RandomUnavailable), "the system random source is unavailable");
}

TEST(Secret, WipeAndConstantTimeCompare) {
  std::vector<std::uint8_t> key(32, 0x5a);
  secure_wipe(key);
  EXPECT_TRUE(std::all_of(key.begin(), key.end(), [](std::uint8_t b) { return b == 0; }));
  // c differs from a only in its last byte, so a comparison that skipped the end would pass it.
  // The shorter vector below is a prefix of a and must still be unequal.
  std::vector<std::uint8_t> a{1, 2, 3}, b{1, 2, 3}, c{1, 2, 4};
  EXPECT_TRUE(constant_time_equal(a, b));
  EXPECT_FALSE(constant_time_equal(a, c));
  EXPECT_FALSE(constant_time_equal(a, std::vector<std::uint8_t>{1, 2}));
}

// The group order n, big-endian. Valid secret scalars run from 1 to n - 1.
constexpr std::string_view kP256Order = "ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551";
// The base point G uncompressed: the prefix 04, then x and y of 32 bytes each, 65 bytes in all. It
// is also the public key of the scalar 1.
constexpr std::string_view kP256Generator =
    "046b17d1f2e12c4247f8bce6e563a440f277037d812deb33a0f4a13945d898c296"
    "4fe342e2fe1a7f9b8ee7eb4a7c0f9e162bce33576b315ececbb6406837bf51f5";

// The script offers three scalars outside 1 to n - 1 and then the value 1. Four calls show that
// each candidate costs one fill and that bad ones are redrawn, not reduced modulo n, which would
// turn ff...ff into a usable but biased key.
TEST(P256, GenerationRedrawsUntilTheScalarIsInRange) {
  ScriptedRandom random;
  random.push_bytes(hex(kP256Order));                       // k = n
  random.push_bytes(std::vector<std::uint8_t>(32, 0x00));   // k = 0
  random.push_bytes(std::vector<std::uint8_t>(32, 0xff));   // k > n
  auto one = hex("0000000000000000000000000000000000000000000000000000000000000001");
  random.push_bytes(one);
  auto key = P256SecretKey::generate(random);
  ASSERT_TRUE(key);
  EXPECT_EQ(random.calls(), 4u);
  EXPECT_EQ(hex_of(key->bytes()), hex_of(one));
  EXPECT_EQ(hex_of(key->public_key()), kP256Generator);
}

TEST(P256, GenerationFailsWithTheRandomSource) {
  ScriptedRandom random;
  random.push_failure();
  EXPECT_EQ(P256SecretKey::generate(random).error(), CryptoError::RandomUnavailable);
  // A source stuck on an out-of-range value is broken, not unlucky.
  ScriptedRandom stuck;
  // 32 bytes of ff is above n, so none of the hundred candidates can become a key and generation
  // must end in an error.
  for (int i = 0; i < 100; ++i) stuck.push_bytes(std::vector<std::uint8_t>(32, 0xff));
  EXPECT_EQ(P256SecretKey::generate(stuck).error(), CryptoError::RandomUnavailable);
}

TEST(P256, ScalarRange) {
  auto n = hex(kP256Order);
  auto n_minus_1 = n;
  // The last byte goes from 51 to 50 with no borrow, giving the largest valid scalar.
  n_minus_1.back() -= 1;
  EXPECT_EQ(P256SecretKey::from_bytes(n).error(), CryptoError::InvalidScalar);
  EXPECT_TRUE(P256SecretKey::from_bytes(n_minus_1));
  EXPECT_EQ(P256SecretKey::from_bytes(std::vector<std::uint8_t>(32, 0)).error(), CryptoError::InvalidScalar);
  // A wrong length is reported here as InvalidScalar, not as InvalidLength.
  EXPECT_EQ(P256SecretKey::from_bytes(std::vector<std::uint8_t>(31, 1)).error(), CryptoError::InvalidScalar);
}

// Each side multiplies its own scalar by the other's point, and a(bG) equals b(aG). The keys are
// random, so this proves agreement, not a fixed value.
TEST(P256, EcdhAgreesBetweenTwoKeys) {
  auto a = P256SecretKey::generate(system_random());
  auto b = P256SecretKey::generate(system_random());
  ASSERT_TRUE(a && b);
  auto ab = p256_ecdh(*a, b->public_key());
  auto ba = p256_ecdh(*b, a->public_key());
  ASSERT_TRUE(ab && ba);
  EXPECT_EQ(hex_of(ab->span()), hex_of(ba->span()));
}

TEST(P256, PointValidation) {
  auto g = hex(kP256Generator);
  EXPECT_TRUE(p256_point_is_valid(g));
  auto off_curve = g;
  // For a given x only y and p - y lie on the curve; this change makes y one smaller, which is
  // neither.
  off_curve.back() ^= 1;
  // This is a proper 33-byte encoding of G itself, 03 marking an odd y. It is refused because only
  // the uncompressed form is accepted.
  auto compressed = hex("036b17d1f2e12c4247f8bce6e563a440f277037d812deb33a0f4a13945d898c296");
  auto wrong_prefix = g;
  wrong_prefix[0] = 0x02;
  // x replaced by p: out of range even though it reduces to a valid value.
  auto x_is_p = g;
  auto p = hex("ffffffff00000001000000000000000000000000ffffffffffffffffffffffff");
  // The x coordinate starts at index 1, after the prefix byte.
  std::copy(p.begin(), p.end(), x_is_p.begin() + 1);
  const std::vector<std::uint8_t> invalid[] = {
      off_curve, compressed, wrong_prefix, x_is_p, {}, std::vector<std::uint8_t>(65, 0),
      std::vector<std::uint8_t>(g.begin(), g.end() - 1)};
  auto key = P256SecretKey::generate(system_random());
  ASSERT_TRUE(key);
  for (const auto& point : invalid) {
    EXPECT_FALSE(p256_point_is_valid(point)) << hex_encode(point);
    // ECDH must refuse bad points by itself, whether or not the caller ran the validity check
    // first.
    EXPECT_EQ(p256_ecdh(*key, point).error(), CryptoError::InvalidPoint) << hex_encode(point);
  }
}

// RFC 8439 section 2.8.2 and the extended-nonce draft's A.3.1 share their
// key, associated data and plaintext.
constexpr std::string_view kAeadKey = "808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f";
constexpr std::string_view kAeadAd = "50515253c0c1c2c3c4c5c6c7";
// 114 bytes, so it ends part way through the second 64-byte ChaCha20 block.
constexpr std::string_view kAeadPlain =
    "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the future, sunscreen would "
    "be it.";

TEST(Aead, KnownAnswers) {
  struct Case {
    // Taking the types from the declarations keeps the table in step with the header, and lets
    // both ciphers share one loop because their signatures are the same.
    decltype(&chacha20poly1305_seal) seal;
    decltype(&chacha20poly1305_open) open;
    std::string_view nonce;
    std::string_view sealed;
  };
  // In each sealed value the last literal is the 16-byte tag and the lines before it are the
  // ciphertext, matching the order in which sealing lays them out.
  const Case cases[] = {
      {chacha20poly1305_seal, chacha20poly1305_open, "070000004041424344454647",
       "d31a8d34648e60db7b86afbc53ef7ec2a4aded51296e08fea9e2b5a736ee62d63dbea45e8ca9671282fafb69da92728b1a71de0a9e06"
       "0b2905d6a5b67ecd3b3692ddbd7f2d778b8c9803aee328091b58fab324e4fad675945585808b4831d7bc3ff4def08e4b7a9de576d265"
       "86cec64b6116"
       "1ae10b594f09e26a7e902ecbd0600691"},
      {xchacha20poly1305_seal, xchacha20poly1305_open, "404142434445464748494a4b4c4d4e4f5051525354555657",
       "bd6d179d3e83d43b9576579493c0e939572a1700252bfaccbed2902c21396cbb731c7f1b0b4aa6440bf3a82f4eda7e39ae64c6708c54"
       "c216cb96b72e1213b4522f8c9ba40db5d945b11b69b982c1bb9e3f3fac2bc369488f76b2383565d3fff921f9664c97637da9768812f6"
       "15c68b13b52e"
       "c0875924c1c7987947deafd8780acf49"},
  };
  auto key = hex(kAeadKey);
  for (const auto& c : cases) {
    auto sealed = c.seal(key, hex(c.nonce), bytes_of(kAeadPlain), hex(kAeadAd));
    ASSERT_TRUE(sealed) << c.nonce;
    EXPECT_EQ(hex_encode(*sealed), c.sealed);
    auto opened = c.open(key, hex(c.nonce), *sealed, hex(kAeadAd));
    ASSERT_TRUE(opened) << c.nonce;
    EXPECT_EQ(std::string(opened->begin(), opened->end()), kAeadPlain);
  }
}

TEST(Aead, TamperingAndWrongSizesAreRefused) {
  auto key = hex(kAeadKey);
  std::vector<std::uint8_t> nonce24(24, 7), nonce12(12, 7);
  auto ad = bytes_of("murzen:item:1:1");
  auto sealed = xchacha20poly1305_seal(key, nonce24, bytes_of("secret"), ad);
  ASSERT_TRUE(sealed);
  // 6 bytes of text and 16 of tag make 22.
  EXPECT_EQ(sealed->size(), 6u + kAeadTagSize);

  // One copy has a changed ciphertext byte, the other a changed tag byte. Both must give the same
  // error, as must associated data that differs in one character.
  auto flipped = *sealed;
  flipped[0] ^= 1;
  auto bad_tag = *sealed;
  bad_tag.back() ^= 0x80;
  EXPECT_EQ(xchacha20poly1305_open(key, nonce24, flipped, ad).error(), CryptoError::AuthenticationFailed);
  EXPECT_EQ(xchacha20poly1305_open(key, nonce24, bad_tag, ad).error(), CryptoError::AuthenticationFailed);
  EXPECT_EQ(xchacha20poly1305_open(key, nonce24, *sealed, bytes_of("murzen:item:2:1")).error(),
            CryptoError::AuthenticationFailed);
  // 15 bytes cannot hold a tag. It counts as failed authentication, not as InvalidLength, which is
  // kept for keys and nonces.
  EXPECT_EQ(xchacha20poly1305_open(key, nonce24, std::span(*sealed).first(15), ad).error(),
            CryptoError::AuthenticationFailed);
  // The extended form does not open as the short one.
  EXPECT_FALSE(chacha20poly1305_open(key, nonce12, *sealed, ad));

  // Each cipher is given the other's nonce size, then a key one byte short.
  EXPECT_EQ(xchacha20poly1305_seal(key, nonce12, {}, {}).error(), CryptoError::InvalidLength);
  EXPECT_EQ(chacha20poly1305_seal(key, nonce24, {}, {}).error(), CryptoError::InvalidLength);
  EXPECT_EQ(xchacha20poly1305_seal(std::span(key).first(31), nonce24, {}, {}).error(), CryptoError::InvalidLength);

  // An empty plaintext seals to the tag alone and opens to nothing.
  auto empty = chacha20poly1305_seal(key, nonce12, {}, {});
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->size(), kAeadTagSize);
  EXPECT_TRUE(chacha20poly1305_open(key, nonce12, *empty, {})->empty());
}

TEST(Aead, HChaCha20KnownAnswer) {
  auto key = hex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
  auto nonce = hex("000000090000004a0000000031415927");
  // Fixed-size spans built from a pointer and a count are not checked against the vector, so the
  // literals above must decode to 32 and 16 bytes.
  auto subkey = hchacha20(std::span<const std::uint8_t, 32>(key.data(), 32),
                          std::span<const std::uint8_t, 16>(nonce.data(), 16));
  EXPECT_EQ(hex_of(subkey.span()), "82413b4227b27bfed30e42508a877d73a0f9e4d58a74a853c12ec41326d3ecdc");
}

// RFC 8032 section 7.1, test 1.
constexpr std::string_view kEdKey = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";
// 64 bytes: the encoded point R, then the scalar S, little-endian.
constexpr std::string_view kEdSig =
    "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bb"
    "e24655141438e7a100b";

TEST(Ed25519, Rfc8032Vector) {
  // This vector signs the empty message, so {} is the real input; a single added byte must break
  // it.
  EXPECT_TRUE(ed25519_verify(hex(kEdKey), {}, hex(kEdSig)));
  EXPECT_EQ(ed25519_verify(hex(kEdKey), bytes_of("x"), hex(kEdSig)).error(), CryptoError::BadSignature);
}

TEST(Ed25519, SPlusLIsRefused) {
  // S + L satisfies the equation all the same; only the range check stops it.
  auto sig = hex(kEdSig);
  const std::uint8_t order[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                  0xa2, 0xde, 0xf9, 0xde, 0x14, 0,    0,    0,    0,    0,    0,
                                  0,    0,    0,    0,    0,    0,    0,    0,    0,    0x10};
  unsigned carry = 0;
  // Adds L to S byte by byte from the low end. The first step is 5f + ed = 14c, which stores 4c
  // and carries 1; a sum is at most 511, so the carry never exceeds 1.
  for (int i = 0; i < 32; ++i) {
    unsigned sum = sig[32 + i] + order[i] + carry;
    sig[32 + i] = static_cast<std::uint8_t>(sum);
    carry = sum >> 8;
  }
  // S is below L and 2L is below 2^254, so the sum fits in 32 bytes. A carry left over would mean
  // the altered signature no longer held S + L.
  ASSERT_EQ(carry, 0u);
  EXPECT_EQ(ed25519_verify(hex(kEdKey), {}, sig).error(), CryptoError::BadSignature);
}

TEST(Ed25519, KeyAndSignatureShapes) {
  // y = 2 has no x on the curve.
  auto off_curve = hex("0200000000000000000000000000000000000000000000000000000000000000");
  EXPECT_FALSE(ed25519_point_decompresses(off_curve));
  // The signature is well formed, so the error must come from the key and not be reported as
  // BadSignature.
  EXPECT_EQ(ed25519_verify(off_curve, {}, hex(kEdSig)).error(), CryptoError::CannotDecompressPoint);
  // Pins the exact text, so rewording the message breaks this test.
  EXPECT_EQ(describe(CryptoError::CannotDecompressPoint), "signature error: Cannot decompress Edwards point");
  // The neutral element is of small order but still a point.
  auto identity = hex("0100000000000000000000000000000000000000000000000000000000000000");
  EXPECT_TRUE(ed25519_point_decompresses(identity));
  EXPECT_EQ(ed25519_verify(identity, {}, hex(kEdSig)).error(), CryptoError::BadSignature);

  auto sig = hex(kEdSig);
  auto key = hex(kEdKey);
  // Key and signature are each tried one byte short, and the signature also one byte too long.
  EXPECT_EQ(ed25519_verify(std::span(key).first(31), {}, sig).error(), CryptoError::InvalidLength);
  EXPECT_EQ(ed25519_verify(hex(kEdKey), {}, std::span(sig).first(63)).error(), CryptoError::InvalidLength);
  sig.push_back(0);
  EXPECT_EQ(ed25519_verify(hex(kEdKey), {}, sig).error(), CryptoError::InvalidLength);
  // The key is looked at before the signature.
  EXPECT_EQ(ed25519_verify(off_curve, {}, {}).error(), CryptoError::CannotDecompressPoint);
}

}  // namespace
}  // namespace parvello::crypto
