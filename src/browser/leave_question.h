// A tab's page asked whether it may close, as leaving it for another
// address asks it: the engine runs its leave-page question (a
// `beforeunload` handler), which may keep the user on the page.
#pragma once

#include <string>

#include "platform/host/app_host.h"

namespace parvello {

// True when the tab may close: its page lets it go, or it has no live page
// to ask (an internal page, a released tab), or the page went before it
// answered. No deadline: the user answers the page's question in their own
// time, and the engine ends a handler that hangs itself.
runtime::Task<bool> page_lets_tab_close(host::AppHost app, std::string webview_label);

}  // namespace parvello
