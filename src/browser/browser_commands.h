// The commands on the pages in tabs: navigation, find, zoom, source and
// saving.
#pragma once

#include "src/dispatch/dispatcher.h"

namespace parvello {

void add_browser_commands(CommandHandlers& handlers);

}  // namespace parvello
