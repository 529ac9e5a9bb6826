// Content webviews: how one is built for a tab, and what its page loads and
// titles do to the tab.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/app_host.h"
#include "platform/url/url.h"
// The webview's hooks, failure page, favicon and engine menu request come
// with it.
#include "src/browser/content_hooks.h"
#include "src/browser/engine_context_menu.h"
#include "src/browser/load_failure.h"
#include "src/browser/navigation.h"
#include "src/browser/tab_failure_page.h"
#include "src/browser/tab_favicon.h"
#include "src/tab_model/address.h"
#include "src/tab_model/browser_state.h"
#include "src/tab_model/page_privacy.h"
#include "src/tab_model/page_ports.h"

namespace parvello {

struct BuiltContentWebview {
  host::HostWebview webview;
  bool created = false;  // false: the tab's webview existed and is returned as it was
};

// The one place a tab's content webview is made: storage and private mode
// from its window, the user agent, the page scripts, the hooks, its place
// and zoom, then the engine handlers. A new one is made hidden unless
// `visible` (a tab opened behind the active one). A kept address
// (`AddressSource::Document`) is loaded as the browser's own: its document
// gets no download of its own, whatever its page starts as it loads.
host::Result<BuiltContentWebview> build_content_webview(const host::AppHost& app, BrowserState& state,
                                                        const host::HostWindow& window,
                                                        const std::string& window_label, const std::string& tab_id,
                                                        const url::Url& address, bool visible = true,
                                                        AddressSource source = AddressSource::Browser);

// A load's start and finish. The field keeps the address of the document on
// screen: only the backend's own load of an address the browser chose shows
// its address as it starts; every other navigation (a back, forward or
// reload, whoever asked, and the page's scripts, links, forms, refreshes and
// redirects) only once its document commits. A finished load is a visit
// only when its document committed and did not fail.
void on_content_page_load(const host::AppHost& app, const std::string& window_label,
                          const std::string& webview_label, const host::PageLoad& load, PagePrivacy privacy);
// A new document on screen (a navigation committed, also an error page), or
// the one on screen moved within itself (pushState, replaceState, a
// fragment): the tab takes its address.
void on_document_committed(const host::AppHost& app, const std::string& window_label,
                           const std::string& webview_label, const host::DocumentCommitted& commit);
// The answer to the tab's navigation became a download, which never commits:
// the tab is at the document its webview still shows, or at a blank page
// when it has shown none (tab_address.h). Cancel: the download may not
// start, as the load was the browser's own of an address the tab kept (a
// restored, reopened, moved or woken tab): no start downloads by itself.
host::NavigationDecision on_navigation_downloaded(const host::AppHost& app, const std::string& webview_label,
                                                  const host::NavigationDownloaded& download);
// `document_url` is the engine's address of the document whose title it is;
// while a load is under way only the loading document's title counts.
void on_document_title_changed(const host::AppHost& app, const std::string& webview_label, const std::string& title,
                               const std::string& document_url);

// Brings a web tab's address up to date (not for blank text): only a web
// address, or "about:blank" for any about: page, is kept.
void record_tab_url(const host::AppHost& app, BrowserState& state, std::string_view webview_label,
                    std::string_view address);
// A "url" report counts only when it names the document the engine says
// sent it: a page cannot put any address it likes into the address bar.
void record_reported_tab_url(const host::AppHost& app, BrowserState& state, std::string_view webview_label,
                             std::string_view reported, std::string_view sender_url);

// Where typed text (or the home page) takes a tab; none for blank text.
std::optional<TabTarget> typed_target(const host::AppHost& app, const TypedText& input);
// Typed text (or the home page) to the tab; "empty address" for blank text.
host::Result<> navigate_tab_to_input(const host::AppHost& app, BrowserState& state, const std::string& tab_id,
                                     const TypedText& input);

// Page content's side of the seam with windows: `build_content_webview`
// for a tab's URL. The application puts it into the managed state.
ContentWebviews browser_content_webviews();

}  // namespace parvello
