/*
 * Holds the operations on VaultState and decides when an unlocked vault expires. No timer runs
 * here: the snapshot, touch, period and is-unlocked calls first compare the last activity with the
 * clock and lock an expired vault before doing their own work. Locking always passes through
 * lock_vault_locked and drop_unlocked_vault, so the keys are wiped before their memory goes. The
 * mutex is not recursive, so code running inside with_lock may call only the functions that take
 * VaultData or the vault itself, never those that take VaultState.
 */
#include "src/murzen/commands/vault_state.h"

#include <algorithm>
#include <atomic>
#include <limits>

#include "platform/crypto/secret.h"
#include "platform/json/json.h"

namespace parvello::murzen {

namespace {

// Atomic because it is set without the state's lock while another thread may be dropping a vault.
std::atomic<DropObserver> g_drop_observer{nullptr};

// Counts a last activity later than now as zero elapsed time, so the time left never exceeds the
// period.
std::chrono::nanoseconds elapsed_since(clock::Instant last, clock::Instant now) {
  return now >= last ? std::chrono::duration_cast<std::chrono::nanoseconds>(now - last)
                     : std::chrono::nanoseconds(0);
}

template <class F>
void set_field(VaultState& state, F&& f) {
  state.with_lock([&](VaultData& data) { f(data); });
}

}  // namespace

std::string_view vault_status_text(VaultStatus status) noexcept { return json::enum_text(status); }

// The stored status is visible only while no vault is held; with one held, the snapshot reports
// Unlocked whatever was stored here.
void set_vault_status(VaultState& state, VaultStatus status) {
  set_field(state, [&](VaultData& d) { d.status = status; });
}
void set_vault_error(VaultState& state, std::optional<std::string> error) {
  set_field(state, [&](VaultData& d) { d.error = std::move(error); });
}
void set_vault_email(VaultState& state, std::optional<std::string> email) {
  set_field(state, [&](VaultData& d) { d.email = std::move(email); });
}
void set_vault_device_label(VaultState& state, std::optional<std::string> label) {
  set_field(state, [&](VaultData& d) { d.device_label = std::move(label); });
}
void set_vault_pairing_code(VaultState& state, std::optional<std::string> code) {
  set_field(state, [&](VaultData& d) { d.pending_pairing_code = std::move(code); });
}

void drop_unlocked_vault(std::optional<UnlockedVault>& vault) {
  // An empty optional is fine and does not reach the observer, so dropping twice is harmless.
  if (!vault) return;
  crypto::secure_wipe(vault->access_key.span());
  crypto::secure_wipe(vault->vault_key.span());
  for (auto& [id, key] : vault->item_keys) crypto::secure_wipe(key.span());
  // Loaded once, so the pointer tested is the pointer called even if it is changed meanwhile.
  if (DropObserver observer = g_drop_observer.load()) observer(*vault);
  vault.reset();
}

void lock_vault_locked(VaultData& data) {
  drop_unlocked_vault(data.unlocked_vault);
  data.item_records.clear();
  // clear() alone keeps the vector's capacity; this asks for that memory back too.
  data.item_records.shrink_to_fit();
  data.status = VaultStatus::Locked;
}

void apply_auto_lock_locked(VaultData& data, clock::Instant now) {
  // Without a vault the stored status stays as it is, so SignedOut or NoVault does not turn into
  // Locked by the passing of time.
  if (!data.unlocked_vault) return;
  if (elapsed_since(data.unlocked_vault->last_activity, now) >= data.unlocked_vault->auto_lock) {
    lock_vault_locked(data);
  }
}

bool vault_is_unlocked(VaultState& state) {
  return state.with_lock([](VaultData& data) {
    apply_auto_lock_locked(data, clock::monotonic_now());
    return data.unlocked_vault.has_value();
  });
}

VaultSnapshot vault_snapshot_state(VaultState& state) {
  return state.with_lock([](VaultData& data) {
    apply_auto_lock_locked(data, clock::monotonic_now());
    VaultSnapshot snapshot;
    if (const auto& vault = data.unlocked_vault) {
      snapshot.items = vault->summaries;
      // The clock is read again after the expiry check, so slightly more time may have passed by
      // now; the max below keeps the rest from going negative.
      const auto elapsed = elapsed_since(vault->last_activity, clock::monotonic_now());
      const auto left = std::max(vault->auto_lock - elapsed, std::chrono::nanoseconds(0));
      // Rounded down to whole seconds: after 299.6 s of a 300 s period, 0.4 s are left and count
      // as 0.
      const auto remaining = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(left).count());
      const std::uint64_t now = clock::now_unix_secs();
      const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
      // Saturates instead of wrapping, by comparing before adding.
      snapshot.locks_at = remaining > max - now ? max : now + remaining;
      snapshot.status = VaultStatus::Unlocked;
      snapshot.unreadable_items = vault->unreadable_count;
      snapshot.unreadable_reason = vault->unreadable_reason;
    } else {
      snapshot.status = data.status;
    }
    snapshot.email = data.email;
    snapshot.device_label = data.device_label;
    snapshot.pairing_code = data.pending_pairing_code;
    snapshot.error = data.error;
    // Whole minutes, at least 1: 300 s gives 5, and the initial period of 0 is shown as 1.
    const auto minutes = std::chrono::duration_cast<std::chrono::seconds>(data.auto_lock).count() / 60;
    snapshot.auto_lock_minutes = static_cast<std::uint32_t>(
        std::clamp<std::int64_t>(minutes, 1, std::numeric_limits<std::uint32_t>::max()));
    return snapshot;
  });
}

// Sets Locked even when no vault was held, so a signed-out state also reads Locked afterwards.
void vault_lock(VaultState& state) {
  state.with_lock([](VaultData& data) { lock_vault_locked(data); });
}

void vault_touch(VaultState& state) {
  state.with_lock([](VaultData& data) {
    const auto now = clock::monotonic_now();
    apply_auto_lock_locked(data, now);
    if (data.unlocked_vault) data.unlocked_vault->last_activity = now;
  });
}

void vault_set_auto_lock(VaultState& state, std::uint32_t minutes) {
  // Limits the period to 1 to 60 minutes: 0 becomes 1 and 61 becomes 60.
  const std::uint32_t effective = minutes == 0 ? 1 : std::min<std::uint32_t>(minutes, 60);
  const std::chrono::nanoseconds period = std::chrono::minutes(effective);
  state.with_lock([&](VaultData& data) {
    const auto now = clock::monotonic_now();
    apply_auto_lock_locked(data, now);
    // Kept also while locked, but unlock_vault puts kUnlockAutoLock in its place.
    data.auto_lock = period;
    if (data.unlocked_vault) {
      data.unlocked_vault->auto_lock = period;
      // Restarts the countdown, so a shorter period does not lock at once because of time already
      // spent.
      data.unlocked_vault->last_activity = now;
    }
  });
}

void set_drop_observer_for_testing(DropObserver observer) { g_drop_observer.store(observer); }

}  // namespace parvello::murzen
