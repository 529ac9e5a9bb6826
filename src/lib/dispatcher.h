// The one entry of page calls into the program: picks the command by its
// exact name, runs a sync handler inline on the main thread and an async one
// as a task. A name of the table whose handler is not registered yet is
// unknown, and the framework answers "Command {} not found".
#pragma once

#include <functional>
#include <string_view>
#include <unordered_map>

#include "context/command_table.h"
#include "platform/host/app_host.h"

namespace parvello {

using SyncCommandHandler = std::function<void(const host::AppHost&, host::Invocation)>;
using AsyncCommandHandler = std::function<runtime::Task<void>(host::AppHost, host::Invocation)>;

class CommandHandlers {
 public:
  // False when the name is not in the table, its mode differs or it has a
  // handler already.
  bool add_sync(std::string_view name, SyncCommandHandler handler);
  bool add_async(std::string_view name, AsyncCommandHandler handler);
  bool has(std::string_view name) const { return handlers_.contains(name); }

  // True when the command was known and its handler now owns the call.
  bool dispatch(const host::AppHost& app, host::Invocation invocation) const;

 private:
  struct Entry {
    const CommandSpec* spec = nullptr;
    SyncCommandHandler sync;
    AsyncCommandHandler async;
  };
  std::unordered_map<std::string_view, Entry> handlers_;
};

// Every handler that has landed so far.
CommandHandlers program_command_handlers();

// Answers through the resolver once; the resolver's own guard makes a second
// answer harmless.
inline void answer(host::Invocation& invocation, host::CommandResult result) {
  host::answer_command(invocation.resolver, std::move(result));
}

}  // namespace parvello
