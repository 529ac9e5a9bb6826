/*
 * Checks the stored session against a memory store and a settable clock: its exact JSON text,
 * which texts load, when a session counts as current, the size limit, and the order of sign-out.
 * Most tests look at the raw entry as well as the returned value, because several rules concern
 * what stays in the store after a failure. The generation counter is shared by the whole process,
 * so the tests compare it with an earlier reading and never with a fixed number.
 */
#include "src/corvanta_id/stored_session.h"

#include <gtest/gtest.h>

#include "src/corvanta_id/test_support.h"

namespace parvello::corvanta_id {
namespace {

using testing::FixedClock;
using testing::Store;

const StoredSession kSession{"acc", "ref", 2000, CorvantaIdUser{"u1", std::nullopt}};

// No clock is installed here because loading does not look at expires_at; only current_session
// does.
TEST(StoredSession, SavedCompactWithEmailNullAndReadBack) {
  Store store;
  ASSERT_TRUE(save_session_entry(store.backend(), kSession));
  EXPECT_EQ(*store.read(kSessionEntry),
            R"({"access_token":"acc","refresh_token":"ref","expires_at":2000,"user":{"id":"u1","email":null}})");
  auto loaded = load_stored_session(store.backend());
  ASSERT_TRUE(loaded && *loaded);
  EXPECT_EQ(**loaded, kSession);
}

TEST(StoredSession, ReadingFollowsTheRecordRules) {
  const std::string unreadable = "The Corvanta ID session in the system credential store is unreadable. Sign in again.";
  struct Case {
    std::string text;
    bool readable;
  };
  // Unknown members and a missing email are accepted, and 18446744073709551615 is the largest
  // value a 64-bit unsigned expiry can hold. Refused are a negative, fractional or quoted expiry,
  // an exponent even where the value is whole (1e3), a repeated member, text after the object, a
  // cut-off object, and an array in place of the object.
  const std::vector<Case> cases = {
      {R"({"access_token":"a","refresh_token":"r","expires_at":5,"user":{"id":"u"}})", true},
      {R"({"x":1,"access_token":"a","refresh_token":"r","expires_at":5,"user":{"id":"u","e":2,"email":null}})", true},
      {R"({"access_token":"a","refresh_token":"r","expires_at":18446744073709551615,"user":{"id":"u"}})", true},
      {R"({"access_token":"a","refresh_token":"r","expires_at":-1,"user":{"id":"u"}})", false},
      {R"({"access_token":"a","refresh_token":"r","expires_at":5.5,"user":{"id":"u"}})", false},
      {R"({"access_token":"a","refresh_token":"r","expires_at":1e3,"user":{"id":"u"}})", false},
      {R"({"access_token":"a","refresh_token":"r","expires_at":"5","user":{"id":"u"}})", false},
      {R"({"access_token":"a","access_token":"a","refresh_token":"r","expires_at":5,"user":{"id":"u"}})", false},
      {R"({"access_token":"a","refresh_token":"r","expires_at":5,"user":{"id":"u"}} x)", false},
      {R"({"access_token":"a","refresh_token":"r","expires_at":5)", false},
      {R"(["a","r",5,{"id":"u"}])", false},
  };
  for (const auto& c : cases) {
    Store store;
    store.write(kSessionEntry, c.text);
    auto loaded = load_stored_session(store.backend());
    if (c.readable) {
      EXPECT_TRUE(loaded && *loaded) << c.text;
    } else {
      ASSERT_FALSE(loaded) << c.text;
      EXPECT_EQ(loaded.error(), unreadable);
      // A failed load must not delete, so the entry is looked up again after the error.
      EXPECT_TRUE(store.read(kSessionEntry)) << "an unreadable entry stays";
    }
  }
}

TEST(StoredSession, CurrentSessionIsValidStrictlyBeforeExpiryAndNeverDeletes) {
  Store store;
  FixedClock clock(1999);
  // The star opens the outer result, so this tests the inner optional: the call succeeded and
  // found nobody signed in.
  EXPECT_FALSE(*current_session(store.backend())) << "no entry is no failure";
  ASSERT_TRUE(save_session_entry(store.backend(), StoredSession{"acc", "ref", 2000, CorvantaIdUser{"u1", "a@b"}}));
  auto current = current_session(store.backend());
  ASSERT_TRUE(current && *current);
  EXPECT_EQ((*current)->access_token, "acc");
  EXPECT_EQ((*current)->user_id, "u1");
  EXPECT_EQ((*current)->email, "a@b");
  // 2000'000 milliseconds is second 2000, exactly expires_at, so the session that was current at
  // 1999 is now expired.
  clock.clock->set_wall_unix_ms(2000'000);
  EXPECT_FALSE(*current_session(store.backend()));
  EXPECT_TRUE(store.read(kSessionEntry));
  // Five seconds before 1970. The entry is still there, so the call gets as far as the clock and
  // fails on it.
  clock.clock->set_wall_unix_ms(-5000);
  auto before_epoch = current_session(store.backend());
  ASSERT_FALSE(before_epoch);
  EXPECT_EQ(before_epoch.error(), "System clock is not available.");
}

TEST(StoredSession, ATextOver1280UnitsIsRefusedAndTheOldEntryKept) {
  Store store;
  ASSERT_TRUE(save_session_entry(store.backend(), kSession));
  StoredSession big = kSession;
  // The frame is the JSON around the token. Filling it with 1280 - frame letters, each one byte in
  // JSON, gives a text of exactly 1280, the largest that is accepted; one more letter makes 1281.
  const std::size_t frame = json::write(kSession).size() - 3;  // without "acc"
  big.access_token = std::string(1280 - frame, 'a');
  ASSERT_EQ(json::write(big).size(), 1280u);
  ASSERT_TRUE(save_session_entry(store.backend(), big));
  big.access_token.push_back('a');
  auto refused = save_session_entry(store.backend(), big);
  ASSERT_FALSE(refused);
  // A match at position 0 checks only the beginning, leaving the rest of the store's own
  // description open.
  EXPECT_EQ(refused.error().rfind("Could not save the Corvanta ID session to the system credential store: Attribute", 0), 0u);
  // Still 1280 and not 1281: the refused write left the earlier text in place.
  EXPECT_EQ(store.read(kSessionEntry)->size(), 1280u);
}

TEST(StoredSession, SignOutRemovesTheSessionThenThePendingLogin) {
  Store store;
  store.write(kSessionEntry, json::write(kSession));
  store.write(kPendingLoginEntry, "{}");
  // Fails a single removal, the one of the session entry, so the second sign-out below goes
  // through.
  store.memory->fail_next(credstore::MemoryStore::Operation::Remove, credstore::Error::platform_failure("denied"));
  auto failed = delete_session_entry(store.backend());
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(),
            "Could not remove the Corvanta ID session from the system credential store: Platform secure storage failure: denied");
  EXPECT_TRUE(store.read(kPendingLoginEntry)) << "the pending sign-in stays when the session could not go";
  ASSERT_TRUE(delete_session_entry(store.backend()));
  EXPECT_FALSE(store.read(kSessionEntry));
  EXPECT_FALSE(store.read(kPendingLoginEntry));
  // Removing entries that are already absent counts as success, so sign-out can be repeated.
  EXPECT_TRUE(delete_session_entry(store.backend())) << "nobody signed in";
}

TEST(StoredSession, AnExchangeThatStartedBeforeASignOutDoesNotSave) {
  Store store;
  // Stands for an exchange's start: it is read before the sign-out, which makes it stale by the
  // time of the save.
  const std::uint64_t generation = sign_out_generation();
  ASSERT_TRUE(delete_session_entry(store.backend()));
  auto saved = save_session_unless_signed_out(store.backend(), kSession, generation);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "Corvanta ID could not complete sign-in. Please try again.");
  EXPECT_FALSE(store.read(kSessionEntry));
  // The same session saves with a fresh generation, so a sign-out blocks only the exchanges that
  // began before it.
  EXPECT_TRUE(save_session_unless_signed_out(store.backend(), kSession, sign_out_generation()));
  EXPECT_TRUE(store.read(kSessionEntry));
}

}  // namespace
}  // namespace parvello::corvanta_id
