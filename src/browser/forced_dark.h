// Forced dark: pages of private windows are told the preferred colour
// scheme is dark, at the webview's build and again at every page-load start.
#pragma once

#include <string>

#include "platform/host/app_host.h"

namespace parvello {

// Asks the tab's engine for the dark emulation; a failure is logged once.
void force_dark(const host::AppHost& app, const std::string& webview_label);
// The one-shot task that runs `force_dark` for one webview.
void start_forced_dark_task(const host::AppHost& app, const std::string& webview_label);

}  // namespace parvello
