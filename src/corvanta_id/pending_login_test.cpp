/*
 * Checks the life of a pending sign-in: the random verifier text and its challenge, the authorize
 * address, the stored JSON form, and the rules by which a callback consumes the entry. The storage
 * tests hand the backend of a testing::Store to the functions under test and look at the same
 * entry through the store's own read and write. Store failures are armed with fail_next just
 * before the call that should meet them, which ties each error text to one store operation.
 */
#include "src/corvanta_id/pending_login.h"

#include <gtest/gtest.h>

#include <array>

#include "src/corvanta_id/test_support.h"

namespace parvello::corvanta_id {
namespace {

using testing::Store;

bool pkce_alphabet(const std::string& text) {
  for (char c : text) {
    // The cast is needed because isalnum is undefined for a negative char. An empty text passes
    // this check, so the test compares the length separately.
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
  }
  return true;
}

TEST(PendingLogin, VerifierStateAndChallengeAre43UrlSafeCharacters) {
  std::array<std::uint8_t, kPkceRandomBytes> bytes{};
  // The bytes F9 FA FB form one base64 group whose first six bits are 62: '-' in the URL-safe
  // alphabet but '+' in the standard one. The wrong alphabet would therefore fail the character
  // check.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(0xF0 + i);
  const std::string verifier = pkce_text(bytes);
  EXPECT_EQ(verifier.size(), 43u);
  EXPECT_TRUE(pkce_alphabet(verifier));
  // SHA-256 then base64url, as computed independently.
  EXPECT_EQ(code_challenge("dBjftJeZ4CVP-mJ92K27uhbUJU1p1r_wW1gFWFOEjXk"), "ngF5GsXcbwljx6u133FFr3Xht9xooA_DuaX_3QwODtc");
}

TEST(PendingLogin, AuthorizeUrlHasTheSixPairsInOrder) {
  // The redirect address is one form value, so its ':' and '/' must appear as %3A and %2F. The
  // exact text also fixes the order of the pairs.
  EXPECT_EQ(*authorize_url("https://id.example.test", "CH", "ST"),
            "https://id.example.test/auth/connect/login?client_id=com.tabrinhold.parvello"
            "&redirect_uri=parvello%3A%2F%2Fauth%2Fcallback&code_challenge=CH&code_challenge_method=S256"
            "&state=ST&response_type=code");
  EXPECT_EQ(*authorize_url("http://127.0.0.2:4100", "a", "b"),
            "http://127.0.0.2:4100/auth/connect/login?client_id=com.tabrinhold.parvello"
            "&redirect_uri=parvello%3A%2F%2Fauth%2Fcallback&code_challenge=a&code_challenge_method=S256"
            "&state=b&response_type=code");
  EXPECT_FALSE(authorize_url("not a url", "a", "b"));
}

TEST(PendingLogin, StoredFormIsCompactInMemberOrder) {
  EXPECT_EQ(json::write(PendingLogin{"v", "s", 7}), R"({"verifier":"v","state":"s","started_at":7})");
}

// The first and last characters differ from the filler, so the cases below can drop or change
// either end.
const std::string kState = "stateAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAZ";
// Built from kState, which must stay defined above it because these globals are initialised in
// order. The start time of 1000 makes the age in the cases easy to read: now 1600 is 600 seconds.
const std::string kPending = R"({"verifier":"ver","state":")" + kState + R"(","started_at":1000})";

TEST(PendingLogin, ConsumeFollowsTheAgeStateAndErrorRules) {
  struct Case {
    const char* what;
    std::string stored;  // empty: no entry
    std::string state;
    bool has_error;
    std::optional<std::uint64_t> now;
    std::optional<std::string> error;  // none: the pending login is given
    bool kept;
  };
  // Same length as the stored state and different only at the end, so a comparison of a prefix or
  // of the length alone would be caught.
  std::string wrong_last = kState;
  wrong_last.back() = 'Y';
  const std::string expired = "This sign-in request has expired. Please try again.";
  const std::string invalid = "Corvanta ID returned an invalid sign-in response. Please start again.";
  // An age of 600 seconds passes and 601 does not, while a start in the future passes. An expired
  // entry is removed, but a wrong state or an unreadable entry leaves it in place, so a stray
  // callback cannot end a sign-in that is still under way.
  const std::vector<Case> cases = {
      {"exactly 600 s", kPending, kState, false, 1600, std::nullopt, false},
      {"601 s", kPending, kState, false, 1601, expired, false},
      {"clock before 1970", kPending, kState, false, std::nullopt, expired, false},
      {"started in the future", kPending, kState, false, 10, std::nullopt, false},
      {"no entry", "", kState, false, 1000, expired, false},
      {"last character differs", kPending, wrong_last, false, 1000, invalid, true},
      {"empty state", kPending, "", false, 1000, invalid, true},
      {"shorter state", kPending, kState.substr(1), false, 1000, invalid, true},
      {"error kept for a later callback", kPending, kState, true, 1000, std::nullopt, true},
      {"unreadable", R"({"verifier":"v","state":"s"})", kState, false, 1000,
       "The pending sign-in state is unreadable. Please start again.", true},
      {"duplicate member", R"({"verifier":"v","verifier":"v","state":"s","started_at":1})", kState, false, 1000,
       "The pending sign-in state is unreadable. Please start again.", true},
      {"trailing text", kPending + "x", kState, false, 1000,
       "The pending sign-in state is unreadable. Please start again.", true},
  };
  for (const auto& c : cases) {
    // A new store for each row keeps an entry left by one case out of the next.
    Store store;
    if (!c.stored.empty()) store.write(kPendingLoginEntry, c.stored);
    auto got = consume_pending_login(store.backend(), ConsumeRequest{c.state, c.has_error}, c.now);
    if (c.error) {
      ASSERT_FALSE(got) << c.what;
      EXPECT_EQ(got.error(), *c.error) << c.what;
    } else {
      ASSERT_TRUE(got) << c.what << ": " << got.error();
      EXPECT_EQ(got->verifier, "ver") << c.what;
    }
    EXPECT_EQ(store.read(kPendingLoginEntry).has_value(), c.kept) << c.what;
  }
}

TEST(PendingLogin, StoreFailuresCarryTheStoresDescription) {
  Store store;
  store.memory->fail_next(credstore::MemoryStore::Operation::Open, credstore::Error::no_storage_access("bus down"));
  auto opened = store_pending_login(store.backend(), kPending);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(), "The system credential store is unavailable: Couldn't access platform secure storage: bus down");
  store.memory->fail_next(credstore::MemoryStore::Operation::Write, credstore::Error::platform_failure("denied"));
  auto written = store_pending_login(store.backend(), kPending);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "Could not securely prepare sign-in: Platform secure storage failure: denied");
  // Both attempts to store failed above, so there is nothing to remove here.
  EXPECT_TRUE(clear_pending_login(store.backend())) << "a missing entry counts as cleared";
  store.write(kPendingLoginEntry, kPending);
  store.memory->fail_next(credstore::MemoryStore::Operation::Remove, credstore::Error::platform_failure("denied"));
  auto cleared = clear_pending_login(store.backend());
  ASSERT_FALSE(cleared);
  EXPECT_EQ(cleared.error(), "Could not clear secure sign-in state: Platform secure storage failure: denied");
  // A failed removal is reported and the entry is still there.
  EXPECT_TRUE(store.read(kPendingLoginEntry));
}

TEST(PendingLogin, AMatchedEntryThatCannotBeDeletedIsReported) {
  Store store;
  store.write(kPendingLoginEntry, kPending);
  store.memory->fail_next(credstore::MemoryStore::Operation::Remove, credstore::Error::platform_failure("denied"));
  // State and age are both good (1000 - 1000 = 0), so the removal is the sole failure. The
  // verifier is withheld, because an entry that stays behind could be consumed a second time.
  auto got = consume_pending_login(store.backend(), ConsumeRequest{kState, false}, 1000);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), "Could not consume secure sign-in state: Platform secure storage failure: denied");
}

TEST(PendingLogin, StatesMatchOnlyWhenEqualAndNotEmpty) {
  EXPECT_TRUE(states_match("abc", "abc"));
  EXPECT_FALSE(states_match("abc", "abd"));
  EXPECT_FALSE(states_match("abc", "ab"));
  // Equal but empty texts must not match, or a callback without a state could pass against an
  // empty stored one.
  EXPECT_FALSE(states_match("", ""));
}

}  // namespace
}  // namespace parvello::corvanta_id
