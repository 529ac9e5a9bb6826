// The engine switches that follow a site's stored decisions: autoplay
// without a user gesture only when autoplay is allowed, clipboard reading
// and pasting only when clipboard_read is allowed. The engine never asks
// for these two, so the stored decision is applied to the page directly:
// at every page-load start and after a decision changes.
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
// store of the tab's window. Called at the page-load start.
void apply_site_switches(const host::AppHost& app, const std::string& window_label, const std::string& tab_id,
                         const std::string& address);
// After a decision changed: every live tab, each for the page it shows.
void apply_site_switches_to_all_tabs(const host::AppHost& app);

}  // namespace parvello
