/*
 * Keeps one handler for each command name and routes an incoming call to it by the mode in the
 * command's spec. Registration checks the name, the mode and that no handler is there yet;
 * dispatch then relies on those checks and calls the matching function without testing it. The
 * program's set is gathered from several subsystems before it is handed out.
 */
#include "src/lib/dispatcher.h"

#include "src/lib/shell_commands.h"
#include "src/lib/store_wiring.h"
#include "src/browser/content_webview.h"
#include "src/permission_engine/permission_commands.h"
#include "src/permissions/site_permission_commands.h"
#include "src/windows/window_commands.h"

namespace parvello {

bool CommandHandlers::add_sync(std::string_view name, SyncCommandHandler handler) {
  const CommandSpec* spec = find_command(name);
  if (!spec || spec->mode != CommandMode::Sync || handlers_.contains(spec->name) || !handler) return false;
  // The map's keys are views, so the key is the spec's own name and not the argument, whose text
  // may be gone after this call.
  handlers_.emplace(spec->name, Entry{spec, std::move(handler), {}});
  return true;
}

bool CommandHandlers::add_async(std::string_view name, AsyncCommandHandler handler) {
  const CommandSpec* spec = find_command(name);
  if (!spec || spec->mode != CommandMode::Async || handlers_.contains(spec->name) || !handler) return false;
  handlers_.emplace(spec->name, Entry{spec, {}, std::move(handler)});
  return true;
}

bool CommandHandlers::dispatch(const host::AppHost& app, host::Invocation invocation) const {
  // The table's names are the keys: a near miss in case, blanks or dashes
  // finds nothing.
  auto it = handlers_.find(invocation.command);
  if (it == handlers_.end()) return false;
  const Entry& entry = it->second;
  if (entry.spec->mode == CommandMode::Sync) {
    entry.sync(app, std::move(invocation));
  } else {
    // The task is only started here, so true means that a handler took the call, not that it has
    // finished or succeeded.
    app.spawn_task(entry.async(app, std::move(invocation)));
  }
  return true;
}

CommandHandlers program_command_handlers() {
  CommandHandlers handlers;
  // The first handler registered for a name stays; a later one for the same name is turned down.
  add_shell_commands(handlers);
  add_store_commands(handlers);
  auto commands = window_commands();
  auto page = page_commands();
  commands.insert(commands.end(), page.begin(), page.end());
  auto site = site_permission_commands();
  commands.insert(commands.end(), site.begin(), site.end());
  auto decisions = permission_commands();
  commands.insert(commands.end(), decisions.begin(), decisions.end());
  for (const auto& command : commands) {
    if (command.sync) {
      handlers.add_sync(command.name, command.sync);
    } else {
      handlers.add_async(command.name, command.async);
    }
  }
  return handlers;
}

}  // namespace parvello
