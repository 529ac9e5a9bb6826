/*
 * Checks the version text rules in both directions and the order between versions. The first test
 * parses a text and writes it back, which shows what is normalised away and what is refused. The
 * second compares parsed versions and also checks where equal precedence and exact equality of the
 * records part ways.
 */
#include <gtest/gtest.h>

#include "src/store/update_policy.h"

namespace parvello {
namespace {

TEST(Version, ReadsAndWritesBackTheTextForm) {
  struct Case {
    const char* text;
    const char* written;  // nullptr: refused
  };
  // Accepted texts come back in normal form: white space, one leading v, the build part and
  // leading zeros of the three numbers are gone, while the pre-release is kept as written, even
  // "a..b".
  const Case cases[] = {
      {"1.0.0-preview.13", "1.0.0-preview.13"},
      {"  v1.2.3 ", "1.2.3"},
      {"V1.2.3", "1.2.3"},
      {"vv1.2.3", nullptr},
      {"v", nullptr},
      {"", nullptr},
      {"1.2.3+build.7", "1.2.3"},
      {"1.2.3+build-7", "1.2.3"},
      {"1.2.3-rc.1+exp.sha.5", "1.2.3-rc.1"},
      {"1.2.3-", nullptr},
      {"1.2.3-a-b", "1.2.3-a-b"},
      {"1.2.3-a..b", "1.2.3-a..b"},
      {"01.002.0003", "1.2.3"},
      {"18446744073709551615.0.0", "18446744073709551615.0.0"},
      {"18446744073709551616.0.0", nullptr},
      {"1.2", nullptr},
      {"1.2.3.4", nullptr},
      {"1.2.3.", nullptr},
      {".1.2.3", nullptr},
      {"1.2.x", nullptr},
      {"1. 2.3", nullptr},
      {"-1.2.3", nullptr},
      {"+1.2.3", nullptr},
      {"latest", nullptr},
  };
  for (const auto& c : cases) {
    const auto v = parse_version(c.text);
    if (!c.written) {
      EXPECT_FALSE(v) << c.text;
      continue;
    }
    ASSERT_TRUE(v) << c.text;
    EXPECT_EQ(serialize_version(*v), c.written) << c.text;
  }
  EXPECT_EQ(unknown_version_error("latest"), "`latest` is not a version this browser understands");
}

// Falls back to a default Version after recording the failure, so a bad text in a table is
// reported without dereferencing an empty optional.
Version v(const char* text) {
  auto parsed = parse_version(text);
  EXPECT_TRUE(parsed) << text;
  return parsed.value_or(Version{});
}

TEST(Version, OrdersByPrecedence) {
  // Each is less than the next.
  const char* ascending[] = {"1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
                             "1.0.0-beta.11", "1.0.0-rc.1",    "1.0.0",            "1.9.0",      "1.10.0",
                             "1.99.99",       "2.0.0"};
  // Only neighbours are compared, but in both directions, so a comparison that is not
  // antisymmetric is caught too.
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
    EXPECT_EQ(compare_versions(v(ascending[i]), v(ascending[i + 1])), std::strong_ordering::less) << ascending[i];
    EXPECT_EQ(compare_versions(v(ascending[i + 1]), v(ascending[i])), std::strong_ordering::greater) << ascending[i];
  }
  struct Case {
    const char* a;
    const char* b;
    std::strong_ordering order;
    // The result of == on the records, which compares the pre-release as text: "rc.01" and "rc.1"
    // rank the same but are not equal.
    bool exactly_equal;
  };
  // The less obvious cases: an empty identifier counts as 0, numbers beyond 64 bits still compare
  // by value, and text compares by unsigned byte, so "Beta" (66) comes before "alpha" (97) and the
  // byte 0xC3 (195) after "z" (122).
  const Case cases[] = {
      {"1.0.0-rc.01", "1.0.0-rc.1", std::strong_ordering::equal, false},
      {"1.0.0-a..b", "1.0.0-a.0.b", std::strong_ordering::equal, false},
      {"1.0.0-rc.1", "1.0.0-rc.1", std::strong_ordering::equal, true},
      {"v1.2.3+x", "1.2.3", std::strong_ordering::equal, true},
      {"1.0.0-99999999999999999999", "1.0.0-18446744073709551615", std::strong_ordering::greater, false},
      {"1.0.0-Beta", "1.0.0-alpha", std::strong_ordering::less, false},
      {"1.0.0-alpha", "1.0.0-alphabet", std::strong_ordering::less, false},
      {"1.0.0-2", "1.0.0-10", std::strong_ordering::less, false},
      {"1.0.0-999", "1.0.0-a", std::strong_ordering::less, false},
      {"18446744073709551615.0.0", "1.0.0", std::strong_ordering::greater, false},
      {"1.0.0-\xc3\xa9", "1.0.0-z", std::strong_ordering::greater, false},
  };
  for (const auto& c : cases) {
    auto a = parse_version(c.a);
    auto b = parse_version(c.b);
    ASSERT_TRUE(a && b) << c.a << " / " << c.b;
    EXPECT_EQ(compare_versions(*a, *b), c.order) << c.a << " vs " << c.b;
    EXPECT_EQ(*a == *b, c.exactly_equal) << c.a << " vs " << c.b;
  }
}

}  // namespace
}  // namespace parvello
