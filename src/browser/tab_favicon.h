// A tab's favicon: the icon its page's engine or its page report names, and
// which of them a tab may keep.
#pragma once

#include <string>
#include <string_view>

#include "platform/host/app_host.h"
#include "src/tab_model/browser_state.h"

namespace parvello {

// A normal tab takes the icon's address, of the web (http, https) or a data:
// image; a blank one, or one of any other scheme, never replaces a known one.
// A private tab takes only the PNG its page loaded, as a data: address, never
// an address; a change without such a PNG never replaces a known one.
void set_tab_favicon(const host::AppHost& app, BrowserState& state, std::string_view webview_label,
                     const host::FaviconChange& change);

// The engine's favicon handler of a tab, registered on the main thread.
void wire_favicon_changed(const host::AppHost& app, const std::string& tab_id);

}  // namespace parvello
