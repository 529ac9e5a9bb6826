/*
 * Checks sealing, unwrapping and UUID text against a known cipher vector, values built by the
 * testing helpers, and deliberately damaged copies. Many cases compare the exact error, because
 * the order of checks in the code under test decides which error a caller sees. ScriptedRandom
 * supplies the random failures and ManualClock the fixed time for the UUID fallback. The tests
 * share no keys or vault state, so none depends on another having run.
 */
#include "src/murzen/commands/vault_crypto.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/crypto/encoding.h"
#include "platform/crypto/hash.h"
#include "src/murzen/testing/other_client.h"

namespace parvello::murzen {
namespace {

std::vector<std::uint8_t> hex(std::string_view text) { return *crypto::hex_decode(text); }

TEST(OpenSealed, IetfXChaChaVector) {
  const auto key = hex("808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f");
  const auto ad = hex("50515253c0c1c2c3c4c5c6c7");
  const auto sealed = hex(
      "404142434445464748494a4b4c4d4e4f5051525354555657"
      "bd6d179d3e83d43b9576579493c0e939572a1700252bfaccbed2902c21396cbb731c7f1b0b4aa6440bf3a82f4eda7e39ae64c6708c54"
      "c216cb96b72e1213b4522f8c9ba40db5d945b11b69b982c1bb9e3f3fac2bc369488f76b2383565d3fff921f9664c97637da9768812f6"
      "15c68b13b52e"
      "c0875924c1c7987947deafd8780acf49");
  auto plain = open_sealed(key, sealed, ad);
  ASSERT_TRUE(plain);
  const std::string text(plain->begin(), plain->end());
  EXPECT_EQ(text,
            "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the future, sunscreen "
            "would be it.");
  auto damaged = sealed;
  // Byte 30 lies past the 24-byte nonce, in the ciphertext. The flipped bit fails the long form's
  // tag, and the 12-byte attempt that follows fails as well.
  damaged[30] ^= 1;
  EXPECT_EQ(open_sealed(key, damaged, ad).error(), VaultError::undecryptable());
}

TEST(OpenSealed, LengthsFormsAndBinding) {
  const VaultKey key = testing::random_key();
  const std::vector<std::uint8_t> one = {0x42};
  auto sealed = testing::seal(key.span(), one, "murzen:item:a:1");
  // 24 nonce bytes, 1 of text and a 16-byte tag: the smallest value the length check lets through.
  ASSERT_EQ(sealed.size(), 41u);
  EXPECT_EQ(*open_sealed(key.span(), sealed, as_bytes("murzen:item:a:1")), crypto::SecretBytes(one.begin(), one.end()));
  const std::vector<std::uint8_t> forty(40, 0);
  EXPECT_EQ(open_sealed(key.span(), forty, {}).error(), VaultError::malformed("a wrapped value was too short"));
  // One changed character in the item id, or in the schema version on the next line, is enough to
  // stop the value opening.
  EXPECT_EQ(open_sealed(key.span(), sealed, as_bytes("murzen:item:b:1")).error(), VaultError::undecryptable());
  EXPECT_EQ(open_sealed(key.span(), sealed, as_bytes("murzen:item:a:2")).error(), VaultError::undecryptable());
  const std::vector<std::uint8_t> payload(20, 7);
  auto short_form = testing::seal(key.span(), payload, "ad", true);
  // 12 + 20 + 16 bytes, enough to pass the 41-byte limit, so the value reaches the second attempt
  // in open_sealed.
  ASSERT_EQ(short_form.size(), 48u);
  EXPECT_EQ(open_sealed(key.span(), short_form, as_bytes("ad"))->size(), 20u);
}

TEST(SealXChaCha, FreshNonceEachTimeAndRandomFailure) {
  const VaultKey key = testing::random_key();
  const std::vector<std::uint8_t> plain(10, 1);
  auto a = seal_xchacha(key.span(), plain, as_bytes("x"), crypto::system_random());
  auto b = seal_xchacha(key.span(), plain, as_bytes("x"), crypto::system_random());
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->size(), 50u);
  EXPECT_NE(*a, *b);
  EXPECT_TRUE(open_sealed(key.span(), *b, as_bytes("x")));
  crypto::ScriptedRandom broken;
  // The nonce is the one random draw in seal_xchacha, so a single queued failure is enough to hit
  // it.
  broken.push_failure();
  EXPECT_EQ(seal_xchacha(key.span(), plain, as_bytes("x"), broken).error(), VaultError::random_unavailable());
}

TEST(SealNewItem, LockedVaultFailsAndUnlockedSealsBoth) {
  VaultState state;
  const std::vector<std::uint8_t> payload = {'{', '}'};
  EXPECT_EQ(seal_new_item(state, "i", payload, crypto::system_random()).error(),
            VaultError::malformed("the vault is locked"));
  const VaultKey vault_key = testing::random_key();
  // seal_new_item reads nothing but vault_key from the unlocked vault, so the other members can
  // stay at their defaults.
  state.with_lock([&](VaultData& d) {
    d.unlocked_vault.emplace();
    d.unlocked_vault->vault_key = vault_key;
  });
  auto sealed = seal_new_item(state, "i", payload, crypto::system_random());
  ASSERT_TRUE(sealed);
  // Follows the hierarchy back down: the vault key opens the item key, and that key opens the
  // payload. Checking one layer alone would miss a payload sealed under a different key from the
  // one wrapped.
  auto item_key = open_sealed(vault_key.span(), sealed->wrapped_item_key, as_bytes("murzen:itemkey:i"));
  ASSERT_TRUE(item_key);
  ASSERT_EQ(item_key->size(), 32u);
  EXPECT_EQ(open_sealed(*item_key, sealed->sealed_payload, as_bytes("murzen:item:i:1"))->size(), 2u);
}

TEST(UnwrapDeviceAccessKey, Table) {
  auto device = *crypto::P256SecretKey::generate(crypto::system_random());
  const VaultKey access_key = testing::random_key();
  const std::string ad = "murzen:device-ak:v1:dev";
  auto good = testing::wrap_access_key(access_key, device.public_key(), "dev");
  auto opened = unwrap_device_access_key(good, device, as_bytes(ad));
  ASSERT_TRUE(opened);
  EXPECT_TRUE(std::equal(opened->span().begin(), opened->span().end(), access_key.span().begin()));
  EXPECT_EQ(unwrap_device_access_key(good, device, as_bytes("murzen:device-ak:v1:other")).error(),
            VaultError::undecryptable());

  auto with = [&](std::size_t size, std::uint8_t scheme) {
    std::vector<std::uint8_t> v = good;
    v.resize(size, 0);
    v[0] = scheme;
    return v;
  };
  const std::string too_short = "the vault returned a malformed value: a wrapped device key was too short";
  // At 106 bytes both schemes give the length error; with one byte more, the scheme decides.
  EXPECT_EQ(unwrap_device_access_key(with(106, 2), device, {}).error().display(), too_short);
  EXPECT_EQ(unwrap_device_access_key(with(106, 1), device, {}).error().display(), too_short);
  EXPECT_EQ(unwrap_device_access_key(with(107, 1), device, {}).error(),
            VaultError::unsupported_key_type(
                "this device was enrolled with the X25519 scheme, which this client cannot unwrap"));
  for (std::uint8_t scheme : {0, 3}) {
    EXPECT_EQ(unwrap_device_access_key(with(107, scheme), device, {}).error(),
              VaultError::unsupported_key_type("unknown device key scheme"));
  }
  // 107 bytes of scheme 2 pass the length check and fail later.
  EXPECT_EQ(unwrap_device_access_key(with(107, 2), device, as_bytes(ad)).error(), VaultError::undecryptable());
  const VaultError bad_point = VaultError::malformed("the wrapped key's ephemeral point is invalid");
  auto compressed = good;
  // 0x02 announces a compressed point, which would take 33 bytes; the value is refused before any
  // key agreement.
  compressed[1] = 0x02;
  EXPECT_EQ(unwrap_device_access_key(compressed, device, as_bytes(ad)).error(), bad_point);
  auto off_curve = good;
  // Index 65 is the last byte of Y. X is unchanged, so the altered Y no longer satisfies the curve
  // equation, although the prefix is right.
  off_curve[65] ^= 1;
  EXPECT_EQ(unwrap_device_access_key(off_curve, device, as_bytes(ad)).error(), bad_point);
  // A sealed part that opens to 31 bytes.
  auto ephemeral = std::vector<std::uint8_t>(good.begin() + 1, good.begin() + 66);
  auto shared = *crypto::p256_ecdh(device, ephemeral);
  // Repeats the derivation in unwrap_device_access_key, with the same salt and info, so the test
  // can seal its own content under the right key. If the derivation changes there, it must change
  // here too.
  auto wrapping = *crypto::hkdf_sha256(shared.span(), ephemeral, as_bytes(kDeviceAccessKeyInfo), 32);
  const std::vector<std::uint8_t> short_key(31, 9);
  auto sealed31 = testing::seal(wrapping, short_key, ad);
  std::vector<std::uint8_t> wrong_length(66 + sealed31.size());
  // The scheme byte and point stay, since the point feeds both the shared secret and the salt. The
  // seal then opens, and its 31-byte content is what gets refused.
  std::copy_n(good.begin(), 66, wrong_length.begin());
  std::copy(sealed31.begin(), sealed31.end(), wrong_length.begin() + 66);
  EXPECT_EQ(unwrap_device_access_key(wrong_length, device, as_bytes(ad)).error(),
            VaultError::malformed("a key was not 32 bytes"));
}

TEST(NewUuidV4, FormatAndClockFallback) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string id = new_uuid_v4(crypto::system_random());
    ASSERT_EQ(id.size(), 36u);
    // Eight digits, a dash, four digits and a dash put the version digit at index 14; the variant
    // digit follows at 19.
    EXPECT_EQ(id[14], '4');
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos);
    for (char c : id) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == '-') << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 200u);
  auto manual = std::make_shared<clock::ManualClock>(1000);  // 1 s after 1970: 10^9 ns
  clock::ScopedClock scope(manual);
  crypto::ScriptedRandom broken;
  broken.push_failure();
  // 10^9 is 0x3b9aca00, written low byte first as 00 ca 9a 3b. The other bytes are zero apart from
  // the version's 40 and the variant's 80.
  EXPECT_EQ(new_uuid_v4(broken), "00ca9a3b-0000-4000-8000-000000000000");
}

}  // namespace
}  // namespace parvello::murzen
