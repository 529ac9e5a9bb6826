// Window geometry kept across runs in ".window-state.json": one entry per
// window label, in logical pixels, refreshed while the windows live and
// written at exit.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/fs/unusable_file.h"
#include "platform/fs/write_json_atomic.h"
#include "platform/host/app_host.h"
#include "platform/json/json.h"

namespace parvello::facilities {

// Bit flags of what is restored.
enum StateFlags : std::uint32_t {
  kStateSize = 1,
  kStatePosition = 2,
  kStateMaximized = 4,
  kStateVisible = 8,
  kStateDecorations = 16,
  kStateFullscreen = 32,
};

struct WindowGeometry {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t prev_x = 0;
  std::int32_t prev_y = 0;
  bool maximized = false;
  bool visible = true;
  bool decorated = true;
  bool fullscreen = false;
  bool operator==(const WindowGeometry&) const = default;

  static constexpr auto json_record() {
    return json::record<WindowGeometry>(
        "WindowGeometry", json::required("width", &WindowGeometry::width),
        json::required("height", &WindowGeometry::height), json::required("x", &WindowGeometry::x),
        json::required("y", &WindowGeometry::y), json::required("prev_x", &WindowGeometry::prev_x),
        json::required("prev_y", &WindowGeometry::prev_y), json::required("maximized", &WindowGeometry::maximized),
        json::required("visible", &WindowGeometry::visible), json::required("decorated", &WindowGeometry::decorated),
        json::required("fullscreen", &WindowGeometry::fullscreen));
  }
};

// Entries by label, in file order.
using WindowStates = std::vector<std::pair<std::string, WindowGeometry>>;

// A missing, damaged or foreign file reads as no entries; `kept`, when given,
// is marked to keep a file that is there but unusable before it is replaced.
// Time linear in the file's size, as is the writing.
WindowStates read_window_states(const std::filesystem::path& path, fs::UnusableFile* kept = nullptr);
// Pretty, two spaces. The labels must be unique (as read, and as the plugin keeps them).
std::string serialize_window_states(const WindowStates& states);
// Written through a temporary file, so a crash never leaves half a file; a
// failure leaves the last good file and answers why.
fs::WriteResult write_window_states(const std::filesystem::path& path, const WindowStates& states,
                                    fs::UnusableFile* kept = nullptr);

// Where a window whose kept rectangle is `kept` (logical pixels) comes back:
// inside the work area of the monitor that holds most of it, no larger than
// that area. When no monitor holds any of it, it stays at `elsewhere` (where
// the window was placed) brought onto the primary (first) monitor. No
// monitors: `kept` as it is.
host::Bounds fit_on_monitors(const host::Bounds& kept, host::LogicalPosition elsewhere,
                             const std::vector<host::Monitor>& monitors);

struct WindowStateOptions {
  std::uint32_t flags = kStateSize | kStatePosition | kStateMaximized;
  std::string file_name = ".window-state.json";
};

// Reads the file at initialisation (in the launch's data folder); applies an
// entry when its window is created (its size and position brought onto a
// monitor with `fit_on_monitors`, then the maximized state); keeps entries
// fresh while windows live, in logical pixels, and leaves a full-screen
// window's entry as it was before; writes the file at the exit event, keeping
// a file it could not use as ".window-state.json.corrupt-<unix ms>" first
// and logging a failed write.
host::Plugin window_state_plugin(WindowStateOptions options);

}  // namespace parvello::facilities
