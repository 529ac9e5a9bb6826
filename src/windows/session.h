// session.json: the tabs of the main and normal windows, rewritten after
// every change so that the next run can reopen them.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/app_host.h"
#include "platform/json/json.h"
#include "src/tab_model/browser_state.h"

namespace parvello {

struct SessionWindow {
  std::vector<SessionTab> tabs;
};

struct SessionFile {
  std::vector<SessionWindow> windows;
  // Read only: a window's worth of tabs from older files.
  std::vector<SessionTab> tabs;
};

// Compact; only "windows" is written.
std::string serialize_session_file(const std::vector<SessionWindow>& windows);
json::Result<SessionFile> parse_session_file(std::string_view text);

// The application's data folder: the launch's when a test tool chose one.
std::filesystem::path windows_data_dir(const host::AppHost& app);
// Creates the data folder (a failure is ignored) and joins "session.json".
std::filesystem::path session_file_path(const host::AppHost& app);

// How an address goes into the file, set by whoever owns addresses that must
// not be kept whole (the sign-in: its authorize page's query carries the
// sign-in's state). Without one, addresses are kept as they are.
struct SessionAddressFilter {
  std::function<std::string(std::string_view address)> keep;
};

// The saved form of one tab: a failed page keeps the address that failed.
SessionTab session_tab_of(const TabRecord& tab);
// True for a window whose tabs the session keeps: the main and normal windows.
bool window_in_session(BrowserState& state, std::string_view window_label);
// The windows that would be saved now: main and normal windows with tabs.
std::vector<SessionWindow> collect_session(BrowserState& state);

// Writes the session. Skipped while a restore runs and when no main or normal
// window has a tab (the file then stays as it was). A session file the start
// could not use is kept as "session.json.corrupt-<unix ms>" first. A failed
// save logs one line and leaves the last good file. False only when a write
// was tried and failed.
bool save_session(const host::AppHost& app);
// The same save for a change the user asked for, which is kept only once the
// file holds it: a failed write answers "could not save <path>: <reason>".
host::Result<> save_session_or_error(const host::AppHost& app);
// Saves the session as it will be once `change` is made to a copy of the
// strips, for a change that is made only after it was saved.
host::Result<> save_session_as(const host::AppHost& app,
                               const std::function<void(std::vector<WindowTabs>&)>& change);

}  // namespace parvello
