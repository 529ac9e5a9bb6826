// The one handler of native menu events: it takes the kept menu target and
// hands tab-menu choices to the tab menu's action task.
#pragma once

#include <string>

#include "platform/host/app_host.h"

namespace parvello {

void on_menu_event(host::AppHost& app, const std::string& item_id);

}  // namespace parvello
