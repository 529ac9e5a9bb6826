// The update and What's New commands, as entries for the dispatcher. None
// is guarded; the synchronous ones run inside the dispatcher's call on the
// main thread, `check_for_updates` and `install_update` as tasks.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "platform/host/app_host.h"

namespace parvello {

struct UpdateCommand {
  std::string_view name;
  // Exactly one is set.
  std::function<void(const host::AppHost&, host::Invocation)> sync;
  std::function<runtime::Task<void>(host::AppHost, host::Invocation)> async;
};

std::vector<UpdateCommand> update_commands();

}  // namespace parvello
