#pragma once
// Plain types shared by the application framework, its backends and callers.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace parvello::host {

// Failures are texts the caller may show or log.
using Error = std::string;
template <class T = void>
using Result = std::expected<T, Error>;

struct LogicalPosition {
  double x = 0;
  double y = 0;
  bool operator==(const LogicalPosition&) const = default;
};

struct LogicalSize {
  double width = 0;
  double height = 0;
  bool operator==(const LogicalSize&) const = default;
};

struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const PhysicalSize&) const = default;
};

struct PhysicalPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const PhysicalPosition&) const = default;
};

// A rectangle in physical pixels.
struct PhysicalRect {
  PhysicalPosition position;
  PhysicalSize size;
  bool operator==(const PhysicalRect&) const = default;
};

// A display: its place and size in physical pixels, and its scale factor.
// The first monitor a backend lists is the primary one.
struct Monitor {
  PhysicalPosition position;
  PhysicalSize size;
  double scale_factor = 1.0;
  // The part windows may cover, without the desktop's panels and docks;
  // none: the whole monitor.
  std::optional<PhysicalRect> work_area;
  bool operator==(const Monitor&) const = default;
};

// A rectangle in logical pixels.
struct Bounds {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const Bounds&) const = default;
};

// Chrome webviews show the application's own pages and talk to the backend;
// content webviews show the web and never receive events or the page bridge.
enum class WebviewKind { Chrome, Content };

// How a native window is made. The chrome webview covering it carries the
// window's label and loads `url` from the application origin.
struct WindowConfig {
  std::string label = "main";
  std::string url = "index.html";
  std::string title = "Parvello";
  LogicalSize size{800, 600};
  std::optional<LogicalSize> min_size;
  // On a screen whose free area is smaller than `min_size`, the minimum
  // yields to that area, but never below this: the least size at which the
  // window's page still reaches every control. None: it yields all the way.
  std::optional<LogicalSize> min_size_floor;
  bool visible = true;
  bool decorations = true;
  bool resizable = true;
  bool fullscreen = false;
  // False: shown without taking the keyboard from the window that has it.
  bool focused = true;
  // The chrome webview's own drag-and-drop handling; off leaves drag events to the page.
  bool drag_drop = true;
};

// Events of one native window, delivered on the main thread.
struct WindowEvent {
  enum class Kind { Resized, ScaleFactorChanged, CloseRequested, Destroyed };
  Kind kind = Kind::Resized;
  PhysicalSize size;  // Resized
  double scale_factor = 1.0;  // ScaleFactorChanged
};

// Events of the run loop, delivered on the main thread to the plugins and then
// to the program's run-event callback. Ended is the last: the windows are
// gone and the runtime has stopped, so no task, timer or blocking job of the
// run can still write anything.
struct RunEvent {
  enum class Kind { Ready, ExitRequested, Exit, Ended };
  Kind kind = Kind::Ready;
  int exit_code = 0;
};

// Where a program was started from: its argument list (program path first)
// and, for test tools, a data directory chosen by the caller.
struct LaunchContext {
  std::vector<std::string> args;
  std::optional<std::filesystem::path> data_dir;
  // The file taken as the running executable: the desktop's own, or one a
  // test tool names. None: the executable's path is unknown.
  std::optional<std::filesystem::path> executable;
  // Outside services a test tool points at local servers, by name (for
  // example "update" and "updateKey"); a name that is absent keeps the
  // build's setting.
  std::map<std::string, std::string> endpoints;
};

// A native context menu. Items with an empty id are separators.
struct MenuItem {
  std::string id;
  std::string text;
  bool enabled = true;
  std::optional<bool> checked;
  std::vector<MenuItem> submenu;
  bool operator==(const MenuItem&) const = default;
};

struct Menu {
  std::vector<MenuItem> items;
  bool operator==(const Menu&) const = default;
};

// A native file or folder dialog.
struct DialogOptions {
  enum class Kind { OpenFile, OpenFolder, SaveFile };
  // The user's own folders, as the desktop names them.
  enum class UserFolder { Home, Downloads };
  Kind kind = Kind::OpenFile;
  std::string title;
  // Where the dialog starts: `directory` when it is an existing folder,
  // else `user_folder` (never the program's working folder).
  std::optional<std::filesystem::path> directory;
  UserFolder user_folder = UserFolder::Home;
  std::string file_name;  // SaveFile: the proposed name
  // Filters as (name, extensions without dots).
  std::vector<std::pair<std::string, std::vector<std::string>>> filters;
  std::optional<std::string> parent_window;
};

}  // namespace parvello::host
