// A tab's failure page: for a load that failed, and for a refused
// navigation to the address the tab was sent to.
#pragma once

#include <string>

#include "platform/host/app_host.h"
#include "src/browser/load_failure.h"
#include "src/tab_model/browser_state.h"

namespace parvello {

// Gives the tab the failure page of its kind, outside its back/forward list.
void mark_tab_load_failed(const host::AppHost& app, BrowserState& state, const std::string& window_label,
                          const std::string& tab_id, LoadFailure kind);

// A refused navigation to the address the tab was sent to (typed, a
// bookmark, a restored tab) would leave it blank: the tab gets the failure
// page that says why. A page's own refused navigation leaves the page as it is.
void show_refusal(const host::AppHost& app, BrowserState& state, const std::string& window_label,
                  const std::string& tab_id, const std::string& refused);

// The engine handler of finished navigations (a failed load's page),
// registered on the main thread.
void wire_navigation_completed(const host::AppHost& app, const std::string& tab_id, const std::string& window_label);

}  // namespace parvello
