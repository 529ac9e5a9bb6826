// The engine's own context-menu request of a tab (a right-click the page
// script did not take): handled, and the browser's page menu shown instead.
#pragma once

#include <string>

#include "platform/host/app_host.h"

namespace parvello {

// Registered on the main thread, among the tab's engine handlers.
void wire_context_menu_requested(const host::AppHost& app, const std::string& tab_id, const std::string& window_label);

}  // namespace parvello
