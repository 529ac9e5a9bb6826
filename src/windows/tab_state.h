// The state a tab carries without navigating: pinned, grouped, collapsed,
// and duplicates. Each worker finds the tab in whichever window holds it;
// the tab commands and the tab menu share them. Muting is `mute_tab` (tabs.h).
#pragma once

#include <optional>
#include <string>

#include "platform/host/app_host.h"
#include "src/tab_model/browser_state.h"

namespace parvello {

// Pinning moves the tab to the end of the pinned zone; unpinning to the
// front of the unpinned tabs.
host::Result<> pin_tab(const host::AppHost& app, BrowserState& state, const std::string& tab_id, bool pinned);
// Sets or (with `remove`) clears this tab's group; a missing value takes its
// default ("group-<tab id>", "Tab group", "blue"), an empty text is kept.
host::Result<> assign_tab_group(const host::AppHost& app, BrowserState& state, const std::string& tab_id,
                                std::optional<std::string> group_id, std::optional<std::string> group_name,
                                std::optional<std::string> group_color, bool remove);
// Every member of the tab's group takes the opposite of this tab's flag.
host::Result<> toggle_group_collapsed(const host::AppHost& app, BrowserState& state, const std::string& tab_id);
// Opens the tab's address again right after it, pinned and muted as it is.
host::Result<TabRecord> duplicate_tab_record(const host::AppHost& app, BrowserState& state,
                                             const std::string& tab_id);

}  // namespace parvello
