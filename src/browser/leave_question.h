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

// True when a live page may go with no one there to answer it (a tab
// released in the background): the user has not edited it since its
// document loaded, and its leave-page question, run unattended, would not
// ask (`EngineWebview::ask_to_release`; nothing is shown either way). A tab
// without a live page has nothing to release: false.
runtime::Task<bool> page_lets_tab_go_unattended(host::AppHost app, std::string webview_label);

}  // namespace parvello
