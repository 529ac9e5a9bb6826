/*
 * Answers how the previous run ended and the vault's default lock time, and registers both with
 * the two first-run commands. Each name is a template argument, so it is matched to its
 * command-table row at compile time.
 */
#include "src/lib/shell_commands.h"

#include "src/lib/first_run_gate.h"
#include "src/run_state/run_record.h"

namespace parvello {

Answered<PreviousRunAnswer> previous_run_command(const host::AppHost& app, const host::Invocation&) {
  auto handle = app.state<RunStateHandle>("run_state", "previous_run");
  // A missing run-state handle is answered with its error, not with an "unknown" outcome.
  if (!handle) return std::unexpected(handle.error());
  PreviousRun previous = previous_run_record(**handle);
  return PreviousRunAnswer{std::string(serialize_run_outcome(previous.outcome)), std::move(previous.version)};
}

int vault_default_auto_lock_command(const host::AppHost&, const host::Invocation&) {
  // Guarded in the table: the dispatcher has run the own-interface guard.
  return kVaultDefaultAutoLockMinutes;
}

void add_shell_commands(CommandHandlers& handlers) {
  handlers.add<"bui_complete">(&bui_complete_command);
  handlers.add<"complete_bui">(&complete_bui_command);
  handlers.add<"previous_run">(&previous_run_command);
  handlers.add<"vault_default_auto_lock">(&vault_default_auto_lock_command);
}

}  // namespace parvello
