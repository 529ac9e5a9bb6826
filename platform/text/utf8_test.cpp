/*
 * Pins down how bad UTF-8 is cut up, reported, replaced and iterated, and that decoding undoes
 * encoding. The table test runs each byte string through validation, the yes-or-no check and lossy
 * conversion, so the three must agree on where a bad sequence starts and ends. The later tests
 * cover message wording, the offsets seen while iterating, and a round trip over every scalar
 * value.
 */
#include "platform/text/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace parvello::text {
namespace {

// There are two levels of nullopt: an absent error means valid text, while an error without a
// length means the text ended inside a sequence.
struct ValidationCase {
  std::string bytes;
  std::optional<Utf8Error> error;  // none: valid
  std::string lossy;
};

TEST(Utf8, ValidationFindsTheFirstBadSequenceAndLossyReplacesEachSubpart) {
  const std::vector<ValidationCase> cases = {
      {"", std::nullopt, ""},
      {"plain ascii", std::nullopt, "plain ascii"},
      {"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", std::nullopt,
       "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"\xEF\xBF\xBF\xF4\x8F\xBF\xBF", std::nullopt, "\xEF\xBF\xBF\xF4\x8F\xBF\xBF"},  // U+FFFF, U+10FFFF
      // A lone continuation byte and bytes that never start a sequence.
      {"ab\x80", Utf8Error{2, 1}, "ab\xEF\xBF\xBD"},
      {"\xFF", Utf8Error{0, 1}, "\xEF\xBF\xBD"},
      // Overlong forms, surrogates and values above U+10FFFF are one-byte errors.
      {"\xC0\xAF", Utf8Error{0, 1}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xE0\x80\x80", Utf8Error{0, 1}, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xED\xA0\x80", Utf8Error{0, 1}, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xF4\x90\x80\x80", Utf8Error{0, 1}, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      // A good prefix broken by the next byte: the prefix is the bad sequence.
      {"x\xE2\x82" "A", Utf8Error{1, 2}, "x\xEF\xBF\xBD" "A"},
      {"\xF0\x9F\x98" "A", Utf8Error{0, 3}, "\xEF\xBF\xBD" "A"},
      // The text ends inside a sequence.
      {"x\xE2\x82", Utf8Error{1, std::nullopt}, "x\xEF\xBF\xBD"},
      {"\xF0", Utf8Error{0, std::nullopt}, "\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    const auto result = validate_utf8(c.bytes);
    if (c.error) {
      // Has to stop the test here, since calling error() on a success is undefined.
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error(), *c.error);
    } else {
      EXPECT_TRUE(result.has_value());
    }
    EXPECT_EQ(is_valid_utf8(c.bytes), !c.error.has_value());
    EXPECT_EQ(to_utf8_lossy(c.bytes), c.lossy);
  }
}

TEST(Utf8, ErrorMessagesNameLengthAndIndex) {
  EXPECT_EQ((Utf8Error{7, 1}).message(), "invalid utf-8 sequence of 1 bytes from index 7");
  EXPECT_EQ((Utf8Error{3, 2}).message(), "invalid utf-8 sequence of 2 bytes from index 3");
  EXPECT_EQ((Utf8Error{12, std::nullopt}).message(), "incomplete utf-8 byte sequence from index 12");
}

TEST(Utf8, IterationYieldsCodePointsWithOffsets) {
  const std::string s = "a\xC3\xA9\xFF\xF0\x9F\x98\x80";
  // Iterators compare by position only, so begin and end taken from two separate ranges over the
  // same string still match up.
  std::vector<Utf8Char> seen(Utf8Chars(s).begin(), Utf8Chars(s).end());
  // The characters take 1, 2, 1 and 4 bytes, so they start at offsets 0, 1, 3 and 4.
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].code_point, char32_t{'a'});
  EXPECT_EQ(seen[1].code_point, U'\u00E9');
  EXPECT_EQ(seen[1].offset, 1u);
  EXPECT_EQ(seen[1].length, 2u);
  EXPECT_FALSE(seen[2].valid);
  EXPECT_EQ(seen[2].code_point, kReplacementChar);
  EXPECT_EQ(seen[3].code_point, U'\U0001F600');
  EXPECT_EQ(seen[3].offset, 4u);
}

TEST(Utf8, EncodingRoundTripsEveryScalarValueAndReplacesTheRest) {
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    // Surrogates are written as U+FFFD, so they could not come back equal.
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    std::string encoded;
    append_utf8(encoded, cp);
    const Utf8Step step = decode_utf8_at(encoded, 0);
    ASSERT_TRUE(step.valid) << static_cast<std::uint32_t>(cp);
    ASSERT_EQ(static_cast<std::uint32_t>(step.code_point), static_cast<std::uint32_t>(cp));
    ASSERT_EQ(step.length, encoded.size());
  }
  // The two ends of the surrogate block and the first value past U+10FFFF.
  for (char32_t bad : {char32_t{0xD800}, char32_t{0xDFFF}, char32_t{0x110000}}) {
    std::string encoded;
    append_utf8(encoded, bad);
    EXPECT_EQ(encoded, "\xEF\xBF\xBD");
  }
}

}  // namespace
}  // namespace parvello::text
