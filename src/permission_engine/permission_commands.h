// The commands that answer prompts and change decisions (answer_permission,
// set_site_permission, reset_site_permission) and the caller window's list
// of waiting prompts (permission_prompts).
#pragma once

#include <vector>

#include "src/windows/window_commands.h"

namespace parvello {

inline constexpr std::string_view kRequestNoLongerWaiting = "that request is no longer waiting";

std::vector<WindowCommand> permission_commands();

}  // namespace parvello
