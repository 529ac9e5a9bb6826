// The own-interface guard: narrows a few commands to the chrome webview of a
// registered browser window; the first-run window and web pages are refused.
#pragma once

#include <string_view>

#include "platform/host/app_host.h"

namespace parvello {

inline constexpr std::string_view kOwnInterfaceOnly = "this command is only available to the browser's own interface";

// True when the caller must be refused: its webview is not its window's
// chrome, or the window is not a registered browser window.
bool caller_outside_browser_ui(const host::AppHost& app, std::string_view webview_label,
                               std::string_view window_label);

}  // namespace parvello
