// The ad blocker's command: a tab's blocking activity for the interface.
#pragma once

#include <string>

#include "platform/host/app_host.h"

namespace parvello {

// {"blocked","domains","cosmeticRules","networkCountsAvailable"}; the
// browser's own interface only. A tab without a record answers zeros.
void velmoray_activity_command(const host::AppHost& app, host::Invocation inv, std::string tab_id);

}  // namespace parvello
