// What windows and tabs do for page content (`TabActions`): the application
// puts this into the managed state (`PlacedTabActions`).
#pragma once

#include "src/tab_model/page_ports.h"

namespace parvello {

PlacedTabActions windows_tab_actions();

}  // namespace parvello
