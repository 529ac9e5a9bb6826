#pragma once
// The desktop backend on Qt WebEngine: a frameless window per browser
// window, a chrome webview served from the application origin, content
// webviews placed over it and the page bridge over a web channel.
//
// Qt must be set up before anything else of it exists, so the factory
// registers the application scheme, quiets the engine and makes the
// application object; call it once, on the thread that becomes the main
// thread, before building the application.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/app_assets.h"
#include "platform/host/backend.h"
#include "platform/host/engine.h"

namespace parvello::host::qt {

inline constexpr int kWindowIconSide = 32;

struct QtBackendOptions {
  // Everything the engine keeps (cookies, caches, permission answers) goes
  // under here; the private profile keeps nothing.
  std::filesystem::path data_dir;
  // The files the application origin answers with.
  AppAssetSource assets;
  // The application's identifier ("com.example.app"): the organisation and
  // application names the desktop knows the program by.
  std::string identifier;
  // The windows' icon: kWindowIconSide x kWindowIconSide pixels, RGBA with
  // 8 bits a channel, rows from the top; none (empty) leaves the system's.
  std::vector<std::uint8_t> window_icon_rgba;
  // The application origin is "<scheme>://<host>".
  std::string scheme = "parvello-app";
  std::string host = "localhost";
};

// The program's argument list stays with the backend (Qt keeps pointers
// into it). Fails when there is no display to open windows on.
Result<std::unique_ptr<Backend>> make_qt_backend(std::vector<std::string> args, QtBackendOptions options);

// The Chromium switches the backend adds to its engine: no traffic of its
// own, and no sandbox when running as root (`is_root`).
std::vector<std::string> engine_switches(bool is_root);

// The origin ("scheme://host[:port]") of an address, as the access check
// compares it; empty for an address without one.
std::string origin_of(const std::string& url);

// Whether the engine loads addresses of `scheme` (lower case) itself. A
// frame's navigation to any other scheme would go to the desktop's URL
// opener; frames never get to start outside programs.
bool engine_loads_scheme(std::string_view scheme);

// What Chromium reports, in the host interface's enums, so that the
// callers see one vocabulary on every backend.
WebErrorStatus web_error_status_of(int chromium_net_error);
DownloadInterruptReason download_interrupt_reason_of(int chromium_reason);

}  // namespace parvello::host::qt
