// The life of the private session. It begins with the first private window
// (the window manager's record, with a number of its own) and ends with the
// last window that browses in it, its popups included; the next private
// window begins a new one. Its end is carried out here, in one place: the
// engine lets go of everything the session's pages kept (cookies, every kind
// of page storage, caches, sign-ins, downloads under way), and every part of
// the browser that keeps something for private windows drops it.
#pragma once

#include <functional>
#include <string_view>

#include "platform/host/app_host.h"
#include "src/tab_model/browser_state.h"

namespace parvello {

// Forgets a window that went (or was never built): its record, the page
// menu's target when it was the window's, and the private session when this
// was its last window. Every window leaves the window manager this way.
void forget_window(const host::AppHost& app, BrowserState& state, std::string_view label);

// What a part of the browser keeps for private windows beyond the engine,
// and how it drops it when the private session ends. `drop` runs on the
// thread that ends the session, holding no lock of the caller's.
void keep_for_private_session(const host::AppHost& app, std::function<void(const host::AppHost&)> drop);

}  // namespace parvello
