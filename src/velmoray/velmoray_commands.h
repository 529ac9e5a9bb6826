// The ad blocker's command: a tab's blocking activity for the interface.
#pragma once

#include <string>

#include "contract/records/velmoray.h"
#include "platform/host/app_host.h"
#include "src/dispatch/dispatcher.h"

namespace parvello {

// Registers velmoray_activity.
void add_velmoray_commands(CommandHandlers& handlers);

// The browser's own interface only (the table's guard). A tab without a
// record answers zeros.
VelmorayActivityView velmoray_activity_command(const host::AppHost& app, const host::Invocation& inv,
                                               std::string tab_id);

}  // namespace parvello
