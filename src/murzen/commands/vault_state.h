// The vault's whole state in memory, behind one lock, and the panel's view
// of it. Nothing here is written to disk. The lock is held only for
// synchronous steps, never while a backend request is in flight, and no
// other lock is taken while it is held.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock/clock.h"
#include "contract/records/murzen.h"
#include "src/murzen/repository/vault_rows.h"

namespace parvello::murzen {

std::string_view vault_status_text(VaultStatus status) noexcept;

// The vault while it is unlocked: its summaries and the keys that opened
// them. Released only through drop_unlocked_vault, which wipes the keys.
struct UnlockedVault {
  std::string vault_id;
  std::vector<ItemSummary> summaries;
  std::optional<std::string> unreadable_reason;
  std::uint64_t unreadable_count = 0;
  std::chrono::nanoseconds auto_lock{0};
  clock::Instant last_activity{};
  std::map<std::string, VaultKey> item_keys;
  VaultKey access_key;
  VaultKey vault_key;
};

inline constexpr std::chrono::seconds kUnlockAutoLock{300};

// The fields behind the lock.
struct VaultData {
  VaultStatus status = VaultStatus::SignedOut;
  std::optional<std::string> email;
  std::optional<std::string> device_label;
  std::optional<std::string> pending_pairing_code;
  std::optional<std::string> error;
  std::chrono::nanoseconds auto_lock{0};
  std::vector<EncryptedItem> item_records;
  std::optional<UnlockedVault> unlocked_vault;
};

class VaultState {
 public:
  // Runs `f` on the fields under one hold of the lock.
  template <class F>
  auto with_lock(F&& f) {
    std::lock_guard<std::mutex> hold(mutex_);
    return f(data_);
  }

 private:
  std::mutex mutex_;
  VaultData data_;
};

// The managed VaultState (the setup step stores it; never null afterwards).
using VaultStateHandle = std::shared_ptr<VaultState>;

// Setters: each one hold of the lock.
void set_vault_status(VaultState& state, VaultStatus status);
void set_vault_error(VaultState& state, std::optional<std::string> error);
void set_vault_email(VaultState& state, std::optional<std::string> email);
void set_vault_device_label(VaultState& state, std::optional<std::string> label);
void set_vault_pairing_code(VaultState& state, std::optional<std::string> code);

// Wipes access_key, vault_key and every item key, then releases the rest.
void drop_unlocked_vault(std::optional<UnlockedVault>& vault);
// Releases a held vault, empties the records and sets status 3. Caller
// holds the lock.
void lock_vault_locked(VaultData& data);
// The lazy auto-lock: an elapsed time at or past the vault's period locks
// it. Caller holds the lock.
void apply_auto_lock_locked(VaultData& data, clock::Instant now);

// Applies the auto-lock and answers whether a vault is held; does not count
// as activity.
bool vault_is_unlocked(VaultState& state);
VaultSnapshot vault_snapshot_state(VaultState& state);

// The commands' synchronous bodies.
void vault_lock(VaultState& state);
// Applies the auto-lock first, so an expired vault locks instead of coming
// back to life.
void vault_touch(VaultState& state);
void vault_set_auto_lock(VaultState& state, std::uint32_t minutes);

// Tests only: called by drop_unlocked_vault after the keys were wiped and
// before the memory is released.
using DropObserver = void (*)(const UnlockedVault&);
void set_drop_observer_for_testing(DropObserver observer);

}  // namespace parvello::murzen
