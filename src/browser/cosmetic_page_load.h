// The cosmetic probe a finished page load starts in its tab.
#pragma once

#include "platform/host/app_host.h"

namespace parvello {

// Calls `inject_cosmetic_probe` once for the webview, as a task of its own.
runtime::Task<void> probe_after_page_load(host::AppHost app, host::HostWebview webview);

}  // namespace parvello
