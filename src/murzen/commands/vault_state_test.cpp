/*
 * Checks the vault state on its own, without a backend or real decryption: install_unlocked writes
 * a made-up vault straight into the fields. Snapshots are compared either field by field or as the
 * exact JSON a command would answer. Tests about time move a manual clock, which has to be
 * installed before the vault because install_unlocked reads it for the last activity. The rest
 * cover wiping keys on release, the limits of the auto-lock period and consistency between
 * threads.
 */
#include "src/murzen/commands/vault_state.h"

#include <gtest/gtest.h>

#include <thread>

#include "src/dispatch/dispatcher.h"

namespace parvello::murzen {
namespace {

using namespace std::chrono_literals;

// The snapshot's JSON as the vault commands answer it, through the dispatcher's writer.
std::string answered(const VaultSnapshot& snapshot) {
  return json::write(*dispatch_detail::to_command_result(Answered<VaultSnapshot>(snapshot)));
}

// A manual clock installed for the test: wall time 1,000,000 s.
struct Clocked {
  std::shared_ptr<clock::ManualClock> clock = std::make_shared<clock::ManualClock>(1'000'000'000);
  // Must come after clock, since members are initialised in declaration order.
  clock::ScopedClock scope{clock};
};

ItemSummary summary(std::string id) {
  ItemSummary s;
  s.id = std::move(id);
  s.item_type = "login";
  s.title = "T";
  // Negative, so the JSON test also shows that the sign of a revision survives.
  s.revision = -4;
  return s;
}

void install_unlocked(VaultState& state, std::chrono::nanoseconds period = kUnlockAutoLock) {
  state.with_lock([&](VaultData& d) {
    // The period is set in two places: this one feeds the minutes shown in a snapshot, the one in
    // the vault decides when it locks.
    d.auto_lock = period;
    d.unlocked_vault.emplace();
    d.unlocked_vault->vault_id = "v";
    d.unlocked_vault->auto_lock = period;
    d.unlocked_vault->last_activity = clock::monotonic_now();
    d.unlocked_vault->summaries = {summary("a")};
    // One nonzero byte in each kind of key, so that a key left unwiped shows up in observe_drop.
    d.unlocked_vault->access_key[0] = 1;
    d.unlocked_vault->vault_key[0] = 2;
    d.unlocked_vault->item_keys["a"][0] = 3;
    d.item_records.push_back(EncryptedItem{"a", {1}, {2}, 1, 1});
    // Left at SignedOut on purpose for the snapshot tests: Unlocked can then only come from the
    // held vault, not from the stored status.
    d.status = VaultStatus::SignedOut;
  });
}

// Needs no manual clock, because without a vault no deadline is computed. The untouched period of
// 0 appears as 1 minute.
TEST(VaultSnapshot, FirstSnapshotBytes) {
  VaultState state;
  EXPECT_EQ(answered(vault_snapshot_state(state)),
            R"({"status":"signedOut","email":null,"deviceLabel":null,"pairingCode":null,"items":[],)"
            R"("autoLockMinutes":1,"locksAt":null,"error":null,"unreadableItems":0,"unreadableReason":null})");
}

TEST(VaultSnapshot, HeldVaultReportsUnlockedWithItsSummaries) {
  Clocked c;
  VaultState state;
  install_unlocked(state);
  set_vault_error(state, "old");
  const auto snapshot = vault_snapshot_state(state);
  // The deadline is wall time plus the period, 1,000,000 + 300 = 1,000,300, and 300 s are shown as
  // 5 minutes. An older error stays visible beside the open vault.
  EXPECT_EQ(answered(snapshot),
            R"({"status":"unlocked","email":null,"deviceLabel":null,"pairingCode":null,"items":[)"
            R"({"id":"a","itemType":"login","title":"T","urls":[],"domains":[],"hosts":[],"fieldKinds":[],)"
            R"("username":null,"revision":-4}],"autoLockMinutes":5,"locksAt":1000300,"error":"old",)"
            R"("unreadableItems":0,"unreadableReason":null})");
}

TEST(VaultSnapshot, AutoLockAtExactlyThePeriod) {
  Clocked c;
  VaultState state;
  install_unlocked(state);
  c.clock->advance(299'600ms);
  auto snapshot = vault_snapshot_state(state);
  EXPECT_EQ(snapshot.status, VaultStatus::Unlocked);
  // The wall clock reads 1,000,299.6 s, cut to 1,000,299, and the 0.4 s left are cut to 0.
  EXPECT_EQ(snapshot.locks_at, 1'000'299u);  // the current Unix second
  c.clock->advance(400ms);
  snapshot = vault_snapshot_state(state);
  // 299.6 s and 0.4 s make exactly 300 s: reaching the period is enough, it need not be passed.
  EXPECT_EQ(snapshot.status, VaultStatus::Locked);
  EXPECT_TRUE(snapshot.items.empty());
  state.with_lock([](VaultData& d) {
    EXPECT_FALSE(d.unlocked_vault);
    EXPECT_TRUE(d.item_records.empty());
  });
}

TEST(VaultSnapshot, LocksAtSaturates) {
  // One below the largest number of milliseconds that fits into signed 64-bit nanoseconds, paired
  // below with the longest period that type can hold.
  auto manual = std::make_shared<clock::ManualClock>(std::numeric_limits<std::int64_t>::max() / 1'000'000 - 1);
  clock::ScopedClock scope(manual);
  VaultState state;
  install_unlocked(state, std::chrono::nanoseconds(std::numeric_limits<std::int64_t>::max()));
  EXPECT_TRUE(vault_snapshot_state(state).locks_at.has_value());
}

// Starts at -1 so that an observer that never ran cannot be mistaken for a count of zero.
std::atomic<int> g_observed_nonzero{-1};
// Runs while vault_lock still holds the state's lock, so it must work from its argument and not
// call back into the state.
void observe_drop(const UnlockedVault& vault) {
  int nonzero = 0;
  for (auto b : vault.access_key.span()) nonzero += b != 0;
  for (auto b : vault.vault_key.span()) nonzero += b != 0;
  for (const auto& [id, key] : vault.item_keys) {
    for (auto b : key.span()) nonzero += b != 0;
  }
  g_observed_nonzero = nonzero;
}

TEST(VaultLock, KeysReadZeroBeforeRelease) {
  Clocked c;
  VaultState state;
  install_unlocked(state);
  set_drop_observer_for_testing(&observe_drop);
  vault_lock(state);
  // The observer is global, so it is removed before other tests drop their vaults.
  set_drop_observer_for_testing(nullptr);
  // Without the wipe the count would be 3, one byte from each key that install_unlocked sets.
  EXPECT_EQ(g_observed_nonzero.load(), 0);
  EXPECT_EQ(vault_snapshot_state(state).status, VaultStatus::Locked);
}

TEST(VaultLock, SignedOutLockAnswersLocked) {
  VaultState state;
  vault_lock(state);
  EXPECT_EQ(vault_snapshot_state(state).status, VaultStatus::Locked);
}

// Both ends of the range are covered: 0 is raised to 1, and 61 and the largest 32-bit value are
// cut to 60.
TEST(VaultSetAutoLock, MinutesTable) {
  const std::pair<std::uint32_t, std::uint32_t> cases[] = {{0, 1},   {1, 1},   {5, 5},   {10, 10},
                                                           {15, 15}, {30, 30}, {60, 60}, {61, 60},
                                                           {4294967295u, 60}};
  for (auto [minutes, effective] : cases) {
    VaultState state;
    vault_set_auto_lock(state, minutes);
    EXPECT_EQ(vault_snapshot_state(state).auto_lock_minutes, effective) << minutes;
  }
}

TEST(VaultSetAutoLock, RestartsTheHeldPeriod) {
  Clocked c;
  VaultState state;
  install_unlocked(state);
  c.clock->advance(200s);
  vault_set_auto_lock(state, 15);
  c.clock->advance(800s);
  // The 900 s period restarted at 200 s, so after 800 s more there are 100 s left at wall time
  // 1,001,000. Had the count not restarted, 1000 s would have passed and the vault would be
  // locked.
  auto snapshot = vault_snapshot_state(state);
  EXPECT_EQ(snapshot.status, VaultStatus::Unlocked);
  EXPECT_EQ(snapshot.auto_lock_minutes, 15u);
  EXPECT_EQ(snapshot.locks_at, 1'001'000u + 100u);
}

// The lock-side commands apply the auto-lock first: an expired vault locks
// instead of being revived by a touch or a new period.
TEST(VaultTouch, ExpiredVaultLocksInsteadOfReviving) {
  Clocked c;
  // The clock is shared by both rounds and keeps running; that works because install_unlocked
  // takes its start time from the clock as it stands.
  for (bool use_touch : {true, false}) {
    VaultState state;
    install_unlocked(state);
    c.clock->advance(300s);
    if (use_touch) {
      vault_touch(state);
    } else {
      vault_set_auto_lock(state, 30);
    }
    EXPECT_EQ(vault_snapshot_state(state).status, VaultStatus::Locked) << use_touch;
  }
  VaultState state;
  install_unlocked(state);
  c.clock->advance(299s);
  vault_touch(state);
  c.clock->advance(299s);
  // 598 s after the install, open only because the touch at 299 s moved the last activity.
  EXPECT_EQ(vault_snapshot_state(state).status, VaultStatus::Unlocked);
}

TEST(VaultState, SettersAndStoredStatusWithoutVault) {
  VaultState state;
  set_vault_status(state, VaultStatus::Unavailable);
  set_vault_error(state, "e");
  set_vault_email(state, "a@b");
  set_vault_device_label(state, "Parvello on Linux");
  // A code with a leading zero, which must stay text and keep all its digits in the JSON.
  set_vault_pairing_code(state, "012345");
  EXPECT_EQ(answered(vault_snapshot_state(state)),
            R"({"status":"unavailable","email":"a@b","deviceLabel":"Parvello on Linux","pairingCode":"012345",)"
            R"("items":[],"autoLockMinutes":1,"locksAt":null,"error":"e","unreadableItems":0,"unreadableReason":null})");
}

// An open vault here always has one summary, set under the same hold of the lock. A snapshot put
// together from two different moments could show Unlocked with no items, or items without
// Unlocked.
TEST(VaultState, ConcurrentLockAndSnapshotsStayConsistent) {
  VaultState state;
  std::atomic<bool> stop{false};
  std::thread locker([&] {
    while (!stop) {
      install_unlocked(state);
      vault_lock(state);
    }
  });
  for (int i = 0; i < 2000; ++i) {
    const auto s = vault_snapshot_state(state);
    EXPECT_EQ(s.status == VaultStatus::Unlocked, !s.items.empty());
  }
  // The thread uses state and stop by reference, so it has to end before they go out of scope.
  stop = true;
  locker.join();
}

}  // namespace
}  // namespace parvello::murzen
