// Moving tabs: within a strip, into another window that may take them, into
// a new window of their own, and the drag notes that carry a drag between
// two windows' tab strips. A tab moving out of its window keeps its id and
// takes its live page along: nothing reloads, nothing is asked.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "contract/records/tabs.h"
#include "platform/host/app_host.h"
#include "src/tab_model/browser_state.h"

namespace parvello {

// Places the tab at the gap `index` of the strip as it was before the move,
// keeping pinned tabs in front and unpinned ones behind them. False when the
// strip does not hold the tab. Runs inside the caller's strips lock.
bool reorder_tab_record(WindowTabs& strip, std::string_view tab_id, std::size_t index);

host::Result<> move_tab_within_window(const host::AppHost& app, BrowserState& state, const std::string& tab_id,
                                      std::size_t index);
// A move out of the window, into another or into a new one, holds the
// session's saves until it is done, so session.json always holds the tab in
// its old or its new window.
host::Result<> move_tab_between_windows(const host::AppHost& app, BrowserState& state, const std::string& tab_id,
                                        const std::string& target_label, std::size_t index);
// The new window's label.
host::Result<std::string> open_tab_in_new_window(const host::AppHost& app, BrowserState& state,
                                                 const std::string& tab_id);

// Notes (or, with a tab not in the window, leaves) the window's dragged tab.
void begin_tab_drag(BrowserState& state, const std::string& window_label, const std::string& tab_id);
void end_tab_drag(BrowserState& state, const std::string& window_label);
// The first window's drag note in strip order, as the given window sees it.
std::optional<PendingTabDrag> pending_drag_for_window(BrowserState& state, const std::string& window_label);
// The same, as a drag enters the window's strip: the window keeps which
// tab of another window it saw enter, for a drop that follows.
std::optional<PendingTabDrag> drag_entering_window(BrowserState& state, const std::string& window_label);
// True when a tab of another window was moved into this one: the tab whose
// drag the strip last saw enter. The window it came from may have ended its
// drag before the drop is carried out (its drag's end and the drop reach the
// browser from two pages at once), so the drop does not depend on its note.
host::Result<bool> drop_tab_into_window(const host::AppHost& app, BrowserState& state,
                                        const std::string& window_label, std::size_t index);

}  // namespace parvello
