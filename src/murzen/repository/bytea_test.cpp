#include "src/murzen/repository/bytea.h"

#include <gtest/gtest.h>

namespace parvello::murzen {
namespace {

TEST(Bytea, DecodeTable) {
  struct Case {
    std::string text;
    std::vector<std::uint8_t> bytes;
    const char* error;  // the Malformed detail, or null
  };
  const Case cases[] = {
      {"", {}, nullptr},
      {"\\x", {}, nullptr},
      {"\\xDEADbeef", {0xde, 0xad, 0xbe, 0xef}, nullptr},
      {"deadbeef", {0xde, 0xad, 0xbe, 0xef}, nullptr},
      {"\\x0", {}, "bytea had an odd number of hex digits"},
      {"\\", {}, "bytea had an odd number of hex digits"},
      {"\\xzz", {}, "bytea was not hex"},
      {"\\XAB", {}, "bytea was not hex"},  // the prefix is lower-case only
      {"\\xabc", {}, "bytea had an odd number of hex digits"},
      {"\\x00g0", {}, "bytea was not hex"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto decoded = decode_bytea(c.text);
    if (c.error) {
      ASSERT_FALSE(decoded);
      EXPECT_EQ(decoded.error(), VaultError::malformed(c.error));
      EXPECT_EQ(decoded.error().display(), std::string("the vault returned a malformed value: ") + c.error);
    } else {
      ASSERT_TRUE(decoded);
      EXPECT_EQ(*decoded, c.bytes);
    }
  }
}

TEST(Bytea, EncodeWritesLowerCaseAfterThePrefix) {
  EXPECT_EQ(encode_bytea({}), "\\x");
  const std::vector<std::uint8_t> bytes = {0x00, 0xab, 0xff};
  EXPECT_EQ(encode_bytea(bytes), "\\x00abff");
  EXPECT_EQ(*decode_bytea(encode_bytea(bytes)), bytes);
}

TEST(VaultErrorText, DisplayTexts) {
  EXPECT_EQ(VaultError::undecryptable().display(), "the vault could not be decrypted");
  EXPECT_EQ(VaultError::unsupported_key_type("unknown device key scheme").display(),
            "this device cannot use that key type: unknown device key scheme");
  EXPECT_EQ(VaultError::random_unavailable().display(), "the system random source is unavailable");
  EXPECT_EQ(VaultError::refused(409, "dup").display(), "the vault refused that request (409): dup");
}

}  // namespace
}  // namespace parvello::murzen
