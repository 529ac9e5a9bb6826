// The program's commands: each subsystem registers its own.
#include "src/browser/browser_commands.h"
#include "src/corvanta_id/identity_commands.h"
#include "src/dispatch/dispatcher.h"
#include "src/lib/shell_commands.h"
#include "src/lib/store_wiring.h"
#include "src/murzen/commands/vault_commands.h"
#include "src/permission_engine/permission_commands.h"
#include "src/permissions/site_permission_commands.h"
#include "src/update/update_commands.h"
#include "src/velmoray/velmoray_commands.h"
#include "src/windows/window_commands.h"

namespace parvello {

// Passes one table through the subsystems' add functions and returns it filled. `make_app_builder`
// then holds it as const and dispatches from it, so a command has to be added before the return. A
// new subsystem needs its header included above and its call placed in this function.
CommandHandlers program_command_handlers() {
  CommandHandlers handlers;
  add_shell_commands(handlers);
  add_store_commands(handlers);
  corvanta_id::add_identity_commands(handlers);
  murzen::add_vault_commands(handlers);

  add_windows_commands(handlers);
  add_browser_commands(handlers);

  add_update_commands(handlers);
  add_site_permission_commands(handlers);
  add_permission_commands(handlers);

  add_velmoray_commands(handlers);
  return handlers;
}

}  // namespace parvello
