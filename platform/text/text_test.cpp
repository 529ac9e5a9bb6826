#include "platform/text/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace parvello::text {
namespace {

std::string utf8(char32_t cp) {
  std::string s;
  append_utf8(s, cp);
  return s;
}

TEST(WhiteSpace, IsExactlyTheUnicodeProperty) {
  const std::vector<char32_t> white = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,
                                       0xA0,   0x1680, 0x2000, 0x2005, 0x200A, 0x2028, 0x2029,
                                       0x202F, 0x205F, 0x3000};
  for (char32_t cp : white) EXPECT_TRUE(is_white_space(cp)) << std::hex << static_cast<std::uint32_t>(cp);
  // Look-alikes that are not White_Space: zero-width space and joiners,
  // the byte-order mark, Mongolian vowel separator, other controls.
  for (std::uint32_t cp : {0x00u, 0x08u, 0x0Eu, 0x1Cu, 0x1Fu, 0x7Fu, 0x180Eu, 0x200Bu, 0x200Cu,
                           0x200Du, 0x2060u, 0xFEFFu, 0x61u}) {
    EXPECT_FALSE(is_white_space(static_cast<char32_t>(cp))) << std::hex << cp;
  }
}

TEST(Trim, RemovesWhiteSpaceAtEachEndOnly) {
  const std::string all_white = "\t\n\v\f\r " + utf8(0x85) + utf8(0xA0) + utf8(0x1680) +
                                utf8(0x2000) + utf8(0x200A) + utf8(0x2028) + utf8(0x2029) +
                                utf8(0x202F) + utf8(0x205F) + utf8(0x3000);
  struct Case {
    std::string in, both, start, end;
  };
  const std::vector<Case> cases = {
      {"", "", "", ""},
      {all_white, "", "", ""},
      {all_white + "a b" + all_white, "a b", "a b" + all_white, all_white + "a b"},
      {"  x", "x", "x", "  x"},
      {utf8(0x3000) + "\xE6\x97\xA5" + utf8(0xA0), "\xE6\x97\xA5", "\xE6\x97\xA5" + utf8(0xA0),
       utf8(0x3000) + "\xE6\x97\xA5"},
      // Zero-width space stays; an ill-formed byte is not white space.
      {utf8(0x200B) + " ", utf8(0x200B), utf8(0x200B) + " ", utf8(0x200B)},
      {" \xFF ", "\xFF", "\xFF ", " \xFF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.in));
    EXPECT_EQ(trim(c.in), c.both);
    EXPECT_EQ(trim_start(c.in), c.start);
    EXPECT_EQ(trim_end(c.in), c.end);
  }
  EXPECT_TRUE(contains_white_space("a" + utf8(0x2009) + "b"));
  EXPECT_FALSE(contains_white_space("a" + utf8(0x200B) + "b"));
}

TEST(Truncate, CountsScalarValuesNotBytes) {
  const std::string mixed = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";  // a é € 😀 z
  EXPECT_EQ(char_count(mixed), 5u);
  EXPECT_EQ(char_count(""), 0u);
  EXPECT_EQ(truncate_chars(mixed, 0), "");
  EXPECT_EQ(truncate_chars(mixed, 2), "a\xC3\xA9");
  EXPECT_EQ(truncate_chars(mixed, 4), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  EXPECT_EQ(truncate_chars(mixed, 5), mixed);
  EXPECT_EQ(truncate_chars(mixed, 99), mixed);
  // 200 two-byte characters cut to 120 keep 240 bytes.
  std::string long_name;
  for (int i = 0; i < 200; ++i) long_name += "\xC3\xA9";
  EXPECT_EQ(truncate_chars(long_name, 120).size(), 240u);
  // An ill-formed byte counts as one character.
  EXPECT_EQ(char_count("\xFF\xFE"), 2u);
  EXPECT_EQ(truncate_chars("\xFFxy", 2), "\xFFx");
}

TEST(Lower, FullUnicodeMappingIndependentOfLocale) {
  struct Case {
    std::string in, out;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"HeLLo, World 123", "hello, world 123"},
      {"\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9"},                   // ÉTÉ -> été
      {"\xC4\xB0stanbul", "i\xCC\x87stanbul"},                       // İ -> i + U+0307
      {"I", "i"},                                                     // not the Turkish dotless ı
      {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82"},  // ΟΔΟΣ -> οδος (final ς)
      {"\xCE\xA3\xCE\x91", "\xCF\x83\xCE\xB1"},                       // ΣΑ -> σα
      {"\xD0\x9C\xD0\x9E\xD0\xA1\xD0\x9A\xD0\x92\xD0\x90", "\xD0\xBC\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0"},
      {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},                       // Deseret 𐐀 -> 𐐨
      {"\xE2\x84\xAA", "k"},                                          // Kelvin sign -> k
      {"A\xFF" "B", "a\xFF" "b"},                                     // ill-formed byte kept
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.in));
    EXPECT_EQ(to_lower(c.in), c.out);
  }
}

TEST(Lower, LongTextThatGrowsIsMappedWhole) {
  std::string in, expected;
  for (int i = 0; i < 5000; ++i) {
    in += "\xC4\xB0";           // 2 bytes
    expected += "i\xCC\x87";    // 3 bytes
  }
  EXPECT_EQ(to_lower(in), expected);
}

// Huge texts go to ICU in pieces; a cut never splits a character, and a long
// run of stray continuation bytes (no character start to step back to) must
// still move on instead of looping for ever.
TEST(Lower, PiecesCutBetweenCharactersAndAlwaysMoveOn) {
  std::string mixed;
  for (int i = 0; i < 50; ++i) mixed += "A\xC3\x89\xE2\x84\xAA\xF0\x90\x90\x80";  // A É K 𐐀
  const std::string stray(64, '\x80');
  for (const std::string& in : {mixed, stray, "\xC3" + stray + "Z", mixed + stray + mixed}) {
    // Four bytes hold any character, so from there on a cut never splits one.
    for (std::size_t piece : {4u, 5u, 7u, 16u}) {
      SCOPED_TRACE(piece);
      EXPECT_EQ(detail::to_lower_in_pieces(in, piece), to_lower(in));
    }
    EXPECT_EQ(detail::to_lower_in_pieces(stray, 1), stray);
  }
}

TEST(AsciiCase, OnlyAsciiLettersChange) {
  EXPECT_EQ(ascii_lower("ABOUT:Blank \xC3\x89"), "about:blank \xC3\x89");
  EXPECT_TRUE(equals_ignore_ascii_case("About:BLANK", "about:blank"));
  EXPECT_FALSE(equals_ignore_ascii_case("\xC3\x89", "\xC3\xA9"));
  EXPECT_FALSE(equals_ignore_ascii_case("about", "about:"));
  EXPECT_TRUE(starts_with_ignore_ascii_case("PARVELLO//newtab", "parvello"));
  EXPECT_FALSE(starts_with_ignore_ascii_case("parv", "parvello"));
}

}  // namespace
}  // namespace parvello::text
