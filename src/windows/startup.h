// What each window shows first when its interface reports that it is ready:
// tabs staged for it, the previous session (once per process), the tabs it
// has, or one new tab.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/host/app_host.h"
#include "src/tab_model/browser_state.h"
#include "src/windows/session.h"

namespace parvello {

enum class StartupOutcome { Restored, Staged, Fresh, Existing };
std::string_view startup_outcome_text(StartupOutcome outcome);

// Restorable addresses only, none active. Every such tab is kept: two tabs of
// one address side by side are two tabs, and a long strip comes back whole
// (restored tabs get no webview until they are activated).
std::vector<SessionTab> keep_restorable_tabs(const std::vector<SessionTab>& tabs);
// The windows a saved session reopens, in order: each window's restorable
// tabs, a window left without any dropped; the file's window-less tabs as
// one window when no window is left.
std::vector<std::vector<SessionTab>> restorable_windows(const SessionFile& file);
// Places the tabs in the window in one step, without webviews, activates one
// unless the window shows a tab already (one the user made or chose while
// the restore ran keeps the front) and saves once; announces nothing (its
// caller, `browser_ui_ready`, sends the strip once when it answers). True
// when at least one tab was opened.
bool restore_tabs_into_window(const host::AppHost& app, BrowserState& state, const std::string& window_label,
                              const std::vector<SessionTab>& tabs);
// The decision for a window whose interface is ready. Blocking: runs on the
// pool for blocking work.
StartupOutcome resolve_startup_tabs(const host::AppHost& app, BrowserState& state, const std::string& window_label);

}  // namespace parvello
