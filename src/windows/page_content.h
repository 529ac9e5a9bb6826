// What tabs need of page content: turning typed text into a tab target and
// building a tab's content webview. The builder is page content's
// (src/browser), reached through the managed `ContentWebviews`.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/host/app_host.h"
#include "src/store/store_types.h"
#include "src/tab_model/browser_state.h"
#include "src/tab_model/page_ports.h"

namespace parvello {

// Typed text as a target: none for text that is empty after trimming.
std::optional<TabTarget> resolve_typed_address(std::string_view text, SearchEngine engine);
// A web address, a known internal page or an unknown internal address; not
// a search text or blank text.
bool is_restorable_address(std::string_view text);

// The tab's content webview: the existing one unchanged, or a new one in the
// window loading `url`, placed at the window's content rectangle; a new one
// is made hidden unless `visible`.
host::Result<ContentWebview> build_tab_webview(const host::AppHost& app, BrowserState& state,
                                               const host::HostWindow& window, const std::string& window_label,
                                               const std::string& webview_label, const std::string& url,
                                               bool visible = true);

}  // namespace parvello
