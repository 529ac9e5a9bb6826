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
#include <vector>

#include "platform/host/app_assets.h"
#include "platform/host/backend.h"
#include "platform/host/engine.h"
#include "platform/host/qt/qt_mappings.h"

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
  // The browser's key table, the JSON text its chrome and page script read:
  // which action each key press asks for, and which actions give a field of
  // the browser the keyboard, so that the keys typed after them wait for it.
  std::string key_table;
  // The application origin is "<scheme>://<host>".
  std::string scheme = "parvello-app";
  std::string host = "localhost";
};

// The program's argument list stays with the backend (Qt keeps pointers
// into it). Fails when there is no display to open windows on.
Result<std::unique_ptr<Backend>> make_qt_backend(std::vector<std::string> args, QtBackendOptions options);

}  // namespace parvello::host::qt
