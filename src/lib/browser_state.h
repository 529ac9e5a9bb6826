// The registry of browser windows as far as the shell needs it: the window
// manager that the setup step registers `main` in and that the own-interface
// guard reads. Created empty before the application is built, so it exists
// for the whole process. The windows-and-tabs subsystem grows this type.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace parvello {

enum class WindowKind : std::uint8_t { Main = 0, Normal = 1, Incognito = 2, Popup = 3, Auxiliary = 4 };
std::string_view window_kind_log_name(WindowKind kind);

struct SessionRecord {
  std::string id;
  std::filesystem::path directory;
};

struct ProfileRecord {
  std::string id;
  std::string session_id;
  bool is_private = false;
};

struct WindowRecord {
  std::string session_id;
  std::string profile_id;
  std::string label;
  std::uint64_t number = 0;
  WindowKind kind = WindowKind::Normal;
  bool minimal = false;
};

struct WindowManager {
  std::filesystem::path root_dir;
  std::vector<SessionRecord> sessions;
  std::vector<ProfileRecord> profiles;
  std::vector<WindowRecord> windows;
  std::uint64_t window_counter = 0;
};

struct BrowserState {
  BrowserState() = default;
  // Managed state is moved in once, before anyone can hold its locks.
  BrowserState(BrowserState&& other) noexcept : window_manager(std::move(other.window_manager)) {}

  std::mutex window_manager_mutex;
  WindowManager window_manager;
};

// Registers `main` as the first browser window (window 1 of a fresh manager)
// with the session "default" and its normal profile; writes the
// "[WINDOW] main window registered" line, also when it was registered already.
void register_main_window(BrowserState& state, const std::filesystem::path& data_dir);

// Whether a browser window with this label is registered.
bool is_registered_browser_window(BrowserState& state, std::string_view label);

}  // namespace parvello
