/*
 * Pins down how an item payload is read and written back: defaults and leftover members, refused
 * inputs, key order. Reading goes through the parse helper, so the byte-span entry point is what
 * gets tested.
 */
#include "src/murzen/commands/item_payload.h"

#include <gtest/gtest.h>

namespace parvello::murzen {
namespace {

std::expected<ItemPayload, std::string> parse(std::string_view text) {
  return parse_item_payload({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

TEST(ItemPayloadReader, DefaultsFieldsAndExtra) {
  auto empty = parse(" {} ");
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, ItemPayload{});
  // A repeated name inside `fields` is accepted and the later "b" wins, while x and n match no
  // member and land in `extra`.
  auto p = parse(R"({"fields":{"password":null,"username":"a","username":"b"},"x":[1,{"y":2}],"n":3})");
  ASSERT_TRUE(p) << p.error();
  EXPECT_EQ(p->fields.at("password"), std::nullopt);
  EXPECT_EQ(p->fields.at("username"), "b");
  EXPECT_EQ(p->extra.size(), 2u);
  EXPECT_TRUE(p->extra.at("x").is_array());
}

TEST(ItemPayloadReader, Refusals) {
  for (const char* bad : {
           R"({"title":"a","title":"b"})",
           R"({"urls":null})",
           R"({"urls":["a",1]})",
           R"({"urls":"a"})",
           R"({"fields":{"a":1}})",
           R"({"title":null})",
           R"({} x)",
           "",
           "  ",
       }) {
    EXPECT_FALSE(parse(bad)) << bad;
  }
  for (const char* not_object : {"[]", "\"a\"", "1", "true", "null"}) {
    auto p = parse(not_object);
    ASSERT_FALSE(p);
    EXPECT_NE(p.error().find("struct ItemPayload"), std::string::npos) << p.error();
  }
  EXPECT_NE(parse(R"({"title":"a","title":"b"})").error().find("title"), std::string::npos);
  // The brackets balance, so the nesting depth alone must cause the refusal.
  std::string deep = "{\"x\":" + std::string(200, '[') + std::string(200, ']') + "}";
  EXPECT_FALSE(parse(deep));
}

TEST(ItemPayloadWriter, KeyOrderAndRoundTrip) {
  auto p = parse(R"({"z":1,"tags":["t"],"notes":"n","fields":{"u":"x","a":null},"urls":["u"],"title":"T","type":"login"})");
  ASSERT_TRUE(p);
  const std::string text = json::write(*p);
  // z moves from first to last because it belongs to `extra`, and a precedes u because the map
  // sorts its names.
  EXPECT_EQ(text, R"({"type":"login","title":"T","urls":["u"],"fields":{"a":null,"u":"x"},"notes":"n","tags":["t"],"z":1})");
  EXPECT_EQ(parse(text), *p);
}

}  // namespace
}  // namespace parvello::murzen
