/*
 * Checks decrypt_items and summarize_item on items made as another client would make them. Each
 * decryption test builds a vault around a random key, seals items with that key, damages some by
 * flipping a single bit or by misstating the schema version, and then looks at the summaries, the
 * keys, the count and the first reason. The last test calls summarize_item directly, without any
 * encryption.
 */
#include "src/murzen/commands/decrypt_items.h"

#include <gtest/gtest.h>

#include "src/murzen/testing/other_client.h"

namespace parvello::murzen {
namespace {

using testing::as_encrypted_item;
using testing::make_item;

// The constructor body runs after both members are initialised, so the vault receives the finished
// key, and items made with `key` can be opened by it.
struct Vault {
  Vault() { vault.vault_key = key; }
  VaultKey key = testing::random_key();
  UnlockedVault vault;
};

TEST(DecryptItems, CountsFailuresAndKeepsTheFirstReason) {
  Vault v;
  auto readable = make_item(v.key, "a", R"({"type":"login","title":"Bank","urls":["https://www.bank.test/x"],)"
                                        R"("fields":{"username":"u","password":"p","otp":null}})");
  auto bad_key = make_item(v.key, "b", "{}");
  // One flipped bit is enough to make the wrapped key fail to open, so this item stops at the
  // first step; the item below stops at the second.
  bad_key.wrapped_item_key[30] ^= 1;
  auto bad_payload = make_item(v.key, "c", "{}");
  bad_payload.ciphertext[0] ^= 1;
  decrypt_items(v.vault, {as_encrypted_item("a", readable, 3), as_encrypted_item("b", bad_key),
                          as_encrypted_item("c", bad_payload)});
  ASSERT_EQ(v.vault.summaries.size(), 1u);
  const ItemSummary& s = v.vault.summaries[0];
  EXPECT_EQ(s.id, "a");
  EXPECT_EQ(s.item_type, "login");
  EXPECT_EQ(s.hosts, std::vector<std::string>{"www.bank.test"});
  EXPECT_EQ(s.domains, std::vector<std::string>{"bank.test"});
  // Three fields went in, but `otp` is null and so is not listed.
  EXPECT_EQ(s.field_kinds, (std::vector<std::string>{"password", "username"}));
  EXPECT_EQ(s.username, "u");
  EXPECT_EQ(s.revision, 3);
  EXPECT_EQ(v.vault.unreadable_count, 2u);
  // Items b and c both fail. b comes first in the list, so its reason is the one kept, while the
  // count reaches 2.
  EXPECT_EQ(v.vault.unreadable_reason, "item key: the vault could not be decrypted");
  EXPECT_EQ(v.vault.item_keys.size(), 1u);
  EXPECT_TRUE(v.vault.item_keys.contains("a"));
}

TEST(DecryptItems, ReasonTexts) {
  struct Case {
    std::string payload;
    bool damage_payload;
    std::uint32_t schema;
    // The version the record claims, against `schema`, which the item was sealed under. With 3 and
    // 2 nothing is damaged, yet the payload does not open, and the reason names the 2 that was
    // read.
    std::uint32_t read_schema;
    std::string reason_start;
  };
  const Case cases[] = {
      {"{}", true, 1, 1, "payload (schema 1): the vault could not be decrypted"},
      {"{}", false, 3, 2, "payload (schema 2): the vault could not be decrypted"},
      {R"({"title":"a","title":"b"})", false, 1, 1, "payload shape: duplicate field `title`"},
      {R"({"urls":"x"})", false, 1, 1, "payload shape: "},
  };
  for (const auto& c : cases) {
    Vault v;
    auto item = make_item(v.key, "i", c.payload, c.schema);
    if (c.damage_payload) item.ciphertext.back() ^= 1;
    decrypt_items(v.vault, {as_encrypted_item("i", item, 1, c.read_schema)});
    EXPECT_EQ(v.vault.unreadable_count, 1u);
    ASSERT_TRUE(v.vault.unreadable_reason);
    EXPECT_TRUE(v.vault.unreadable_reason->starts_with(c.reason_start)) << *v.vault.unreadable_reason;
    // Holds for the later failures too: there the item key did open, but it is stored only after
    // the payload has been parsed.
    EXPECT_TRUE(v.vault.item_keys.empty());
  }
}

TEST(DecryptItems, FiveRowsTwoUnreadableLeaveThreeKeysAndShortFormReads) {
  Vault v;
  std::vector<EncryptedItem> items;
  for (int i = 0; i < 5; ++i) {
    const std::string id = "id" + std::to_string(i);
    auto item = make_item(v.key, id, R"({"title":"t)" + std::to_string(i) + R"("})", 1, i == 4);
    // Items 1 and 3 lose their wrapped key, which leaves 0, 2 and 4. Item 4 is the one made with
    // the last flag set, the short form in the test's name.
    if (i == 1 || i == 3) item.wrapped_item_key.back() ^= 1;
    items.push_back(as_encrypted_item(id, item));
  }
  decrypt_items(v.vault, items);
  ASSERT_EQ(v.vault.summaries.size(), 3u);
  // The survivors close up in their original order, so index 2 holds item 4.
  EXPECT_EQ(v.vault.summaries[2].title, "t4");
  EXPECT_EQ(v.vault.item_keys.size(), 3u);
  for (const char* id : {"id0", "id2", "id4"}) EXPECT_TRUE(v.vault.item_keys.contains(id)) << id;
  // A second pass over no items has to wipe the results of the first, not add to them.
  decrypt_items(v.vault, {});
  EXPECT_TRUE(v.vault.summaries.empty());
  EXPECT_EQ(v.vault.unreadable_count, 0u);
  EXPECT_FALSE(v.vault.unreadable_reason);
}

TEST(SummarizeItem, EmptyPayloadAndDuplicates) {
  ItemPayload empty;
  const auto s = summarize_item(empty, "x", 1);
  EXPECT_EQ(s.item_type, "unknown");
  EXPECT_TRUE(s.urls.empty() && s.domains.empty() && s.hosts.empty() && s.field_kinds.empty());
  EXPECT_FALSE(s.username);
  ItemPayload two;
  // The first two urls share a host and the third has none. Three urls therefore give two equal
  // entries below: repeats are kept and the unusable one is dropped.
  two.urls = {"a.test/1", "a.test/2", "not a url"};
  two.fields = {{"username", std::nullopt}, {"password", "p"}};
  const auto t = summarize_item(two, "y", 2);
  EXPECT_EQ(t.hosts, (std::vector<std::string>{"a.test", "a.test"}));
  EXPECT_EQ(t.domains, (std::vector<std::string>{"a.test", "a.test"}));
  EXPECT_EQ(t.field_kinds, std::vector<std::string>{"password"});
  EXPECT_FALSE(t.username);
}

}  // namespace
}  // namespace parvello::murzen
