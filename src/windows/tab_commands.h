// The commands that close, reopen, pin, group, duplicate and move tabs, the
// drag notes, the tab menu and split view. `add_windows_commands`
// (window_commands.h) calls `add_tab_commands`; the dispatcher hands each
// handler its arguments decoded, in the command table's order, and sends the
// answer each returns.
#pragma once

#include "src/dispatch/dispatcher.h"

namespace parvello {

// Registers the tab commands, each written at its registration.
void add_tab_commands(CommandHandlers& handlers);

}  // namespace parvello
