// The commands that act on one tab's page: navigate (typed text or the home
// page), stop, reload, back, forward, print and developer tools. With a live
// content webview stop, reload, back, forward, print and the tools ask the
// engine itself (a page cannot redefine those calls); without one they act
// on the tab's record or answer why they cannot.
#pragma once

#include <string>

#include "contract/command_table.h"
#include "platform/host/app_host.h"
#include "src/tab_model/browser_state.h"

namespace parvello {

// The tab's webview label, or "unknown tab id: {}".
host::Result<std::string> tab_webview_lookup(BrowserState& state, const std::string& window_label,
                                             const std::string& tab_id);
// One step (-1 back, +1 forward) in the page's history, or in the tab's own
// list of targets when it has no live page.
host::Result<> go_in_history(const host::AppHost& app, BrowserState& state, const std::string& tab_id, int step);

// Whether going to `target` closes the tab's page rather than loading over
// it: every page the browser shows itself (an internal page, the not-found
// page, a failure page) does, so the page is asked first; a web address is
// the engine's to ask about as it loads.
bool replaces_page_by_closing(const TabTarget& target);

// What the user typed into the address field, to the tab.
runtime::Task<Answered<void>> navigate_tab_command(host::AppHost app, const host::Invocation& inv, std::string tab_id,
                                                  TypedText url);
runtime::Task<Answered<void>> go_home_command(host::AppHost app, const host::Invocation& inv, std::string tab_id);
runtime::Task<Answered<void>> stop_tab_command(host::AppHost app, const host::Invocation& inv, std::string tab_id);
runtime::Task<Answered<void>> reload_tab_command(host::AppHost app, const host::Invocation& inv, std::string tab_id);
runtime::Task<Answered<void>> go_back_command(host::AppHost app, const host::Invocation& inv, std::string tab_id);
runtime::Task<Answered<void>> go_forward_command(host::AppHost app, const host::Invocation& inv, std::string tab_id);
runtime::Task<Answered<void>> print_tab_command(host::AppHost app, const host::Invocation& inv, std::string tab_id);
runtime::Task<Answered<void>> toggle_devtools_command(host::AppHost app, const host::Invocation& inv,
                                                      std::string tab_id);

}  // namespace parvello
