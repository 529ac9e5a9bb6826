#include "src/lib/shell_commands.h"

#include "src/lib/first_run_gate.h"
#include "src/lib/guard.h"
#include "src/run_state/run_record.h"

namespace parvello {

void previous_run_command(const host::AppHost& app, host::Invocation invocation) {
  auto handle = app.state<RunStateHandle>("run_state", "previous_run");
  if (!handle) return answer(invocation, std::unexpected(handle.error()));
  answer(invocation, previous_run_value(previous_run_record(**handle)));
}

void vault_default_auto_lock_command(const host::AppHost& app, host::Invocation invocation) {
  if (caller_outside_browser_ui(app, invocation.webview_label, invocation.window_label)) {
    return answer(invocation, std::unexpected(std::string(kOwnInterfaceOnly)));
  }
  answer(invocation, json::Value(kVaultDefaultAutoLockMinutes));
}

void add_shell_commands(CommandHandlers& handlers) {
  handlers.add_sync("bui_complete", bui_complete_command);
  handlers.add_sync("complete_bui", complete_bui_command);
  handlers.add_sync("previous_run", previous_run_command);
  handlers.add_sync("vault_default_auto_lock", vault_default_auto_lock_command);
}

}  // namespace parvello
