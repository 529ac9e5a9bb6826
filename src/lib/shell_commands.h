// The commands the shell answers itself.
#pragma once

#include "src/lib/dispatcher.h"

namespace parvello {

// `previous_run`: the previous run's outcome and version, fixed for the run.
void previous_run_command(const host::AppHost& app, host::Invocation invocation);

// `vault_default_auto_lock` (guarded): the vault's default auto-lock time.
inline constexpr int kVaultDefaultAutoLockMinutes = 5;
void vault_default_auto_lock_command(const host::AppHost& app, host::Invocation invocation);

void add_shell_commands(CommandHandlers& handlers);

}  // namespace parvello
