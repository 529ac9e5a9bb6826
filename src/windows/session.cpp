#include "src/windows/session.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "src/dispatch/event_emit.h"
#include "platform/fs/fs.h"
#include "platform/fs/held_folder.h"
#include "platform/fs/unusable_file.h"
#include "platform/fs/write_json_atomic.h"
#include "platform/log/log.h"
#include "src/store/closed_tabs.h"
#include "src/store/settings.h"
#include "src/store/store.h"
#include "src/tab_model/address.h"
#include "src/tab_model/app_handles.h"
#include "src/windows/startup.h"

namespace parvello {

namespace {

struct SavedWindow {
  std::vector<SessionTab> tabs;
  static constexpr auto json_record() {
    return json::record<SavedWindow>("SessionWindow", json::required("tabs", &SavedWindow::tabs));
  }
};

// The reader knows "windows" and "tabs"; the writer writes "windows" alone.
struct ReadFile {
  std::vector<SavedWindow> windows;
  std::vector<SessionTab> tabs;
  static constexpr auto json_record() {
    return json::record<ReadFile>("SessionFile", json::field("windows", &ReadFile::windows),
                                  json::field("tabs", &ReadFile::tabs));
  }
};

struct WrittenFile {
  std::vector<SavedWindow> windows;
  static constexpr auto json_record() {
    return json::record<WrittenFile>("SessionFile", json::field("windows", &WrittenFile::windows));
  }
};

}  // namespace

std::string serialize_session_file(const std::vector<SessionWindow>& windows) {
  WrittenFile file;
  for (const auto& w : windows) file.windows.push_back({w.tabs});
  return json::write(file);
}

json::Result<SessionFile> parse_session_file(std::string_view text) {
  auto read = json::read<ReadFile>(text);
  if (!read) return std::unexpected(read.error());
  SessionFile file;
  for (auto& w : read->windows) file.windows.push_back({std::move(w.tabs)});
  file.tabs = std::move(read->tabs);
  return file;
}

std::filesystem::path windows_data_dir(const host::AppHost& app) { return app.data_dir(); }

std::filesystem::path session_file_path(const host::AppHost& app) {
  const auto dir = windows_data_dir(app);
  (void)fs::make_folders(dir);  // a save that cannot be made says so itself
  return dir / "session.json";
}

namespace {

SessionTab session_tab_at(const TabRecord& tab, std::string address) {
  SessionTab saved;
  saved.url = StoredAddress::kept(std::move(address));
  saved.title = tab.title;
  saved.active = tab.active;
  saved.pinned = tab.pinned;
  saved.muted = tab.muted;
  saved.group_id = tab.group_id;
  saved.group_name = tab.group_name;
  saved.group_color = tab.group_color;
  saved.group_collapsed = tab.group_collapsed;
  if (!tab.key.empty()) saved.key = tab.key;
  return saved;
}

// A window whose every tab has shown nothing yet (each a page's link or
// popup whose document has not committed) is the user's window all the
// same: it is kept with its tabs at the blank page they show. The page's
// address stays out, as for any tab that awaits it: it is kept only once
// its document commits.
SessionTab blank_session_tab(const TabRecord& tab) {
  SessionTab saved = session_tab_at(tab, std::string(kBlankPage));
  if (tab.title.empty()) saved.title = std::string(kBlankPage);
  return saved;
}

SessionTab blank_session_tab(const SessionTab& staged) {
  SessionTab saved = staged;
  saved.url = StoredAddress::kept(std::string(kBlankPage));
  saved.source = AddressSource::Document;
  return saved;
}

}  // namespace

std::optional<SessionTab> session_tab_of(const TabRecord& tab) {
  // A tab that has shown nothing yet keeps nothing: its address may still
  // answer with a download, which no start may fetch again by itself.
  std::optional<std::string> kept = kept_address(tab);
  if (!kept) return std::nullopt;
  return session_tab_at(tab, std::move(*kept));
}

namespace {

bool saved_kind(WindowKind kind) { return kind == WindowKind::Main || kind == WindowKind::Normal; }

std::unordered_set<std::string> unsaved_windows(BrowserState& state) {
  return state.window_manager.with([](const WindowManager& wm) {
    std::unordered_set<std::string> labels;
    for (const auto& w : wm.windows) {
      if (!saved_kind(w.kind)) labels.insert(w.label);
    }
    return labels;
  });
}

bool skipped(const std::unordered_set<std::string>& skip, const std::string& label) { return skip.contains(label); }

// The strips' windows, then the windows whose tabs still wait for their
// interface (a tab moved into a new window is there until it is ready).
std::vector<SessionWindow> collect_from(const std::vector<WindowTabs>& strips, const std::vector<StagedTabs>& staged,
                                        const std::unordered_set<std::string>& skip) {
  std::vector<SessionWindow> windows;
  for (const auto& s : strips) {
    if (s.tabs.empty() || skipped(skip, s.label)) continue;
    SessionWindow w;
    for (const auto& t : s.tabs) {
      if (auto saved = session_tab_of(t)) w.tabs.push_back(std::move(*saved));
    }
    if (w.tabs.empty()) {
      for (const auto& t : s.tabs) w.tabs.push_back(blank_session_tab(t));
    }
    windows.push_back(std::move(w));
  }
  // A window counts as shown once it has tabs: its strip alone (made by its
  // interface's first layout call) shows nothing yet.
  std::unordered_set<std::string_view> shown;
  for (const auto& s : strips) {
    if (!s.tabs.empty()) shown.insert(s.label);
  }
  for (const auto& s : staged) {
    if (s.tabs.empty() || shown.contains(s.label) || skipped(skip, s.label)) continue;
    SessionWindow w;
    for (const auto& t : s.tabs) {
      if (kept_address(t)) w.tabs.push_back(t);
    }
    if (w.tabs.empty()) {
      for (const auto& t : s.tabs) w.tabs.push_back(blank_session_tab(t));
    }
    windows.push_back(std::move(w));
  }
  return windows;
}

std::vector<StagedTabs> staged_copy(BrowserState& state) {
  return state.staged_tabs.with([](const auto& staged) { return staged; });
}

}  // namespace

bool session_keeps_window(BrowserState& state, std::string_view label) {
  return state.window_manager.with([&](const WindowManager& wm) {
    const WindowRecord* r = wm.find(label);
    return !r || saved_kind(r->kind);
  });
}

std::vector<SessionWindow> collect_session(BrowserState& state) {
  const auto skip = unsaved_windows(state);
  const auto staged = staged_copy(state);
  return state.strips.with([&](const auto& strips) { return collect_from(strips, staged, skip); });
}

namespace {

// The start read the file before any save; a file it could not use (not
// UTF-8, not a session) is kept aside before the first save replaces it.
// The first save of each path in this process looks at what is there.
fs::UnusableFile& session_file_keeper(const std::filesystem::path& path) {
  static std::mutex mutex;
  static std::map<std::filesystem::path, std::unique_ptr<fs::UnusableFile>> keepers;
  std::lock_guard lock(mutex);
  auto& keeper = keepers[path];
  if (!keeper) {
    keeper = std::make_unique<fs::UnusableFile>(path);
    auto bytes = fs::read_file(path);
    if (!bytes) {
      keeper->mark_unusable_unless_missing(bytes.error());
    } else if (!json::validate_utf8(*bytes) || !parse_session_file(*bytes)) {
      keeper->mark_unusable();
    }
  }
  return *keeper;
}

// What the start found in session.json, for the start-up decision; the
// first save that writes or the decision reads it, whichever comes first.
struct StartSession {
  std::mutex mutex;
  bool read = false;
  std::vector<std::vector<SessionTab>> windows;  // until the decision takes them
};

std::vector<std::vector<SessionTab>> read_start_session(const host::AppHost& app) {
  auto store = managed_store_of(app);
  if (!store || read_setting(*store, &SettingsFile::startup) != StartupMode::Restore) return {};
  const auto text = fs::read_file(session_file_path(app));
  if (!text || !json::validate_utf8(*text)) return {};
  auto file = parse_session_file(*text);
  if (!file) return {};
  return restorable_windows(*file);
}

// The start's windows that every save must still write, read now if no save
// or decision has yet.
std::vector<SessionWindow> start_session_to_keep(const host::AppHost& app) {
  auto start = app.state_or_make<StartSession>();
  std::lock_guard lock(start->mutex);
  if (!std::exchange(start->read, true)) start->windows = read_start_session(app);
  std::vector<SessionWindow> windows;
  for (const auto& tabs : start->windows) windows.push_back({tabs});
  return windows;
}

// The saves of one application: holds, and the failure the user was told of.
struct SessionSaves {
  struct Status {
    std::mutex mutex;
    int holds = 0;
    bool asked = false;                  // a save was asked for during a hold
    std::optional<std::string> failure;  // why the last save failed
    bool retrying = false;               // a retry task is waiting
    bool windows_told = false;           // the windows were last told the tabs cannot be saved
  };
  std::shared_ptr<Status> status = std::make_shared<Status>();
};

std::shared_ptr<SessionSaves::Status> session_saves(const host::AppHost& app) {
  if (auto saves = app.try_state<SessionSaves>()) return saves->status;
  app.manage(SessionSaves{});
  return app.try_state<SessionSaves>()->status;
}

runtime::Task<void> session_retry_task(host::AppHost app) {
  // Written without an endless loop: g++ 12 drops a coroutine's final step
  // after `for (;;)` and reaches a trap when the runtime stops.
  bool waiting = true;
  while (waiting) {
    waiting = co_await app.async_sleep(kSessionRetryInterval);
    if (!waiting) break;
    save_session(app);
    auto status = session_saves(app);
    std::lock_guard lock(status->mutex);
    if (!status->failure) {
      status->retrying = false;
      waiting = false;
    }
  }
}

// Tells every window whether the open tabs can be saved, as the saves stand
// when this runs on the main thread: saves end on whichever thread wrote
// them, and a failure's word sent from one must not reach the windows after
// the word of a save that succeeded later. Once per streak each way.
void tell_windows(const host::AppHost& app) {
  (void)app.post_to_main_thread([weak = WeakApp(app)] {
    auto app = weak.lock();
    if (!app) return;
    auto status = session_saves(*app);
    std::optional<std::string> unsaved;
    bool saved = false;
    {
      std::lock_guard lock(status->mutex);
      if (status->failure && !status->windows_told) {
        status->windows_told = true;
        unsaved = status->failure;
      } else if (!status->failure && status->windows_told) {
        status->windows_told = false;
        saved = true;
      }
    }
    if (unsaved) send_event<"session-unsaved">(*app, *unsaved);
    if (saved) send_event<"session-saved">(*app);
  });
}

// Records the outcome of a write: the first failure of a streak tells every
// window and starts the retries, the first success after it says it is over.
void note_outcome(const host::AppHost& app, const std::optional<std::string>& failure, bool log_failure) {
  auto status = session_saves(app);
  bool recovered = false;
  bool retry = false;
  bool log = false;
  {
    std::lock_guard lock(status->mutex);
    if (failure) {
      log = log_failure && status->failure != failure;
      status->failure = failure;
      retry = !status->retrying;
      status->retrying = true;
    } else if (status->failure) {
      status->failure.reset();
      recovered = true;
    }
  }
  if (log) log::log_line("parvello: " + *failure);
  if (recovered) log::log_line("parvello: the session is saved again");
  tell_windows(app);
  if (retry) app.spawn_task(session_retry_task(app));
}

void write_session(const host::AppHost& app, BrowserState& state) {
  // A closed tab whose record closed.json lacks is in no file but this one:
  // session.json may let it go only once closed.json holds it.
  auto store = managed_store_of(app);
  if (store && store->closed_tabs_unsaved()) {
    auto saved = store->change_closed_tabs([](ClosedTabs&, StoreEdit& edit) { edit.save = true; });
    if (!saved) {
      note_outcome(app, saved.error().message(), false);  // the Store logged it
      return;
    }
  }
  // Read before the strips: every reopened tab placed by then is in the copy.
  const std::uint64_t placed = store ? reopened_tabs_placed(*store) : 0;
  const auto skip = unsaved_windows(state);
  const auto staged = staged_copy(state);
  const auto path = session_file_path(app);
  fs::WriteTicket ticket;
  // The ticket is taken with the copy, so an older copy never replaces a newer file.
  auto windows = state.strips.with([&](const auto& strips) {
    ticket = fs::take_write_ticket(path);
    return collect_from(strips, staged, skip);
  });
  if (windows.empty()) return;
  // Until the start-up decision has taken the session the start found, it
  // goes first: this write must not replace it.
  auto start = start_session_to_keep(app);
  for (auto& window : windows) {
    for (auto& tab : window.tabs) {
      // A tab without a title of its own shows its address as the title.
      if (tab.title) tab.title = address_to_save(app, std::move(*tab.title));
      tab.url = StoredAddress::kept(address_to_save(app, tab.url.text()));
    }
  }
  windows.insert(windows.begin(), std::make_move_iterator(start.begin()), std::make_move_iterator(start.end()));
  auto written = fs::write_json_atomic(std::move(ticket), serialize_session_file(windows), session_file_keeper(path));
  if (!written) {
    note_outcome(app, "could not save " + path.string() + ": " + written.error().message(), true);
    return;
  }
  note_outcome(app, std::nullopt, false);
  // A reopened tab's record leaves closed.json once session.json holds the tab.
  if (store) (void)let_go_reopened_tabs(*store, placed);
}

}  // namespace

std::vector<std::vector<SessionTab>> take_start_session(const host::AppHost& app) {
  auto start = app.state_or_make<StartSession>();
  std::lock_guard lock(start->mutex);
  if (!std::exchange(start->read, true)) return read_start_session(app);
  return std::exchange(start->windows, {});
}

std::string address_to_save(const host::AppHost& app, std::string address) {
  auto filter = app.try_state<SessionAddressFilter>();
  return filter && filter->keep ? filter->keep(address) : address;
}

void save_session(const host::AppHost& app) {
  auto state = app.try_state<BrowserState>();
  if (!state || state->session_restoring.load()) return;
  {
    auto status = session_saves(app);
    std::lock_guard lock(status->mutex);
    // The exit hook's save goes through: nothing after it will save.
    if (status->holds > 0 && !app.exiting()) {
      status->asked = true;
      return;
    }
  }
  write_session(app, *state);
}

SessionSaveHold::SessionSaveHold(const host::AppHost& app) : app_(app) {
  auto status = session_saves(app_);
  std::lock_guard lock(status->mutex);
  ++status->holds;
}

SessionSaveHold::~SessionSaveHold() {
  auto status = session_saves(app_);
  bool save = false;
  {
    std::lock_guard lock(status->mutex);
    save = --status->holds == 0 && status->asked;
    if (save) status->asked = false;
  }
  // Once exit was requested the exit hook has saved; windows closing one by
  // one must not shrink the file after it.
  if (save && !app_.exiting()) save_session(app_);
}

}  // namespace parvello
