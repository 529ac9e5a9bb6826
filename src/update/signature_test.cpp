/*
 * Runs the signature check against a published test vector and freshly generated keys, comparing
 * the exact error sentences. One table varies the signature under a good key, the next varies the
 * key, and the last test fixes which bytes of an artifact are signed.
 */
#include "src/update/signature.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/crypto/encoding.h"
#include "platform/crypto/hash.h"
#include "platform/crypto/test_signer.h"

namespace parvello {
namespace {

// RFC 8032 section 7.1, test 1: the empty message.
constexpr const char* kRfcKey = "MCowBQYDK2VwAyEA11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=";
constexpr const char* kRfcSignatureHex =
    "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655"
    "141438e7a100b";

std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

std::string rfc_signature() { return crypto::base64_encode(*crypto::hex_decode(kRfcSignatureHex)); }

// Folds the result into one string, "ok" or the error, so that success and failure fit in the same
// table column.
std::string verify(std::string_view message, std::string_view signature, std::string_view key = kRfcKey) {
  auto r = verify_update_signature(bytes(message), signature, key);
  return r ? "ok" : r.error();
}

TEST(UpdateSignature, SignatureTextCases) {
  const std::string sig = rfc_signature();
  // 64 bytes encode to 88 characters, the last two being padding; the case cut to 86 characters
  // below is therefore the same signature without its padding.
  ASSERT_EQ(sig.size(), 88u);
  auto raw = *crypto::hex_decode(kRfcSignatureHex);
  // S + L: still solves the equation, but S is not canonical.
  constexpr std::array<std::uint8_t, 32> kL = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                               0xa2, 0xde, 0xf9, 0xde, 0x14, 0,    0,    0,    0,    0,    0,
                                               0,    0,    0,    0,    0,    0,    0,    0,    0,    0x10};
  // S is the second half of the signature, stored with its lowest byte first, so the addition
  // starts at byte 32 and carries upwards.
  auto s_plus_l = raw;
  unsigned carry = 0;
  for (std::size_t i = 0; i < 32; ++i) {
    const unsigned sum = s_plus_l[32 + i] + kL[i] + carry;
    s_plus_l[32 + i] = static_cast<std::uint8_t>(sum);
    carry = sum >> 8;
  }
  std::string url_safe = sig;
  for (char& c : url_safe) c = c == '+' ? '-' : c == '/' ? '_' : c;
  // Without either character the URL-safe text would equal the original, and its case below would
  // expect an error for a valid signature.
  ASSERT_NE(url_safe, sig);  // this signature's text holds "+" or "/"

  struct Case {
    std::string message;
    std::string signature;
    const char* outcome;
  };
  // White space is accepted around the text but not inside it. The empty text decodes to zero
  // bytes, so it fails on its size and not as base64.
  const Case cases[] = {
      {"", sig, "ok"},
      {"", sig + "\n", "ok"},
      {"", "  " + sig + " \r\n", "ok"},
      {"", sig.substr(0, 40) + "\n" + sig.substr(40), "the signature is not valid base64"},
      {"", sig.substr(0, 86), "the signature is not valid base64"},
      {"", url_safe, "the signature is not valid base64"},
      {"", "", "the signature is not an Ed25519 signature"},
      {"", crypto::base64_encode(std::vector<std::uint8_t>(63, 1)), "the signature is not an Ed25519 signature"},
      {"", crypto::base64_encode(std::vector<std::uint8_t>(65, 1)), "the signature is not an Ed25519 signature"},
      {"", crypto::base64_encode(s_plus_l), "the signature does not verify"},
      {"x", sig, "the signature does not verify"},
      {"\n", sig, "the signature does not verify"},
  };
  for (const auto& c : cases) EXPECT_EQ(verify(c.message, c.signature), c.outcome) << c.signature;
}

// The signature is valid in the whole table, so each outcome is due to the key alone.
TEST(UpdateSignature, KeyCasesComeFirst) {
  const std::string sig = rfc_signature();
  auto spki = *crypto::base64_decode(kRfcKey);
  auto x25519 = spki;
  // Only the last byte of the identifier changes. The length stays 44, so it is the header
  // comparison that has to refuse the key.
  x25519[8] = 0x6e;  // the X25519 identifier 1.3.101.110
  std::vector<std::uint8_t> raw(spki.begin() + 12, spki.end());
  std::vector<std::uint8_t> y2(32, 0);
  // The number 2 in 32 bytes has the right size but gives no point on the curve, which gets past
  // the length test and reaches the point test.
  y2[0] = 2;
  struct Case {
    std::string key;
    const char* outcome;
  };
  const Case cases[] = {
      {crypto::base64_encode(raw), "ok"},
      {std::string(" ") + kRfcKey + "\n", "ok"},
      {crypto::base64_encode(x25519), "the update key is 44 bytes but not an Ed25519 SPKI key"},
      {crypto::base64_encode(std::vector<std::uint8_t>(31, 1)), "the update key is 31 bytes, not 32"},
      {"not base64!", "the update key is not valid base64"},
      {crypto::base64_encode(y2), "the update key is unusable: signature error: Cannot decompress Edwards point"},
  };
  for (const auto& c : cases) EXPECT_EQ(verify("", sig, c.key), c.outcome) << c.key;
  // A broken key wins over a broken signature.
  EXPECT_EQ(verify("", "", crypto::base64_encode(x25519)), "the update key is 44 bytes but not an Ed25519 SPKI key");
}

TEST(UpdateSignature, ArtifactSignatureCoversTheRawDigest) {
  auto key = crypto::testing::Ed25519TestKey::generate();
  auto other = crypto::testing::Ed25519TestKey::generate();
  const auto digest = crypto::sha256(bytes("artifact"));
  const std::string hex = crypto::hex_encode(digest);
  const std::string good = key.sign_base64(digest);
  EXPECT_TRUE(verify_update_signature(digest, good, key.spki_base64()));
  // Signs the 64 hexadecimal characters instead of the 32 digest bytes. The signature is well
  // formed and the key is right, so only the signed message differs.
  EXPECT_EQ(verify_update_signature(digest, key.sign_base64(bytes(hex)), key.spki_base64()).error(),
            "the signature does not verify");
  // The right digest signed by another key is refused with the same sentence.
  EXPECT_EQ(verify_update_signature(digest, other.sign_base64(digest), key.spki_base64()).error(),
            "the signature does not verify");
}

}  // namespace
}  // namespace parvello
