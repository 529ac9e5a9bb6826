#include "src/lib/shell_commands.h"

#include "src/lib/first_run_gate.h"
#include "src/run_state/run_record.h"

namespace parvello {

void previous_run_command(const host::AppHost& app, host::Invocation invocation) {
  auto handle = app.state<RunStateHandle>("run_state", "previous_run");
  if (!handle) return answer(invocation, std::unexpected(handle.error()));
  answer(invocation, previous_run_value(previous_run_record(**handle)));
}

void vault_default_auto_lock_command(const host::AppHost&, host::Invocation invocation) {
  // Guarded in the table: the dispatcher has run the own-interface guard.
  answer(invocation, json::Value(kVaultDefaultAutoLockMinutes));
}

void add_shell_commands(CommandHandlers& handlers) {
  handlers.add<"bui_complete">(&bui_complete_command);
  handlers.add<"complete_bui">(&complete_bui_command);
  handlers.add<"previous_run">(&previous_run_command);
  handlers.add<"vault_default_auto_lock">(&vault_default_auto_lock_command);
}

}  // namespace parvello
