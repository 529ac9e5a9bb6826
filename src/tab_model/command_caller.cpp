/*
 * Finds the browser state and the calling window for a command, and hands back the failure when
 * either is missing.
 */
#include "src/tab_model/command_caller.h"

namespace parvello {

host::Result<std::shared_ptr<BrowserState>> state_of(const host::AppHost& app, const host::Invocation& inv) {
  return app.state<BrowserState>("state", inv.command);
}

host::Result<host::HostWindow> caller_window(const host::AppHost& app, const host::Invocation& inv) {
  auto window = app.find_window(inv.window_label);
  if (!window) return std::unexpected("window not found: " + inv.window_label);
  return *window;
}

// The state is looked up first, so its error wins when both are missing; both are checked before
// being moved into the Caller.
host::Result<Caller> caller_of(const host::AppHost& app, const host::Invocation& inv) {
  auto state = state_of(app, inv);
  if (!state) return std::unexpected(state.error());
  auto window = caller_window(app, inv);
  if (!window) return std::unexpected(window.error());
  return Caller{std::move(*state), std::move(*window)};
}

}  // namespace parvello
