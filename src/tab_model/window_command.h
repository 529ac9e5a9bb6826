// One command of windows, tabs or pages as the dispatcher runs it.
#pragma once

#include <functional>
#include <string_view>

#include "platform/host/app_host.h"

namespace parvello {

struct WindowCommand {
  std::string_view name;
  // Exactly one is set: sync commands run inside the dispatcher's call on
  // the main thread, async ones as a task.
  std::function<void(const host::AppHost&, host::Invocation)> sync;
  std::function<runtime::Task<void>(host::AppHost, host::Invocation)> async;
};

}  // namespace parvello
