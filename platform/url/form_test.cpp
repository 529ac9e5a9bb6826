/*
 * Checks form reading and writing against fixed examples, then feeds the writer's output back to
 * the reader. The reading table covers empty pieces, missing or repeated "=", malformed escapes
 * and bytes that are not UTF-8. The cursor test takes pairs one at a time and watches the rest of
 * the query shrink.
 */
#include <gtest/gtest.h>

#include "platform/url/url.h"

namespace parvello::url {
namespace {

TEST(FormUrlencoded, ReadsPairs) {
  struct Case {
    std::string_view query;
    std::vector<std::pair<std::string, std::string>> pairs;
  };
  const Case cases[] = {
      {"", {}},
      {"&&", {}},
      {"a=1&b=2", {{"a", "1"}, {"b", "2"}}},
      {"a&=x&b=", {{"a", ""}, {"", "x"}, {"b", ""}}},
      {"k=v=w", {{"k", "v=w"}}},
      {"a+b=c+d%2B", {{"a b", "c d+"}}},
      {"x=%zz%4", {{"x", "%zz%4"}}},
      {"x=%C3%A9", {{"x", "\xC3\xA9"}}},
      {"x=%FF", {{"x", "\xEF\xBF\xBD"}}},
      {"x=%E2%82", {{"x", "\xEF\xBF\xBD"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.query));
    const auto pairs = parse_form_urlencoded(c.query);
    // A wrong count has to stop the test before the loop indexes both lists.
    ASSERT_EQ(pairs.size(), c.pairs.size());
    for (std::size_t i = 0; i < pairs.size(); ++i) {
      EXPECT_EQ(pairs[i].name, c.pairs[i].first);
      EXPECT_EQ(pairs[i].value, c.pairs[i].second);
    }
  }
}

TEST(FormUrlencoded, CursorMovesPastEachPair) {
  std::string_view cursor = "url=a&x=1&url=b";
  auto first = next_form_pair(cursor);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->value, "a");
  // The "&" goes with the pair before it, so the next call starts at a name.
  EXPECT_EQ(cursor, "x=1&url=b");
  next_form_pair(cursor);
  auto third = next_form_pair(cursor);
  ASSERT_TRUE(third);
  EXPECT_EQ(third->value, "b");
  EXPECT_TRUE(cursor.empty());
  EXPECT_FALSE(next_form_pair(cursor));
}

TEST(FormUrlencoded, Serializes) {
  EXPECT_EQ(form_urlencode("AZaz09*-._"), "AZaz09*-._");
  // Space becomes "+", so a literal plus has to be escaped to stay distinct.
  EXPECT_EQ(form_urlencode("a b+c,d~!'()"), "a+b%2Bc%2Cd%7E%21%27%28%29");
  EXPECT_EQ(form_urlencode("\xC3\xA9/:"), "%C3%A9%2F%3A");
  const std::pair<std::string_view, std::string_view> pairs[] = {
      {"id", "eq.42"}, {"select", "display_name,avatar_url"}, {"limit", "1"}};
  EXPECT_EQ(serialize_form_urlencoded(pairs), "id=eq.42&select=display_name%2Cavatar_url&limit=1");
  // What the writer produces, the reader gives back.
  const std::string text = "k \xC3\xA9&=+%";
  // The text holds characters with a meaning in the format and serves as both name and value, so
  // each side is tested.
  const std::pair<std::string_view, std::string_view> round[] = {{text, text}};
  const auto back = parse_form_urlencoded(serialize_form_urlencoded(round));
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].name, text);
  EXPECT_EQ(back[0].value, text);
}

}  // namespace
}  // namespace parvello::url
