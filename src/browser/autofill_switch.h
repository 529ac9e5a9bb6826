// The autofill switch reaching open pages: every content page gets the new
// flag and every tab forgets the fields it detected.
#pragma once

#include "platform/host/app_host.h"

namespace parvello {

// The script that hands the flag to a page's content script; a page without
// the function ignores it.
std::string autofill_switch_script(bool enabled);

// For every tab of every window (normal and private, window order then strip
// order): runs the script in its content webview when it has one, without
// waiting, then empties its detected fields and sends `tabs-changed` for its
// window when there were any. No lock is held while scripting or sending.
void apply_autofill_to_open_tabs(const host::AppHost& app, bool enabled);

}  // namespace parvello
