// The vault's commands against the real backend: PostgreSQL 15 + PostgREST
// behind the recording /rest/v1 proxy, with the vault tables under row
// security and a memory credential store holding the session.
#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <thread>

#include "platform/credstore/memory_store.h"
#include "src/corvanta_id/identity_settings.h"
#include "src/corvanta_id/stored_session.h"
#include "src/murzen/commands/add_login_item.h"
#include "src/murzen/commands/device_key.h"
#include "src/murzen/commands/vault_unlock.h"
#include "src/murzen/repository/device_row.h"
#include "tests/murzen/vault_backend.h"

namespace parvello::murzen {
namespace {

using http::testing::Reply;
using http::testing::TestServer;
using testing::VaultBackend;

// The token's subject, the vault's owner and the name of the device key entry all have to be this
// one user. The raw SQL in the tests repeats it, and the vault's id, as literals, so a change here
// needs the same change there.
constexpr const char* kUser = "user-1";
constexpr const char* kVault = "vault-1";

class VaultBackendSuite : public ::testing::Test {
 protected:
  // A failed ASSERT here keeps the test body from running, so no test goes on without PostgreSQL
  // and PostgREST. The address goes into env only once the server is known to be up.
  void SetUp() override {
    ASSERT_TRUE(backend.ready());
    sign_in(backend.token(kUser));
    env = VaultEnvironment{store, backend.server().base_url(), "anon-key"};
  }
  // Writes over the session already stored, so a test can change tokens half way. The stored
  // expiry stays far in the future whatever the token's own exp says, which lets a test pair a
  // session that looks current with a token the backend refuses.
  void sign_in(const std::string& token) {
    corvanta_id::StoredSession session{token, "refresh", 4'000'000'000u, {kUser, "one@example.test"}};
    (void)credstore::Entry::open(store, corvanta_id::kCredentialService, corvanta_id::kSessionEntry)
        ->write(json::write(session));
  }
  std::string status() { return std::string(vault_status_text(vault_snapshot_state(state).status)); }
  // This device's row as the backend holds it.
  std::optional<DeviceRow> device_row() {
    // The outer check is a store that could not be read, the inner one a store without an entry;
    // both count as no device. The row is then read with a fresh token, not the session in the
    // store, so it can be fetched whatever a test has done to that session.
    auto key = load_device_key(store, kUser);
    if (!key || !*key) return std::nullopt;
    auto client = vault_client(env.backend_base_url, "anon-key", backend.token(kUser), kUser);
    auto row = fetch_device_row(*client, (*key)->device_id);
    return row ? *row : std::nullopt;
  }
  bool approve() {
    // Wraps the access key for the public key as the backend returned it, not for one taken from
    // local state, so a key damaged in storage would show up as an unlock that fails. Without an
    // enrolled device there is no row and the answer is false.
    auto row = device_row();
    if (!row) return false;
    return backend.approve_device(row->id, *decode_bytea(row->public_key));
  }
  // Vault, enrollment and approval: ready to unlock.
  void enrolled_and_approved() {
    // The order is fixed: make_vault generates the access key that the approval wraps, and
    // enrollment inserts the row that the approval updates. A failed ASSERT leaves this helper
    // only, not the test that called it.
    ASSERT_TRUE(backend.make_vault(kVault, kUser));
    ASSERT_TRUE(begin_device_enrollment(env, state, crypto::system_random()));
    ASSERT_TRUE(approve());
  }

  VaultBackend backend;
  std::shared_ptr<credstore::MemoryStore> store = std::make_shared<credstore::MemoryStore>();
  VaultEnvironment env;
  VaultState state;
};

TEST_F(VaultBackendSuite, TheRoadFromNoVaultToUnlockedItems) {
  EXPECT_EQ(vault_refresh(env, state)->status, VaultStatus::NoVault);
  ASSERT_TRUE(backend.make_vault(kVault, kUser));
  EXPECT_EQ(vault_refresh(env, state)->status, VaultStatus::NotEnrolled);

  auto enrolled = begin_device_enrollment(env, state, crypto::system_random());
  ASSERT_TRUE(enrolled) << enrolled.error();
  const std::string code = *enrolled->pairing_code;
  auto row = device_row();
  ASSERT_TRUE(row);
  EXPECT_EQ(row->name, "Parvello on Linux");
  EXPECT_EQ(row->platform, "linux");
  EXPECT_EQ(row->status, "pending");
  // PostgREST gives a bytea as the two characters \x and two hex digits per byte: 2 + 2 * 65 =
  // 132, so the key is 65 bytes long.
  EXPECT_EQ(row->public_key.size(), 132u);
  EXPECT_FALSE(row->wrapped_ak);

  // Pending: the poll keeps the code and the status.
  auto pending = vault_poll_enrollment(env, state);
  ASSERT_TRUE(pending) << pending.error();
  EXPECT_EQ(pending->pairing_code, code);
  EXPECT_EQ(pending->status, VaultStatus::NotEnrolled);

  // Five rows, each with another fate: i1 and i2 are readable in the two payload forms, i3 has a
  // wrapped key that no longer opens, i4 is filtered out as deleted and i5 cannot be decoded at
  // all. The unlock below therefore shows two items and counts one as unreadable.
  ASSERT_TRUE(backend.add_item(kVault, kUser, "i1", R"({"type":"login","title":"Bank","urls":["bank.test"],"fields":{"username":"u"}})"));
  ASSERT_TRUE(backend.add_item(kVault, kUser, "i2", R"({"title":"Short"})", /*short_form=*/true));
  ASSERT_TRUE(backend.add_item(kVault, kUser, "i3", R"({"title":"Damaged"})", false, /*damage=*/true));
  ASSERT_TRUE(backend.add_item(kVault, kUser, "i4", R"({"title":"Gone"})", false, false, /*deleted=*/true));
  // Written by hand because add_item seals a well-formed record each time. The nonce is two bytes
  // long and the ciphertext and key are empty, which the table accepts.
  ASSERT_TRUE(backend.server().sql("insert into public.murzen_items (id, vault_id, owner_id, nonce, ciphertext, "
                                   "wrapped_item_key) values ('i5', 'vault-1', 'user-1', '\\x0102', '\\x', '\\x');"));
  ASSERT_TRUE(approve());
  EXPECT_EQ(vault_refresh(env, state)->status, VaultStatus::Locked);  // approved: the refresh never unlocks
  // Once the row is approved the poll does the unlock itself: it takes the wrapped key, reads the
  // items and drops the pairing code, with no separate vault_unlock call.
  auto unlocked = vault_poll_enrollment(env, state);
  ASSERT_TRUE(unlocked) << unlocked.error();
  EXPECT_EQ(unlocked->status, VaultStatus::Unlocked);
  EXPECT_FALSE(unlocked->pairing_code);
  ASSERT_EQ(unlocked->items.size(), 2u);
  EXPECT_EQ(unlocked->items[0].title, "Bank");
  EXPECT_EQ(unlocked->items[0].username, "u");
  EXPECT_EQ(unlocked->items[1].title, "Short");
  EXPECT_EQ(unlocked->unreadable_items, 1u);  // the undecodable record is dropped uncounted
  EXPECT_EQ(unlocked->unreadable_reason, "item key: the vault could not be decrypted");
  EXPECT_EQ(unlocked->auto_lock_minutes, 5u);
  EXPECT_EQ(unlocked->email, "one@example.test");

  // A sync picks up a new item with the keys already held.
  ASSERT_TRUE(backend.add_item(kVault, kUser, "i6", R"({"title":"New"})"));
  auto synced = vault_sync(env, state);
  ASSERT_TRUE(synced) << synced.error();
  // The two readable items and i6; i3 stays out of the list on each read.
  EXPECT_EQ(synced->items.size(), 3u);

  // The targets on the wire, with their encoding.
  bool saw_items_read = false;
  // The whole target is compared, so the order of the parameters and the %2C for each comma count
  // too. The deleted_at filter is why i4 never reaches the client.
  for (const auto& t : backend.server().targets()) {
    saw_items_read |= t == "/rest/v1/murzen_items?vault_id=eq.vault-1&deleted_at=is.null&"
                           "select=id%2Cschema_version%2Cnonce%2Cciphertext%2Cwrapped_item_key%2Crevision&"
                           "order=created_at.asc";
  }
  EXPECT_TRUE(saw_items_read);

  // A locked vault is not synced: nothing is sent.
  vault_lock(state);
  const auto before = backend.server().requests().size();
  EXPECT_EQ(vault_sync(env, state)->status, VaultStatus::Locked);
  EXPECT_EQ(backend.server().requests().size(), before);
  EXPECT_EQ(vault_refresh(env, state)->status, VaultStatus::Locked);
  EXPECT_EQ(vault_unlock(env, state)->status, VaultStatus::Unlocked);
}

TEST_F(VaultBackendSuite, ActiveRowWithoutKeyAndVanishedRow) {
  ASSERT_TRUE(backend.make_vault(kVault, kUser));
  ASSERT_TRUE(begin_device_enrollment(env, state, crypto::system_random()));
  ASSERT_TRUE(backend.server().sql("update public.murzen_devices set status = 'active';"));
  // The row says active but wrapped_ak is still null. The same condition comes back in two ways:
  // vault_unlock fails with the text as its error, while the poll succeeds and carries the text in
  // an Unavailable snapshot.
  auto unlock = vault_unlock(env, state);
  ASSERT_FALSE(unlock);
  EXPECT_EQ(unlock.error(), "This device has no key yet. Approve it again.");
  auto polled = vault_poll_enrollment(env, state);
  ASSERT_TRUE(polled);
  EXPECT_EQ(polled->status, VaultStatus::Unavailable);
  EXPECT_EQ(polled->error, "This device has no key yet. Approve it again.");

  // Letter case matters: "Active" is another status, and the key goes.
  ASSERT_TRUE(backend.server().sql("update public.murzen_devices set status = 'Active';"));
  EXPECT_EQ(vault_refresh(env, state)->status, VaultStatus::NotEnrolled);
  EXPECT_FALSE(*load_device_key(store, kUser));
}

TEST_F(VaultBackendSuite, LookupFailuresOfTheRefreshAreReportedInTheSnapshot) {
  ASSERT_TRUE(backend.make_vault(kVault, kUser));
  // The token ran out a minute ago, but the stored session does not say so, which is how the
  // request gets as far as PostgREST. The refresh still returns a value: the failure is in its
  // status and error.
  sign_in(backend.token(kUser, -60));  // a real 401 from PostgREST
  auto expired = vault_refresh(env, state);
  ASSERT_TRUE(expired);
  EXPECT_EQ(expired->status, VaultStatus::Unavailable);
  EXPECT_EQ(expired->error, "the vault returned a malformed value: your Corvanta ID session has expired. Sign in again.");
  sign_in(backend.token(kUser));

  // Left without its closing brace so that a case can add to the object. The one that appends a
  // second "id" checks that a repeated member makes the response unreadable, instead of one of the
  // two values winning.
  const std::string vault_row = R"({"id":"v","owner_id":"user-1","wrapped_vault_key":"\\x","key_version":1)";
  struct Case {
    Reply reply;
    const char* detail;
  };
  // Status 402, status 500 and a dropped connection share one text, while 403 and 404 have their
  // own. The cases with status 200 have the wrong shape: an object for the array, an empty body, a
  // repeated member and a fractional key_version.
  const Case cases[] = {
      {Reply(TestServer::response(402, "[]")), "the vault could not be reached"},
      {Reply(TestServer::response(500, "[]")), "the vault could not be reached"},
      {Reply(TestServer::response(403, "[]")), "the vault refused that request for this account"},
      {Reply(TestServer::response(404, "[]")), "the vault is not available"},
      {Reply(TestServer::response(200, "{}")), "the vault returned an unreadable response"},
      {Reply(TestServer::response(200, "")), "the vault returned an unreadable response"},
      {Reply(TestServer::response(200, "[" + vault_row + R"(,"id":"w"}])")), "the vault returned an unreadable response"},
      {Reply(TestServer::response(200, R"([{"id":"v","owner_id":"user-1","wrapped_vault_key":"\\x","key_version":2.5}])")),
       "the vault returned an unreadable response"},
      {Reply::hang_up(), "the vault could not be reached"},
  };
  for (const auto& c : cases) {
    // The override holds c by reference, so it is good for this pass only. The next pass replaces
    // it, and the last one is cleared after the loop before another request is made.
    backend.server().set_override([&](const auto&) { return std::optional<Reply>(c.reply); });
    auto answer = vault_refresh(env, state);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, VaultStatus::Unavailable);
    EXPECT_EQ(answer->error, std::string("the vault returned a malformed value: ") + c.detail);
  }
  backend.server().set_override(nullptr);
  // The status recovers at once, as the vault is found and this device has no key. The error does
  // not: it is still the text of the last case, the dropped connection.
  EXPECT_EQ(vault_refresh(env, state)->status, VaultStatus::NotEnrolled);
  EXPECT_EQ(vault_snapshot_state(state).error,
            "the vault returned a malformed value: the vault could not be reached");  // kept until an unlock
}

TEST_F(VaultBackendSuite, RefusedInsertLeavesNoEntry) {
  std::string body;
  // The character takes three bytes, so the body is 1500 bytes. The 900 expected below are 300
  // whole characters: the message is cut by characters, and a cut at 300 bytes would fail here.
  for (int i = 0; i < 500; ++i) body += "\xe2\x82\xac";
  backend.server().set_override([&](const http::testing::ReceivedRequest& r) -> std::optional<Reply> {
    // Only the insert is refused; other requests fall through to PostgREST.
    if (r.request_line().starts_with("POST")) return Reply(TestServer::response(409, body));
    return std::nullopt;
  });
  auto answer = begin_device_enrollment(env, state, crypto::system_random());
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "the vault refused that request (409): " + body.substr(0, 900));
  // A key without a row on the backend could never be approved, so a refused enrollment must leave
  // none in the store.
  EXPECT_FALSE(*load_device_key(store, kUser));
}

TEST_F(VaultBackendSuite, UnlockRacingLockEndsInOneWholeState) {
  enrolled_and_approved();
  ASSERT_TRUE(backend.add_item(kVault, kUser, "i1", R"({"title":"A"})"));
  std::atomic<bool> done{false};
  std::thread locker([&] {
    while (!done) vault_lock(state);
  });
  // Each unlock has to succeed even when the other thread locks the vault before the call returns.
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(vault_unlock(env, state));
  done = true;
  locker.join();
  state.with_lock([](VaultData& d) {
    // Either order of the last lock and unlock is fine, a mixture is not: keys without records, or
    // records without keys. The test needs its one item for this, since an unlocked empty vault
    // would have no records either.
    EXPECT_EQ(d.unlocked_vault.has_value(), !d.item_records.empty());
  });
}

TEST_F(VaultBackendSuite, ASyncThatLosesItsVaultFails) {
  enrolled_and_approved();
  ASSERT_TRUE(vault_unlock(env, state));
  // Lock the vault while the sync waits for its items.
  backend.server().set_override([&](const http::testing::ReceivedRequest& r) -> std::optional<Reply> {
    // Runs while vault_sync waits for the reply, so the sync must not hold the state's lock across
    // a request: vault_lock would wait for the sync, and the sync for this reply.
    if (r.request_line().find("murzen_items") != std::string::npos) vault_lock(state);
    return std::nullopt;
  });
  auto synced = vault_sync(env, state);
  // A sync that starts on a locked vault answers with a Locked snapshot. One that loses the vault
  // on the way is an error, because the items it fetched can no longer be stored.
  ASSERT_FALSE(synced);
  EXPECT_EQ(synced.error(), "the vault returned a malformed value: the vault is locked");
}

// The vault locks while the proxy holds the insert: the row is stored, no
// summary is added, and the answer shows the vault locked.
TEST_F(VaultBackendSuite, ALockDuringTheInsertKeepsTheRowAndAnswersLocked) {
  enrolled_and_approved();
  ASSERT_TRUE(vault_unlock(env, state));
  backend.server().set_override([&](const http::testing::ReceivedRequest& r) -> std::optional<Reply> {
    if (r.request_line().starts_with("POST /rest/v1/murzen_items")) vault_lock(state);
    return std::nullopt;
  });
  auto answer = add_login_item(env, state, "Bank", "ann", "pw", "bank.test", crypto::system_random());
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer->status, VaultStatus::Locked);
  EXPECT_TRUE(answer->items.empty());
  backend.server().set_override(nullptr);
  auto client = vault_client(env.backend_base_url, "anon-key", backend.token(kUser), kUser);
  auto rows = fetch_items(*client, kVault);
  ASSERT_TRUE(rows);
  EXPECT_EQ(rows->size(), 1u);
  // Unlocking again reads the row back and decrypts it, which shows that the insert was sealed
  // with the vault's real key although the lock came during the request.
  EXPECT_EQ(vault_unlock(env, state)->items.at(0).title, "Bank");
}

TEST_F(VaultBackendSuite, AddingALoginFailsWithoutChangingTheList) {
  enrolled_and_approved();
  // Locked: nothing is sent.
  auto before = backend.server().requests().size();
  auto locked = add_login_item(env, state, "t", "u", "p", "", crypto::system_random());
  // Unlike vault_sync, which answers a locked vault with a snapshot, adding a login is an error
  // here, so the caller cannot take it for saved.
  EXPECT_EQ(locked.error(), "Unlock your vault before saving a login.");
  EXPECT_EQ(backend.server().requests().size(), before);

  ASSERT_TRUE(vault_unlock(env, state));
  std::string body(400, 'x');
  backend.server().set_override([&](const http::testing::ReceivedRequest& r) -> std::optional<Reply> {
    if (r.request_line().starts_with("POST")) return Reply(TestServer::response(409, body));
    return std::nullopt;
  });
  auto refused = add_login_item(env, state, "t", "u", "p", "", crypto::system_random());
  // The same limit as for enrollment: of 400 one-byte characters the first 300 are kept.
  EXPECT_EQ(refused.error(), "the vault refused that request (409): " + body.substr(0, 300));
  EXPECT_TRUE(vault_snapshot_state(state).items.empty());
  backend.server().set_override(nullptr);

  // A session gone meanwhile: signed out, nothing saved, nothing sent.
  (void)credstore::Entry::open(store, corvanta_id::kCredentialService, corvanta_id::kSessionEntry)->remove();
  before = backend.server().requests().size();
  auto signed_out = add_login_item(env, state, "t", "u", "p", "", crypto::system_random());
  ASSERT_TRUE(signed_out);
  // The answer says why nothing was saved, though the vault stays held.
  EXPECT_EQ(signed_out->status, VaultStatus::SignedOut);
  EXPECT_TRUE(signed_out->items.empty());
  EXPECT_EQ(vault_snapshot_state(state).status, VaultStatus::Unlocked);
  EXPECT_EQ(vault_snapshot_state(state).items.size(), 0u);
  EXPECT_EQ(backend.server().requests().size(), before);
}

// Figures, not limits: the unlock of 1,000 items, and how long the state's
// lock is held by a sync of them, seen by a reader waiting for it.
TEST_F(VaultBackendSuite, FiguresForAThousandItems) {
  enrolled_and_approved();
  std::string values;
  for (int i = 0; i < 1000; ++i) {
    const std::string id = "item-" + std::to_string(i);
    // Sealed with the key that make_vault generated, so this has to follow enrolled_and_approved.
    // The rows go in as one statement instead of a thousand.
    auto c = testing::make_item(backend.vault_key, id, R"({"type":"login","title":"Site )" + std::to_string(i) +
                                                          R"(","urls":["https://s)" + std::to_string(i) +
                                                          R"(.test/"],"fields":{"username":"u","password":"p"}})");
    values += std::string(values.empty() ? "" : ",") + "('" + id + "','vault-1','user-1'," + testing::sql_bytea(c.nonce) +
              "," + testing::sql_bytea(c.ciphertext) + "," + testing::sql_bytea(c.wrapped_item_key) + ")";
  }
  ASSERT_TRUE(backend.server().sql(
      "insert into public.murzen_items (id, vault_id, owner_id, nonce, ciphertext, wrapped_item_key) values " + values + ";"));
  const auto t0 = std::chrono::steady_clock::now();
  auto unlocked = vault_unlock(env, state);
  const auto unlock_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  ASSERT_TRUE(unlocked);
  EXPECT_EQ(unlocked->items.size(), 1000u);

  std::atomic<bool> done{false};
  std::atomic<std::int64_t> longest_wait_us{0};
  std::thread reader([&] {
    while (!done) {
      const auto s = std::chrono::steady_clock::now();
      // The empty body makes the time measured the wait for the lock and nothing else.
      state.with_lock([](VaultData&) {});
      const auto waited = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - s).count();
      // This thread is the only writer of the maximum, so a separate compare and store lose
      // nothing.
      if (waited > longest_wait_us) longest_wait_us = waited;
    }
  });
  ASSERT_TRUE(vault_sync(env, state));
  done = true;
  reader.join();
  std::cout << "[FIGURE] unlock of 1000 items against PostgREST: " << unlock_ms << " ms\n"
            << "[FIGURE] longest wait for the vault lock during a 1000-item sync: " << longest_wait_us / 1000.0
            << " ms\n";
}

}  // namespace
}  // namespace parvello::murzen
