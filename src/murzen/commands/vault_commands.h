// The vault commands of the panel: the status refresh, unlock, sync, the
// pairing poll, enrollment, and the lock-side commands. The own-interface
// guard runs in the dispatcher before any of these.
#pragma once

#include <cstdint>

#include "platform/host/app_host.h"
#include "platform/runtime/runtime.h"
#include "src/murzen/commands/vault_environment.h"
#include "src/murzen/commands/vault_state.h"

namespace parvello::murzen {

// The setup step's part: the empty VaultState.
void manage_vault_state(const host::AppHost& app);
VaultStateHandle managed_vault_state(const host::AppHost& app);
VaultEnvironment vault_environment(const host::AppHost& app);

runtime::Task<void> vault_snapshot_command(host::AppHost app, host::Invocation inv);
runtime::Task<void> vault_unlock_command(host::AppHost app, host::Invocation inv);
runtime::Task<void> vault_sync_command(host::AppHost app, host::Invocation inv);
runtime::Task<void> vault_poll_enrollment_command(host::AppHost app, host::Invocation inv);
runtime::Task<void> vault_begin_enrollment_command(host::AppHost app, host::Invocation inv);
runtime::Task<void> vault_restart_enrollment_command(host::AppHost app, host::Invocation inv);

void vault_lock_command(const host::AppHost& app, host::Invocation inv);
void vault_touch_command(const host::AppHost& app, host::Invocation inv);
void vault_set_auto_lock_command(const host::AppHost& app, host::Invocation inv, std::uint32_t minutes);

}  // namespace parvello::murzen
