/*
 * Runs host matching, search, field reveal and the candidate JSON against a VaultState filled by
 * unlock_with, which goes through the real sealing and decryption. Tests that need time install a
 * Clocked first, because the vault's last activity is read from the clock at unlock and later
 * compared with it. Most expectations compare ids in order, so ranking is tested along with
 * membership. The reveal tests also follow the secret onward into the command answer and check
 * what happens when a stored record is damaged.
 */
#include "src/murzen/commands/vault_lookup.h"

#include <gtest/gtest.h>

#include "src/dispatch/dispatcher.h"
#include "src/murzen/commands/decrypt_items.h"
#include "src/murzen/testing/other_client.h"

namespace parvello::murzen {
namespace {

using namespace std::chrono_literals;
using testing::as_encrypted_item;
using testing::make_item;

struct Clocked {
  std::shared_ptr<clock::ManualClock> clock = std::make_shared<clock::ManualClock>(1'000'000'000);
  // Declared after clock because members are initialised in declaration order and the scope needs
  // the finished pointer.
  clock::ScopedClock scope{clock};
};

struct Item {
  const char* id;
  const char* payload;
};

// An unlocked vault holding these items, sealed and opened for real.
void unlock_with(VaultState& state, const std::vector<Item>& items, std::vector<EncryptedItem>* records = nullptr) {
  // A new key for each call; it must also go into vault_key below, or decrypt_items could not open
  // what was sealed with it here.
  const VaultKey key = testing::random_key();
  std::vector<EncryptedItem> sealed;
  for (const auto& item : items) sealed.push_back(as_encrypted_item(item.id, make_item(key, item.id, item.payload)));
  std::optional<UnlockedVault> vault(std::in_place);
  vault->vault_key = key;
  vault->auto_lock = kUnlockAutoLock;
  vault->last_activity = clock::monotonic_now();
  decrypt_items(*vault, sealed);
  // Copied before the move further down, which hands the sealed records over to the state.
  if (records) *records = sealed;
  state.with_lock([&](VaultData& data) {
    data.auto_lock = kUnlockAutoLock;
    data.unlocked_vault = std::move(vault);
    data.item_records = std::move(sealed);
    data.status = VaultStatus::Unlocked;
  });
}

// Keeps the order of the summaries, so comparing the result checks ranking as well as content.
std::vector<std::string> ids(const std::vector<ItemSummary>& summaries) {
  std::vector<std::string> out;
  for (const auto& s : summaries) out.push_back(s.id);
  return out;
}

// The order matters: the search test expects hits in this order, while the host test expects them
// sorted. "bad" ends in the same letters as example.co.uk but has no dot before them, so it must
// stay out of the host matches.
const std::vector<Item> kShopItems = {
    {"bad", R"({"type":"login","title":"Bad","urls":["https://badexample.co.uk/"]})"},
    {"www", R"({"type":"login","title":"A www","urls":["https://www.example.co.uk/"]})"},
    {"shop", R"({"type":"login","title":"Z shop","urls":["https://shop.example.co.uk/login"]})"},
    {"lower", R"({"type":"login","title":"bank","urls":["bank.test"],"fields":{"username":"Ann"}})"},
    {"upper", R"({"type":"login","title":"Bank","urls":["bank.test"]})"},
    {"prefix", R"({"type":"login","title":"Ban","urls":["https://bank.test/"]})"},
};

TEST(VaultLookup, HostsFitOnlyOnADotBoundary) {
  struct Case {
    const char* entry;
    const char* host;
    bool fits;
  };
  // The entry may equal the host or be a parent of it, never a child: example.co.uk covers
  // shop.example.co.uk but not the reverse. A match at the front of the host does not count, and
  // an empty entry fits nothing.
  const Case cases[] = {{"example.co.uk", "example.co.uk", true},   {"example.co.uk", "shop.example.co.uk", true},
                        {"example.co.uk", "badexample.co.uk", false}, {"example.co.uk", "example.co.uk.evil", false},
                        {"shop.example.co.uk", "example.co.uk", false}, {"", "a", false}};
  for (const auto& c : cases) EXPECT_EQ(fits_host(c.entry, c.host), c.fits) << c.entry << " / " << c.host;
}

TEST(VaultLookup, MatchesBestHostFirstThenTitleBytes) {
  Clocked c;
  VaultState state;
  unlock_with(state, kShopItems);
  // Normalised to shop.example.co.uk: the item saved there scores its
  // length, the www. one matches through its domain only (score 0).
  EXPECT_EQ(ids(vault_matches_for_host(state, " WWW.Shop.Example.co.uk.. ")), (std::vector<std::string>{"shop", "www"}));
  EXPECT_EQ(ids(vault_matches_for_host(state, "www.example.co.uk")), (std::vector<std::string>{"www", "shop"}));
  // Equal scores: byte order of titles, a prefix first, upper case first.
  EXPECT_EQ(ids(vault_matches_for_host(state, "login.bank.test")), (std::vector<std::string>{"prefix", "upper", "lower"}));
  // Once blanks and dots are trimmed nothing is left of this host, and an empty host must match no
  // item rather than all of them.
  EXPECT_TRUE(vault_matches_for_host(state, " .. ").empty());
  EXPECT_TRUE(vault_matches_for_host(state, "example.co.uk.evil").empty());
}

TEST(VaultLookup, SearchTrimsAndFoldsTheQuery) {
  Clocked c;
  VaultState state;
  unlock_with(state, kShopItems);
  EXPECT_EQ(ids(vault_search(state, "  SHOP ")), (std::vector<std::string>{"shop"}));
  // Found through the username "Ann", so the folding applies to the stored text as well as to the
  // query.
  EXPECT_EQ(ids(vault_search(state, "ann")), (std::vector<std::string>{"lower"}));
  // None of the titles contains "bank.test", so these hits come from the host taken out of the
  // url. They stay in vault order and are not sorted by title.
  EXPECT_EQ(ids(vault_search(state, "BANK.TEST")), (std::vector<std::string>{"lower", "upper", "prefix"}));
  // A query that is blank after trimming filters nothing and returns all the items.
  EXPECT_EQ(vault_search(state, " \t ").size(), kShopItems.size());
  EXPECT_TRUE(vault_search(state, "https").empty());  // urls are not searched
}

// The answer has two layers: the outer one fails when decryption fails, the inner one is empty
// when there is no such value. A missing item, a missing field, a null field and a name in the
// wrong case give the empty inner value, while an empty string is a real value.
TEST(VaultLookup, RevealGivesOneFieldExactly) {
  Clocked c;
  VaultState state;
  std::vector<EncryptedItem> records;
  unlock_with(state,
              {{"a", R"({"type":"login","fields":{"password":"p\"\\\n","username":"","otp":null}})"},
               {"damaged", R"({"fields":{"password":"x"}})"}},
              &records);
  // The JSON escapes are decoded: the result is four characters, p, a quote, a backslash and a
  // newline.
  EXPECT_EQ(*reveal_item_field(state, "a", "password"), std::optional<std::string>("p\"\\\n"));
  EXPECT_EQ(*reveal_item_field(state, "a", "username"), std::optional<std::string>(""));
  EXPECT_EQ(*reveal_item_field(state, "a", "Password"), std::nullopt);
  EXPECT_EQ(*reveal_item_field(state, "a", "otp"), std::nullopt);
  EXPECT_EQ(*reveal_item_field(state, "nope", "password"), std::nullopt);
  // Flips one bit in the stored record after the unlock. The failure below shows that a reveal
  // opens the sealed record again instead of reading a plain copy kept since the unlock.
  state.with_lock([](VaultData& data) { data.item_records[1].sealed_payload[30] ^= 1; });
  auto damaged = reveal_item_field(state, "damaged", "password");
  ASSERT_FALSE(damaged);
  EXPECT_EQ(damaged.error().display(), "the vault could not be decrypted");
  // One unreadable item is an error for that call only; the vault stays open.
  EXPECT_TRUE(vault_is_unlocked(state));
}

// The revealed text goes into the answer sent to the page as it is: its
// buffer is moved, so no unwiped copy of the secret is left behind.
TEST(VaultLookup, TheRevealedTextIsMovedIntoTheAnswer) {
  Clocked c;
  VaultState state;
  // The text has to be too long for the string's inline storage. A short string is copied even by
  // a move, and its address would change.
  unlock_with(state, {{"a", R"({"type":"login","fields":{"password":"a password longer than any inline text"}})"}});
  auto revealed = reveal_item_field(state, "a", "password");
  ASSERT_TRUE(revealed && *revealed);
  // Taken before the move, since afterwards the source string no longer owns this buffer.
  const char* buffer = (*revealed)->data();
  const host::CommandResult answer =
      dispatch_detail::to_command_result(Answered<std::optional<std::string>>(std::move(*revealed)));
  ASSERT_TRUE(answer && answer->as_string());
  EXPECT_EQ(*answer->as_string(), "a password longer than any inline text");
  EXPECT_EQ(answer->as_string()->data(), buffer);
}

TEST(VaultLookup, AnExpiredVaultLocksBeforeAnyReadPath) {
  using Path = std::function<bool(VaultState&)>;
  // Each path returns true when it gave nothing, so the same lambda serves for the open and the
  // expired vault. An expired vault must answer empty here, not with an error, since the reveal
  // path dereferences the result unchecked.
  const std::pair<const char*, Path> paths[] = {
      {"search", [](VaultState& s) { return vault_search(s, "").empty(); }},
      {"reveal", [](VaultState& s) { return !*reveal_item_field(s, "lower", "username"); }},
      {"matches", [](VaultState& s) { return vault_matches_for_host(s, "bank.test").empty(); }},
  };
  for (const auto& [name, path] : paths) {
    // A fresh clock and vault for each path, so activity from one cannot prolong another.
    Clocked c;
    VaultState state;
    unlock_with(state, kShopItems);
    c.clock->advance(299s);
    EXPECT_FALSE(path(state)) << name;  // answers, and counts as activity
    c.clock->advance(299s);
    // 598 s after the unlock but only 299 s after the read, so the vault is open only if the read
    // renewed last_activity.
    EXPECT_TRUE(vault_is_unlocked(state)) << name;
    c.clock->advance(300s);
    // Now 599 s have passed since the read, beyond the 300 s period, so the read itself has to
    // lock the vault before it looks anything up.
    EXPECT_TRUE(path(state)) << name;
    EXPECT_EQ(vault_snapshot_state(state).status, VaultStatus::Locked) << name;
  }
}

TEST(VaultLookup, CandidatesCarryNoFieldValue) {
  Clocked c;
  VaultState state;
  unlock_with(state, {{"a", R"({"type":"login","title":"Bank \"1\"","urls":["bank.test"],)"
                            R"("fields":{"password":"secret","username":"ann"}})"},
                      {"b", R"({"title":"Note","urls":["bank.test"]})"}});
  // The password shows up only as a kind name; the username is the one field whose value is
  // included. An item without a type is reported as "unknown", with a null username.
  EXPECT_EQ(vault_candidates_json(vault_matches_for_host(state, "bank.test")),
            R"([{"fieldKinds":["password","username"],"id":"a","itemType":"login","title":"Bank \"1\"","username":"ann"},)"
            R"({"fieldKinds":[],"id":"b","itemType":"unknown","title":"Note","username":null}])");
  EXPECT_EQ(vault_candidates_json({}), "[]");
}

}  // namespace
}  // namespace parvello::murzen
