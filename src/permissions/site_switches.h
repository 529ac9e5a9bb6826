// The engine switches that follow a site's stored decisions: autoplay
// without a user gesture only when autoplay is allowed, clipboard reading
// and pasting only when clipboard_read is allowed. The engine never asks
// for these two, so the stored decision is applied to the page directly:
// as a load starts, when its document commits or the load ends, and after a
// decision changes.
#pragma once

#include <optional>
#include <string>

#include "platform/host/app_host.h"
#include "src/permissions/site_origin.h"
#include "src/permissions/site_store.h"

namespace parvello {

// The switches for a page of `origin` (none: not an http(s) page, so
// nothing is allowed beyond the kinds' defaults).
host::SiteSwitches site_switches_for(SiteStore& store, const std::optional<SiteOrigin>& origin);

// Sets the switches of one tab's engine for the page at `address`, from the
// store of the tab's window: the document on screen once a navigation
// committed or its load ended.
void apply_site_switches(const host::AppHost& app, const std::string& window_label, const std::string& tab_id,
                         const std::string& address);
// While a navigation is under way the document on screen (`shown`) still
// runs in the webview that loads `loading`: a switch is on only where both
// sites allow it, so neither page gets what only the other's site may do.
void apply_site_switches_while_loading(const host::AppHost& app, const std::string& window_label,
                                       const std::string& tab_id, const std::string& shown,
                                       const std::string& loading);
// After a decision changed: every live tab, each for the page it shows.
void apply_site_switches_to_all_tabs(const host::AppHost& app);

}  // namespace parvello
