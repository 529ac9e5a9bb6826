// Browser windows: every window after `main` is made here from the one
// configured window, registered with the window manager and watched for
// resizing and destruction.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "contract/records/windows.h"
#include "platform/host/app_host.h"
#include "src/tab_model/browser_state.h"

namespace parvello {

// The new window's label, or the text of what failed. Staged tabs wait for
// the window's interface to report that it is ready. `before_build` runs
// with the label once the window is registered and before it is built (a
// tab moved into it takes its place in the strip there).
host::Result<std::string> create_browser_window(const host::AppHost& app, const WindowRequest& request,
                                                std::vector<SessionTab> staged,
                                                const std::function<void(const std::string&)>& before_build = {});
// Lays the window out when it is resized or rescaled, forgets it when it is destroyed.
void watch_browser_window(const host::AppHost& app, const host::HostWindow& window);
void on_browser_window_event(const host::AppHost& app, const std::string& label, const host::WindowEvent& event);

// What the interface of a window learns first: kind, chrome, privacy, platform.
WindowInfo window_info(BrowserState& state, const std::string& window_label);

// The platform this build runs on, as the interface names it.
std::string_view platform_name();

}  // namespace parvello
