// What tabs need of page content: which saved addresses come back at a
// restart and building a tab's content webview. The builder is page content's
// (src/browser), reached through the managed `ContentWebviews`.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/host/app_host.h"
#include "src/tab_model/address.h"
#include "src/tab_model/browser_state.h"
#include "src/tab_model/page_ports.h"

namespace parvello {

// A saved tab comes back unless its address is blank: at the page it names
// (a web page, one of the browser's pages), or, for any other address, at
// the refusal page that keeps it (`resolve_stored_address`).
bool is_restorable_address(const StoredAddress& address);

// The tab's content webview: the existing one unchanged, or a new one in the
// window loading `url`, which came from `source`, placed at the window's
// content rectangle; a new one is made hidden unless `visible`.
host::Result<ContentWebview> build_tab_webview(const host::AppHost& app, BrowserState& state,
                                               const host::HostWindow& window, const std::string& window_label,
                                               const std::string& webview_label, const std::string& url,
                                               AddressSource source, bool visible = true);
// The page of a tab that has none (restored, released, or moved without
// it), loading the tab's address: the browser loads what the tab keeps by
// itself (`load_kept_address`), unless the tab still awaits an address it
// was sent to, whose load keeps that mark. The existing webview unchanged
// when it has one.
host::Result<ContentWebview> wake_tab_webview(const host::AppHost& app, BrowserState& state,
                                              const host::HostWindow& window, const std::string& window_label,
                                              const std::string& webview_label, const std::string& url,
                                              bool visible = true);

}  // namespace parvello
