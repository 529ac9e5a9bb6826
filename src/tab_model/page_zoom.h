// The zoom a tab's page shows in a window: zoom belongs to the window, so a
// page built in it and a page moved into it both take it.
#pragma once

#include <optional>
#include <string_view>

#include "platform/host/app_host.h"
#include "src/tab_model/browser_state.h"

namespace parvello {

// The window's factor when it is not 1.0, else the settings' default zoom
// when that is not 1.0; none when both are 1.0 (the page keeps the engine's
// own zoom).
std::optional<double> window_page_zoom(const host::AppHost& app, BrowserState& state, std::string_view window_label);

}  // namespace parvello
