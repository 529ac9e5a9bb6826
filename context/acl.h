// The access-control list: which pages may call which commands. Every
// program command and the framework commands the interface may need are
// admitted to pages of the application origin in the webviews labelled
// "main", "setup" or "window-*"; every other call is refused.
#pragma once

#include <span>
#include <string_view>

#include "platform/host/ipc.h"

namespace parvello {

// The webview label patterns of the one capability.
std::span<const std::string_view> acl_webview_patterns();

// The 96 framework command keys admitted ("plugin:window|start_dragging").
std::span<const std::string_view> acl_framework_commands();

// The resolved list: one local entry per admitted key, nothing denied.
host::AccessList build_access_list();

}  // namespace parvello
