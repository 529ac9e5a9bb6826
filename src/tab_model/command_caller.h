// What a command handler finds first: the browser state, then the window
// whose interface called. Windows, tabs and page content find their caller
// here alone. The failure to find either is the command's answer.
#pragma once

#include <memory>
#include <string>

#include "platform/host/app_host.h"
#include "src/tab_model/browser_state.h"

namespace parvello {

host::Result<std::shared_ptr<BrowserState>> state_of(const host::AppHost& app, const host::Invocation& inv);

// "window not found: {label}" when the caller's window is gone.
host::Result<host::HostWindow> caller_window(const host::AppHost& app, const host::Invocation& inv);

struct Caller {
  std::shared_ptr<BrowserState> state;
  host::HostWindow window;
};
// The state, then the caller's window.
host::Result<Caller> caller_of(const host::AppHost& app, const host::Invocation& inv);

}  // namespace parvello
