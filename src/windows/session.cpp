#include "src/windows/session.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>

#include "platform/fs/fs.h"
#include "platform/fs/unusable_file.h"
#include "platform/fs/write_json_atomic.h"
#include "platform/log/log.h"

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
  std::error_code ignored;
  std::filesystem::create_directories(dir, ignored);
  return dir / "session.json";
}

SessionTab session_tab_of(const TabRecord& tab) {
  SessionTab saved;
  saved.url = tab.target.kind == TabTarget::Kind::Failed ? tab.target.text : tab.url;
  saved.title = tab.title;
  saved.active = tab.active;
  saved.pinned = tab.pinned;
  saved.muted = tab.muted;
  saved.group_id = tab.group_id;
  saved.group_name = tab.group_name;
  saved.group_color = tab.group_color;
  saved.group_collapsed = tab.group_collapsed;
  return saved;
}

namespace {

std::vector<std::string> unsaved_windows(BrowserState& state) {
  return state.window_manager.with([](const WindowManager& wm) {
    std::vector<std::string> labels;
    for (const auto& w : wm.windows) {
      if (w.kind != WindowKind::Main && w.kind != WindowKind::Normal) labels.push_back(w.label);
    }
    return labels;
  });
}

}  // namespace

bool window_in_session(BrowserState& state, std::string_view window_label) {
  return state.window_manager.with([&](const WindowManager& wm) {
    const WindowRecord* w = wm.find(window_label);
    return w && (w->kind == WindowKind::Main || w->kind == WindowKind::Normal);
  });
}

namespace {

std::vector<SessionWindow> collect_from(const std::vector<WindowTabs>& strips, const std::vector<std::string>& skip) {
  std::vector<SessionWindow> windows;
  for (const auto& s : strips) {
    if (s.tabs.empty() || std::find(skip.begin(), skip.end(), s.label) != skip.end()) continue;
    SessionWindow w;
    for (const auto& t : s.tabs) w.tabs.push_back(session_tab_of(t));
    windows.push_back(std::move(w));
  }
  return windows;
}

}  // namespace

std::vector<SessionWindow> collect_session(BrowserState& state) {
  const auto skip = unsaved_windows(state);
  return state.strips.with([&](const auto& strips) { return collect_from(strips, skip); });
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

}  // namespace

host::Result<> save_session_as(const host::AppHost& app,
                               const std::function<void(std::vector<WindowTabs>&)>& change) {
  auto state = app.try_state<BrowserState>();
  if (!state || state->session_restoring.load()) return {};
  const auto skip = unsaved_windows(*state);
  const auto path = session_file_path(app);
  fs::WriteTicket ticket;
  // The ticket is taken with the copy, so an older copy never replaces a newer file.
  auto windows = state->strips.with([&](const auto& strips) {
    ticket = fs::take_write_ticket(path);
    if (!change) return collect_from(strips, skip);
    auto changed = strips;
    change(changed);
    return collect_from(changed, skip);
  });
  if (windows.empty()) return {};
  if (auto filter = app.try_state<SessionAddressFilter>(); filter && filter->keep) {
    for (auto& window : windows) {
      for (auto& tab : window.tabs) tab.url = filter->keep(tab.url);
    }
  }
  // A failure leaves the last good file and says so.
  auto written = fs::write_json_atomic(std::move(ticket), serialize_session_file(windows), session_file_keeper(path));
  if (written) return {};
  const std::string message = "could not save " + path.string() + ": " + written.error().message();
  log::log_line("parvello: " + message);
  return std::unexpected(message);
}

host::Result<> save_session_or_error(const host::AppHost& app) { return save_session_as(app, nullptr); }

bool save_session(const host::AppHost& app) { return save_session_or_error(app).has_value(); }

}  // namespace parvello
