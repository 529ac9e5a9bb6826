// The commands the shell answers itself.
#pragma once

#include "contract/records/run_state.h"
#include "src/dispatch/dispatcher.h"

namespace parvello {

// `previous_run`: the previous run's outcome and version, fixed for the run.
Answered<PreviousRunAnswer> previous_run_command(const host::AppHost& app, const host::Invocation& invocation);

// `vault_default_auto_lock` (guarded): the vault's default auto-lock time.
inline constexpr int kVaultDefaultAutoLockMinutes = 5;
int vault_default_auto_lock_command(const host::AppHost& app, const host::Invocation& invocation);

void add_shell_commands(CommandHandlers& handlers);

}  // namespace parvello
