// What the interface sees of tabs: the JSON of a tab and of its target, the
// PDF rule, the `tabs-changed` event and the tab queries.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "contract/json_forms.h"
#include "contract/records/tabs.h"
#include "platform/host/app_host.h"
#include "platform/json/json.h"
#include "src/tab_model/browser_state.h"

namespace parvello {

bool is_pdf_address(std::string_view text);
// A tab shows a PDF when its address or title names one, never on an internal page.
bool tab_shows_pdf(std::string_view url, std::string_view title);

TargetView target_view(const TabTarget& target);
TabView tab_view(const TabRecord& tab);
std::vector<TabView> tab_views(const std::vector<TabRecord>& tabs);

// A copy of the window's tabs (strip created when missing), `pdf` recomputed.
std::vector<TabRecord> window_tabs_snapshot(BrowserState& state, std::string_view label);
// Sends the window's whole tab list to that window, from any thread. Call
// with no lock held. The list is read on the main thread as it is sent, so a
// window gets its lists in the order of the changes: one read on a worker
// (a page's report) can never follow a newer one sent meanwhile.
void emit_tabs_changed(const host::AppHost& app, std::string_view window_label);
// The same for the window holding the tab with this webview label, if any.
void emit_tabs_changed_for_tab(const host::AppHost& app, std::string_view webview_label);

// Every tab of every window, windows in strip order.
std::vector<OpenTab> open_tabs(BrowserState& state);

}  // namespace parvello
