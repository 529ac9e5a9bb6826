// Unlocking with this device's key, reloading the items of an unlocked
// vault, and the pairing poll that unlocks once this device is approved.
// Each blocks on the backend; the state's lock is never held across a
// request.
#pragma once

#include <expected>
#include <string>

#include "src/corvanta_id/stored_session.h"
#include "src/murzen/commands/vault_environment.h"
#include "src/murzen/commands/vault_state.h"

namespace parvello::murzen {

using VaultAnswer = std::expected<VaultSnapshot, std::string>;

// Decrypts outside the lock, then installs the new vault in one hold.
VaultAnswer unlock_vault(const VaultEnvironment& env, const corvanta_id::CurrentSession& session,
                         VaultState& state);

VaultAnswer vault_unlock(const VaultEnvironment& env, VaultState& state);
// Decrypts under the lock after checking that a vault is still held.
VaultAnswer vault_sync(const VaultEnvironment& env, VaultState& state);
VaultAnswer vault_poll_enrollment(const VaultEnvironment& env, VaultState& state);

// The status refresh of `vault_snapshot`: never unlocks.
VaultAnswer vault_refresh(const VaultEnvironment& env, VaultState& state);

}  // namespace parvello::murzen
