// session.json: the tabs of the main and normal windows, rewritten after
// every change so that the next run can reopen them.
#pragma once

#include <chrono>
#include <filesystem>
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
// An address (or a title, which may be an address) as the files keep it
// (session.json and closed.json): through the filter when one is set.
std::string address_to_save(const host::AppHost& app, std::string address);

// The saved form of one tab, at the address it keeps (`kept_address`: a
// failed page keeps the address that failed); none for a tab that keeps
// none, which has shown nothing yet.
std::optional<SessionTab> session_tab_of(const TabRecord& tab);
// Whether the session keeps this window's tabs: main and normal windows (and
// a strip no window record names), not private, popup or auxiliary ones.
bool session_keeps_window(BrowserState& state, std::string_view label);
// The windows that would be saved now: main and normal windows with tabs,
// a new window's tabs included while they wait for its interface. A window
// whose every tab has shown nothing yet (a page's link or popup awaiting its
// document) is kept with its tabs at the blank page they show.
std::vector<SessionWindow> collect_session(BrowserState& state);

// The session the start found in session.json, as the restore opens it:
// read once, by the first save that writes or by the start-up decision,
// whichever comes first, so no save of this run has replaced it yet. Until
// the decision takes it, every save writes its windows first, beside the
// open ones: a tab made, a window opened or closed, or an exit before the
// restore never loses it. Empty when the start does not restore (another
// startup setting, no usable file).
// Gives those windows and lets them go: later saves write the open windows
// alone. Called once, by the start-up decision.
std::vector<std::vector<SessionTab>> take_start_session(const host::AppHost& app);

// How long a failed session save waits before it is tried again, on the
// host's clock.
inline constexpr std::chrono::seconds kSessionRetryInterval{10};

// Writes the session; never fails outward. Skipped while a restore runs,
// while a hold is on (its end saves), and when no main or normal window has
// a tab (the file then stays as it was). A session file the start could not
// use is kept as "session.json.corrupt-<unix ms>" first. While the closed-tab
// list holds a record that closed.json lacks, closed.json is written first
// and session.json only once it holds the record, so a closed tab is always
// in one of the two files. A failure leaves the last good file, logs one line
// (again only when the reason changes), tells every window once
// ("session-unsaved" with the reason), and is tried again by the next save
// and every kSessionRetryInterval; the first save that succeeds after it
// sends "session-saved". After session.json was written, the records of the
// reopened tabs it now holds leave closed.json.
void save_session(const host::AppHost& app);

// Holds the session's saves while a change runs through several steps (a tab
// moving between windows, a window taking its first tabs), so that no write
// shows it half done; at the end of the last hold one save is made if any was
// asked for meanwhile. Once exit was requested, saves are no longer held.
class SessionSaveHold {
 public:
  explicit SessionSaveHold(const host::AppHost& app);
  ~SessionSaveHold();
  SessionSaveHold(const SessionSaveHold&) = delete;
  SessionSaveHold& operator=(const SessionSaveHold&) = delete;

 private:
  host::AppHost app_;
};

}  // namespace parvello
