#pragma once
// The parts of the backend that need no Qt: engine switches, origins and the
// translation of Chromium's numbers into the host interface's enums, each
// once. The backend's pieces include this rather than the backend's header.

#include <string>
#include <string_view>
#include <vector>

#include "platform/host/engine.h"

namespace parvello::host::qt {

// The Chromium switches the backend adds to its engine: no traffic of its
// own, no log line short of fatal (the engine's lines name pages'
// addresses), and no sandbox when running as root (`is_root`).
std::vector<std::string> engine_switches(bool is_root);

// The origin ("scheme://host[:port]") of an address, as the access check
// compares it; empty for an address without one.
std::string origin_of(const std::string& url);

// The site a page's dialog names: the host of `url` with its port when it
// is not the scheme's own, as its origin has it; empty for an address
// without a host (a file, a `data:` address).
std::string site_of(const std::string& url);

// What Chromium reports, in the host interface's enums, so that the
// callers see one vocabulary on every backend.
// A net error the engine has no more precise status for takes its class's
// (a connection, a certificate, the HTTP exchange, the name's resolution), so
// a load that failed for a reason of the network never reads as unexpected.
WebErrorStatus web_error_status_of(int chromium_net_error);
DownloadInterruptReason download_interrupt_reason_of(int chromium_reason);

// The status of a main-frame load that failed (one that was stopped is
// cancelled): its net error's, or, when the server answered with an error
// status (`http_status`, `code` the HTTP status), none while the server's own
// page shows and a bad response when the engine put its own error page up.
WebErrorStatus failed_load_status(bool http_status, int code, bool engine_error_page);

}  // namespace parvello::host::qt
