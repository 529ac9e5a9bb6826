/*
 * Checks the entry rules and the UTF-16 form against the in-memory store, so neither a bus nor a
 * keyring is needed. The tests write through an Entry and then look from either side: at the text
 * that read gives back, or at the raw bytes in the store. Bytes planted in the store reach
 * decoding errors that write cannot cause, and injected failures show how a backend's errors come
 * out of an Entry.
 */
#include "platform/credstore/credstore.h"

#include <gtest/gtest.h>

#include "platform/credstore/memory_store.h"

namespace parvello::credstore {
namespace {

using Op = MemoryStore::Operation;

// Compares the whole text for each error kind, since callers build their own sentences around it.
TEST(CredentialStore, FailureDescriptions) {
  const std::pair<Error, std::string_view> cases[] = {
      {Error::platform_failure("Element not found."), "Platform secure storage failure: Element not found."},
      {Error::no_storage_access("no daemon"), "Couldn't access platform secure storage: no daemon"},
      {Error::no_entry(), "No matching entry found in secure storage"},
      {Error::bad_encoding(), "Data is not UTF-8 encoded"},
      {Error::too_long("password encoded as UTF-16", 2560),
       "Attribute 'password encoded as UTF-16' is longer than platform limit of 2560 chars"},
      {Error::invalid("user", "cannot be empty"), "Attribute user is invalid: cannot be empty"},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(error.description(), text);
}

TEST(CredentialStore, RoundTripReplaceAndRemove) {
  auto store = std::make_shared<MemoryStore>();
  auto entry = Entry::open(store, "com.tabrinhold.parvello.corvanta-id", "supabase-session");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->read().value(), std::nullopt);  // missing: none, no failure

  ASSERT_TRUE(entry->write(R"({"access_token":"a"})"));
  EXPECT_EQ(entry->read().value(), R"({"access_token":"a"})");
  ASSERT_TRUE(entry->write("r\xc3\xa9sum\xc3\xa9 \xf0\x9f\x94\x91"));  // replaces
  EXPECT_EQ(entry->read().value(), "r\xc3\xa9sum\xc3\xa9 \xf0\x9f\x94\x91");
  // The second write went to the same key, so the store still holds a single entry.
  EXPECT_EQ(store->size(), 1u);

  // Entries are told apart by service and by name.
  auto other = Entry::open(store, "com.tabrinhold.parvello.murzen", "supabase-session");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->read().value(), std::nullopt);

  EXPECT_EQ(entry->remove().value(), true);
  EXPECT_EQ(entry->remove().value(), false);  // missing: done, no failure
  EXPECT_EQ(entry->read().value(), std::nullopt);
}

TEST(CredentialStore, SecretIsKeptAsUtf16LittleEndian) {
  auto store = std::make_shared<MemoryStore>();
  auto entry = Entry::open(store, "svc", "acct");
  ASSERT_TRUE(entry && entry->write("A\xc3\xa9\xf0\x9f\x94\x91"));  // A, é, U+1F511
  // Low byte first: U+00E9 is the single unit 0x00E9, stored as e9 00, and U+1F511 is the pair
  // 0xD83D 0xDD11, stored as 3d d8 11 dd.
  EXPECT_EQ(store->stored("svc", "acct").value(),
            (std::vector<std::uint8_t>{0x41, 0x00, 0xe9, 0x00, 0x3d, 0xd8, 0x11, 0xdd}));
}

TEST(CredentialStore, LengthLimitCountsUtf16CodeUnits) {
  auto store = std::make_shared<MemoryStore>();
  auto entry = Entry::open(store, "svc", "acct");
  ASSERT_TRUE(entry);
  // 1280 units of two bytes are 2560 bytes, exactly the limit.
  ASSERT_TRUE(entry->write(std::string(1280, 'x')));
  std::string key;  // U+1F511 takes two code units
  // 640 characters of two units each reach the same 1280, so the limit is shown to count units and
  // not characters.
  for (int i = 0; i < 640; ++i) key += "\xf0\x9f\x94\x91";
  ASSERT_TRUE(entry->write(key));

  // Both come to 1281 units, one over. The first is only 1281 bytes of UTF-8, far below 2560, so
  // counting the input's bytes would let it through.
  const std::string too_long[] = {std::string(1281, 'x'), key + "x"};
  for (const auto& text : too_long) {
    auto written = entry->write(text);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().description(),
              "Attribute 'password encoded as UTF-16' is longer than platform limit of 2560 chars");
  }
  EXPECT_EQ(entry->read().value(), key);  // the earlier secret stays
}

TEST(CredentialStore, TextThatIsNotUtf8) {
  auto store = std::make_shared<MemoryStore>();
  auto entry = Entry::open(store, "svc", "acct");
  ASSERT_TRUE(entry);
  // In order: a byte that never occurs in UTF-8, a sequence cut short, an encoded surrogate, and a
  // NUL written in two bytes instead of one.
  for (std::string_view bad : {"\xff", "a\xc3", "\xed\xa0\x80", "\xc0\x80"}) {
    auto written = entry->write(bad);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().kind(), ErrorKind::BadEncoding);
  }
  // Stored bytes that are no UTF-16 text: odd length, unpaired surrogates.
  for (auto bytes : {std::vector<std::uint8_t>{0x41, 0x00, 0x42}, std::vector<std::uint8_t>{0x00, 0xd8, 0x41, 0x00},
                     std::vector<std::uint8_t>{0x41, 0x00, 0x00, 0xd8}, std::vector<std::uint8_t>{0x00, 0xdc, 0x00, 0xd8}}) {
    // Planted directly because write can't produce such bytes. The unpaired cases are a high
    // surrogate before a letter, one at the very end, and a low one that comes first.
    store->put_stored("svc", "acct", bytes);
    auto read = entry->read();
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().description(), "Data is not UTF-8 encoded");
  }
  // No bytes at all is still an entry, so read gives empty text and not none.
  store->put_stored("svc", "acct", {});
  EXPECT_EQ(entry->read().value(), "");
  // A NUL is a character like any other.
  ASSERT_TRUE(entry->write(std::string_view("a\0b", 3)));
  // The length is given on both sides, as a plain literal would end at the NUL.
  EXPECT_EQ(entry->read().value(), std::string("a\0b", 3));
}

// A NUL is refused in a name although it is valid UTF-8 and allowed in a secret. The last case has
// good names, so it gets as far as the check for a missing store.
TEST(CredentialStore, NamesMustBeText) {
  auto store = std::make_shared<MemoryStore>();
  EXPECT_EQ(Entry::open(store, "", "acct").error().kind(), ErrorKind::Invalid);
  EXPECT_EQ(Entry::open(store, "svc", "").error().kind(), ErrorKind::Invalid);
  EXPECT_EQ(Entry::open(store, "svc", "\xff").error().kind(), ErrorKind::Invalid);
  EXPECT_EQ(Entry::open(store, std::string("s\0c", 3), "acct").error().kind(), ErrorKind::Invalid);
  EXPECT_EQ(Entry::open(nullptr, "svc", "acct").error().kind(), ErrorKind::NoStorageAccess);
}

TEST(CredentialStore, InjectedFailuresReachTheCaller) {
  auto store = std::make_shared<MemoryStore>();
  // Used up by the open that follows, so the second open of the same entry succeeds.
  store->fail_next(Op::Open, Error::no_storage_access("locked out"));
  auto refused = Entry::open(store, "svc", "acct");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().description(), "Couldn't access platform secure storage: locked out");

  auto entry = Entry::open(store, "svc", "acct");  // once only
  ASSERT_TRUE(entry);
  ASSERT_TRUE(entry->write("kept"));

  // Write and read fail until cleared, which lets read be called twice below; the failure for
  // remove is spent on its first call.
  store->fail_always(Op::Write, Error::platform_failure("disk full"));
  store->fail_always(Op::Read, Error::platform_failure("bus gone"));
  store->fail_next(Op::Remove, Error::platform_failure("denied"));
  EXPECT_EQ(entry->write("new").error().description(), "Platform secure storage failure: disk full");
  EXPECT_EQ(entry->read().error().description(), "Platform secure storage failure: bus gone");
  EXPECT_EQ(entry->read().error().kind(), ErrorKind::PlatformFailure);
  EXPECT_EQ(entry->remove().error().description(), "Platform secure storage failure: denied");

  store->clear_failures();
  // The failed write did not replace the secret and the failed remove did not delete it.
  EXPECT_EQ(entry->read().value(), "kept");
  EXPECT_EQ(entry->remove().value(), true);
}

}  // namespace
}  // namespace parvello::credstore
