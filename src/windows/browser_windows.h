// Browser windows: every window after `main` is made here from the one
// configured window, registered with the window manager and watched for
// resizing and destruction.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "contract/records/windows.h"
#include "platform/host/app_host.h"
#include "src/tab_model/browser_state.h"

namespace parvello {

// Whether a new window takes the keyboard as it comes up.
enum class WindowFocus : std::uint8_t {
  // The user asked for it (Ctrl+N, a moved tab, a link's window): it does.
  Take,
  // The browser opens it by itself (a window of the session restored at
  // start): it comes up without taking the keyboard from the window the
  // user is typing in.
  Leave,
};

// The new window's label, or the text of what failed. Staged tabs wait for
// the window's interface to report that it is ready. `before_build` runs
// with the label once the window is registered and before it is built (a
// tab moved into it takes its place in the strip there). Whether it takes
// the keyboard is decided here alone, by `focus`.
host::Result<std::string> create_browser_window(const host::AppHost& app, const WindowRequest& request,
                                                std::vector<SessionTab> staged,
                                                const std::function<void(const std::string&)>& before_build = {},
                                                WindowFocus focus = WindowFocus::Take);
// Lays the window out when it is resized or rescaled, forgets it when it is destroyed.
void watch_browser_window(const host::AppHost& app, const host::HostWindow& window);
void on_browser_window_event(const host::AppHost& app, const std::string& label, const host::WindowEvent& event);

// What the interface of a window learns first: kind, chrome, privacy, platform.
WindowInfo window_info(BrowserState& state, const std::string& window_label);

// The platform this build runs on, as the interface names it.
std::string_view platform_name();

}  // namespace parvello
