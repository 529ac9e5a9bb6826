// Split view: the active tab in the left pane and a chosen partner in the
// right. The empty text enters the choosing mode, a tab id pairs, no id
// leaves. The state lives in the window's strip and is never saved.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/app_host.h"
#include "src/tab_model/browser_state.h"

namespace parvello {

struct SplitPane {
  std::string label;
  std::string url;  // the tab's page, parsed and written back
  bool operator==(const SplitPane&) const = default;
};

struct SplitChange {
  std::vector<SplitPane> panes;  // active tab first, then the partner
  bool split_on = false;
  // Webviews to hide: on leaving, all but the active tab's; on re-pairing or
  // choosing while paired, the previous partner's, which no pane shows now.
  std::vector<std::string> hide;
  bool operator==(const SplitChange&) const = default;
};

// Changes the strip's split fields (the caller holds the strips lock); an
// error leaves them as they were.
std::expected<SplitChange, std::string> split_view_toggle(const std::optional<std::string>& tab_id,
                                                          WindowTabs& strip);
// Carries the change out in the window: panes built when missing, shown and
// placed; hidden webviews hidden. Answers whether split view is on.
host::Result<bool> toggle_split_view(const host::AppHost& app, BrowserState& state, const std::string& window_label,
                                     const std::optional<std::string>& tab_id);

}  // namespace parvello
