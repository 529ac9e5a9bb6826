/*
 * Fills and queries the list of browser windows kept in BrowserState. Registration adds the
 * session, profile and window records only where they are absent, so it can be repeated, and the
 * lookup then finds the window by its exact label. Both take the same non-recursive mutex, so a
 * caller must not already hold it.
 */
#include "src/lib/browser_state.h"

#include <algorithm>

#include "platform/log/log.h"

namespace parvello {

std::string_view window_kind_log_name(WindowKind kind) {
  switch (kind) {
    case WindowKind::Main: return "Main";
    case WindowKind::Normal: return "Normal";
    case WindowKind::Incognito: return "Incognito";
    case WindowKind::Popup: return "Popup";
    case WindowKind::Auxiliary: return "Auxiliary";
  }
  // Reached only by a value outside the enumerators, for example one cast from an integer.
  return "Normal";
}

void register_main_window(BrowserState& state, const std::filesystem::path& data_dir) {
  const std::string session = "default";
  const std::string profile = session + "-normal";
  std::lock_guard lock(state.window_manager_mutex);
  WindowManager& wm = state.window_manager;
  wm.root_dir = data_dir;
  if (std::none_of(wm.sessions.begin(), wm.sessions.end(), [&](const auto& s) { return s.id == session; })) {
    wm.sessions.push_back({session, data_dir / "profiles" / "default"});
  }
  if (std::none_of(wm.profiles.begin(), wm.profiles.end(), [&](const auto& p) { return p.id == profile; })) {
    wm.profiles.push_back({profile, session, false});
  }
  if (std::none_of(wm.windows.begin(), wm.windows.end(), [](const auto& w) { return w.label == "main"; })) {
    // Numbers start at 1: a fresh manager has counter 0, so main gets 1 and the counter is left at
    // 2 for the next window.
    if (wm.window_counter == 0) wm.window_counter = 1;
    wm.windows.push_back({session, profile, "main", wm.window_counter, WindowKind::Main, false});
    ++wm.window_counter;
  }
  log::log_line("[WINDOW] main window registered: kind=" + std::string(window_kind_log_name(WindowKind::Main)) +
                " profile=" + session);
}

bool is_registered_browser_window(BrowserState& state, std::string_view label) {
  std::lock_guard lock(state.window_manager_mutex);
  const auto& windows = state.window_manager.windows;
  return std::any_of(windows.begin(), windows.end(), [&](const auto& w) { return w.label == label; });
}

}  // namespace parvello
