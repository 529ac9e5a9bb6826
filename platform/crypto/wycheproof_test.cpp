// Every vector of the Wycheproof files: a `valid` case must pass and an
// `invalid` one must fail. The one `acceptable` kind among them, a
// compressed P-256 point, is refused: peers send SEC1 uncompressed points
// only.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/crypto/aead.h"
#include "platform/crypto/ed25519.h"
#include "platform/crypto/encoding.h"
#include "platform/crypto/hash.h"
#include "platform/crypto/p256.h"
#include "platform/json/json.h"

namespace parvello::crypto {
namespace {

// A file that cannot be opened reads as empty text, which is not valid JSON. The failure is
// recorded without ending the test, and the caller goes on with a default value.
json::Value load(const std::string& name) {
  std::ifstream in(std::string(PARVELLO_TESTDATA_DIR) + "/crypto/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  auto value = json::parse(text.str());
  EXPECT_TRUE(value) << name << ": " << (value ? "" : value.error().to_string());
  return value.value_or(json::Value());
}

// A member that holds no string reads as empty text and reports nothing here.
std::string text_of(const json::Value& value, std::string_view key) {
  const std::string* text = value[key].as_string();
  return text != nullptr ? *text : std::string();
}

// Bad hex marks the running test as failed and names the key, but the caller still gets an empty
// vector and carries on.
std::vector<std::uint8_t> bytes_of(const json::Value& value, std::string_view key) {
  auto bytes = hex_decode(text_of(value, key));
  EXPECT_TRUE(bytes) << key;
  return bytes.value_or(std::vector<std::uint8_t>{});
}

// Copies a result into a vector, so that the different byte containers the crypto functions return
// can be compared with what bytes_of gives.
template <class Bytes>
std::vector<std::uint8_t> plain(const Bytes& bytes) {
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// Runs `passes` on every test of the file and checks it against the
// expected result; `should_pass` decides what an `acceptable` case must do.
// Returns the number of vectors checked.
std::size_t check_file(const std::string& name,
                       const std::function<bool(const json::Value& group, const json::Value& test)>& passes,
                       const std::function<bool(const json::Value& test)>& acceptable_passes = nullptr) {
  json::Value file = load(name);
  std::size_t checked = 0;
  // Disagreements are gathered and reported together at the end, so one run shows the whole list
  // instead of stopping at the first.
  std::vector<std::string> wrong;
  const json::Array* groups = file["testGroups"].as_array();
  if (groups == nullptr) {
    ADD_FAILURE() << name << " has no test groups";
    return 0;
  }
  for (const json::Value& group : *groups) {
    const json::Array* tests = group["tests"].as_array();
    if (tests == nullptr) continue;
    for (const json::Value& test : *tests) {
      std::string result = text_of(test, "result");
      // An `acceptable` case without a callback is expected to fail, like an `invalid` one. An
      // unknown result string also ends up as false here and is reported separately just below.
      bool expected = result == "valid" || (result == "acceptable" && acceptable_passes && acceptable_passes(test));
      if (result != "valid" && result != "invalid" && result != "acceptable") {
        ADD_FAILURE() << name << ": unknown result " << result;
      }
      // The comparison works both ways: a refused `valid` vector and an accepted `invalid` one are
      // both recorded.
      if (passes(group, test) != expected) {
        wrong.push_back(std::to_string(test["tcId"].as_u64().value_or(0)) + " (" + result + ", " +
                        text_of(test, "comment") + ")");
      }
      ++checked;
    }
  }
  // Groups without a test list are skipped above, so the total is held against the file's own
  // count to reveal vectors that were never run.
  EXPECT_EQ(checked, file["numberOfTests"].as_u64().value_or(0)) << name;
  std::string list;
  for (const auto& w : wrong) list += "\n  tcId " + w;
  EXPECT_TRUE(wrong.empty()) << name << ": " << wrong.size() << " vectors disagree:" << list;
  return checked;
}

// The returned count is pinned to a literal here and in the other check_file tests. A data file
// that shrinks or grows therefore fails the test even when its own numberOfTests agrees with its
// contents.
TEST(Wycheproof, HkdfSha256) {
  EXPECT_EQ(check_file("hkdf_sha256_test.json", [](const json::Value&, const json::Value& test) {
              auto okm = hkdf_sha256(bytes_of(test, "ikm"), bytes_of(test, "salt"), bytes_of(test, "info"),
                                     test["size"].as_u64().value_or(0));
              // A refused derivation counts as not passing, which is the outcome an `invalid`
              // vector needs.
              return okm && plain(*okm) == bytes_of(test, "okm");
            }),
            86u);
}

using Seal = decltype(&xchacha20poly1305_seal);
using Open = decltype(&xchacha20poly1305_open);

// Takes the two functions as pointers so that both cipher variants share one check; this compiles
// only while their signatures match those of the XChaCha20 pair.
bool aead_passes(Seal seal, Open open, const json::Value& test) {
  auto key = bytes_of(test, "key");
  auto iv = bytes_of(test, "iv");
  auto aad = bytes_of(test, "aad");
  auto msg = bytes_of(test, "msg");
  auto sealed = bytes_of(test, "ct");
  auto tag = bytes_of(test, "tag");
  // The file lists ciphertext and tag apart, while the functions under test use one buffer with
  // the tag at the end.
  sealed.insert(sealed.end(), tag.begin(), tag.end());
  auto opened = open(key, iv, sealed, aad);
  if (!opened || plain(*opened) != msg) return false;
  // What opens must also be what sealing makes.
  auto made = seal(key, iv, msg, aad);
  return made && *made == sealed;
}

TEST(Wycheproof, ChaCha20Poly1305) {
  EXPECT_EQ(check_file("chacha20_poly1305_test.json",
                       [](const json::Value&, const json::Value& test) {
                         return aead_passes(chacha20poly1305_seal, chacha20poly1305_open, test);
                       }),
            325u);
}

TEST(Wycheproof, XChaCha20Poly1305) {
  EXPECT_EQ(check_file("xchacha20_poly1305_test.json",
                       [](const json::Value&, const json::Value& test) {
                         return aead_passes(xchacha20poly1305_seal, xchacha20poly1305_open, test);
                       }),
            315u);
}

TEST(Wycheproof, Ed25519) {
  EXPECT_EQ(check_file("ed25519_test.json", [](const json::Value& group, const json::Value& test) {
              return ed25519_verify(bytes_of(group["publicKey"], "pk"), bytes_of(test, "msg"), bytes_of(test, "sig"))
                  .has_value();
            }),
            151u);
}

TEST(Wycheproof, Ed25519MalleableSignaturesFailAsBadSignatures) {
  // S + nL still satisfies the equation; only the range check refuses it,
  // and it must do so as a failed verification, not as some other error.
  json::Value file = load("ed25519_test.json");
  const json::Array* groups = file["testGroups"].as_array();
  ASSERT_NE(groups, nullptr);
  std::size_t seen = 0;
  for (const json::Value& group : *groups) {
    const json::Array* tests = group["tests"].as_array();
    ASSERT_NE(tests, nullptr);
    for (const json::Value& test : *tests) {
      // This vector is picked by its number, so it is included whether or not it carries the flag
      // looked for below.
      bool malleable = test["tcId"].as_u64() == 85u;  // S just above the bound
      if (const json::Array* flags = test["flags"].as_array()) {
        for (const json::Value& flag : *flags) {
          malleable |= flag.as_string() != nullptr && *flag.as_string() == "SignatureMalleability";
        }
      }
      if (!malleable) continue;
      ++seen;
      auto verified =
          ed25519_verify(bytes_of(group["publicKey"], "pk"), bytes_of(test, "msg"), bytes_of(test, "sig"));
      // The fatal form is needed here: error() may be read only once the verification is known to
      // have failed.
      ASSERT_FALSE(verified) << test["tcId"].as_u64().value_or(0);
      EXPECT_EQ(verified.error(), CryptoError::BadSignature) << test["tcId"].as_u64().value_or(0);
    }
  }
  // Without a fixed count, a renamed flag would leave the loop with nothing to check and the test
  // would still succeed.
  EXPECT_EQ(seen, 9u);
}

TEST(Wycheproof, EcdhP256) {
  EXPECT_EQ(check_file(
                "ecdh_secp256r1_ecpoint_test.json",
                [](const json::Value&, const json::Value& test) {
                  // The private value is a big-endian integer of any width.
                  auto raw = bytes_of(test, "private");
                  // Leading zeros are dropped first, so only the significant bytes decide how much
                  // padding is needed. An all-zero value leaves nothing and becomes 32 zero bytes.
                  auto first = std::find_if(raw.begin(), raw.end(), [](std::uint8_t b) { return b != 0; });
                  // Left-pads to 32 bytes: 33 raw bytes with one leading zero leave 32 and get no
                  // padding, while 31 significant bytes get one zero. Above 32 the padding is set
                  // to 0, because the negative difference would otherwise turn into a huge vector
                  // size.
                  std::vector<std::uint8_t> scalar(raw.end() - first > 32 ? 0 : 32 - (raw.end() - first), 0);
                  scalar.insert(scalar.end(), first, raw.end());
                  auto secret = P256SecretKey::from_bytes(scalar);
                  // A scalar that from_bytes refuses counts as a failed vector, the same as a
                  // refused exchange or a differing secret.
                  if (!secret) return false;
                  auto shared = p256_ecdh(*secret, bytes_of(test, "public"));
                  return shared && plain(shared->span()) == bytes_of(test, "shared");
                },
                [](const json::Value&) { return false; }),
            355u);
}

}  // namespace
}  // namespace parvello::crypto
