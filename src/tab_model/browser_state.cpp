/*
 * Reads and changes the window strips, the staged tabs and the window manager, with each access
 * made inside one Guarded::with call. Functions that take a strip, a vector of strips or a
 * WindowManager lock nothing and rely on the caller's lock. Those that take a BrowserState lock
 * for themselves, so they must not be called from inside a with on the same part: its std::mutex
 * cannot be locked twice by one thread. They return copies, so no result points into a guarded
 * value after release.
 */
#include "src/tab_model/browser_state.h"

#include <algorithm>

#include "platform/log/log.h"

namespace parvello {

// Adding a strip can move the whole vector, so a reference from an earlier call must not be used
// after a call that may add one.
WindowTabs& strip_for_window(std::vector<WindowTabs>& strips, std::string_view label) {
  for (auto& s : strips) {
    if (s.label == label) return s;
  }
  WindowTabs strip;
  strip.label = std::string(label);
  strips.push_back(std::move(strip));
  return strips.back();
}

// With B and D pinned, A B C D becomes B D A C. Records move within the vector, so a pointer from
// find_tab may then point at another tab.
void sort_tabs_pinned_first(WindowTabs& strip) {
  std::stable_partition(strip.tabs.begin(), strip.tabs.end(), [](const TabRecord& t) { return t.pinned; });
}

TabRecord* find_tab(WindowTabs& strip, std::string_view id) {
  for (auto& t : strip.tabs) {
    if (t.id == id) return &t;
  }
  return nullptr;
}

std::vector<std::string> list_tab_ids(BrowserState& state) {
  return state.strips.with([](const auto& strips) {
    std::vector<std::string> ids;
    for (const auto& s : strips) {
      for (const auto& t : s.tabs) ids.push_back(t.label);
    }
    return ids;
  });
}

std::optional<std::string> find_tab_window(BrowserState& state, std::string_view tab_id) {
  return state.strips.with([&](auto& strips) -> std::optional<std::string> {
    for (auto& s : strips) {
      if (find_tab(s, tab_id)) return s.label;
    }
    return std::nullopt;
  });
}

std::optional<std::string> tab_url(BrowserState& state, std::string_view tab_id) {
  auto window = find_tab_window(state, tab_id);
  if (!window) return std::nullopt;
  // The lock was released after the window was found, so the tab may have moved or closed since
  // and is looked up again. Only a web target has an address to give.
  return state.strips.with([&](auto& strips) -> std::optional<std::string> {
    TabRecord* tab = find_tab(strip_for_window(strips, *window), tab_id);
    if (!tab || tab->target.kind != TabTarget::Kind::Web) return std::nullopt;
    return tab->target.text;
  });
}

std::expected<std::string, std::string> tab_window_label(BrowserState& state, std::string_view tab_id) {
  auto window = find_tab_window(state, tab_id);
  if (!window) return std::unexpected("unknown tab id: " + std::string(tab_id));
  return *window;
}

// Each call appends an entry, even for a label that is already staged.
void stage_window_tabs(BrowserState& state, const std::string& label, std::vector<SessionTab> tabs) {
  state.staged_tabs.with([&](auto& staged) { staged.push_back({label, std::move(tabs)}); });
}

void sort_tabs_pinned_first(BrowserState& state, std::string_view label) {
  state.strips.with([&](auto& strips) { sort_tabs_pinned_first(strip_for_window(strips, label)); });
}

void register_main_window(BrowserState& state, const std::filesystem::path& data_dir) {
  state.window_manager.with([&](WindowManager& wm) { wm.register_main(data_dir); });
  // Logged after the lock is released, so no file work happens while it is held.
  log::log_line("[WINDOW] main window registered: kind=" + std::string(window_kind_debug_name(WindowKind::Main)) +
                " profile=" + std::string(kDefaultProfile));
}

std::expected<std::pair<std::string, SessionId>, WindowManagerError> admit_window(BrowserState& state,
                                                                                  const WindowRequest& request) {
  return state.window_manager.with([&](WindowManager& wm) { return wm.admit(request); });
}

std::expected<WindowRequest, WindowManagerError> window_request_like(BrowserState& state, std::string_view label) {
  return state.window_manager.with([&](const WindowManager& wm) { return wm.request_like(label); });
}

bool is_private_window(BrowserState& state, std::string_view label) {
  return state.window_manager.with([&](const WindowManager& wm) { return wm.is_private(label); });
}

bool window_keeps_records(BrowserState& state, std::string_view label) {
  return state.window_manager.with([&](const WindowManager& wm) { return wm.keeps_records(label); });
}

// Takes the manager itself, so code already holding its lock can ask without locking again.
bool windows_share_tabs(const WindowManager& manager, std::string_view a, std::string_view b) {
  return manager.share_tabs(a, b);
}

std::optional<std::string> first_sharing_window(BrowserState& state, std::string_view label) {
  return state.window_manager.with([&](const WindowManager& wm) { return wm.first_sharing(label); });
}

// The first label is the caller's own and the second a window that shares tabs with it.
std::optional<std::pair<std::string, std::string>> next_window_label(BrowserState& state, std::string_view label) {
  auto other = first_sharing_window(state, label);
  if (!other) return std::nullopt;
  return std::pair{std::string(label), *other};
}

bool is_registered_browser_window(BrowserState& state, std::string_view label) {
  return state.window_manager.with([&](const WindowManager& wm) { return wm.find(label) != nullptr; });
}

WindowStorage window_storage(BrowserState& state, std::string_view label) {
  // Session, record and profile are read in one hold, so they describe the same moment.
  return state.window_manager.with([&](const WindowManager& wm) {
    WindowStorage storage;
    storage.private_session = wm.private_session_of(label);
    const WindowRecord* record = wm.find(label);
    // A private session leaves the directory empty, but so does an unknown label or profile;
    // is_private tells the cases apart.
    if (record && !storage.is_private()) {
      if (const ProfileRecord* profile = wm.find_profile(record->profile)) storage.directory = profile->directory;
    }
    return storage;
  });
}

}  // namespace parvello
