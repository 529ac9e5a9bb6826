#pragma once
// Helpers the host's own files share: the framework's failure texts and
// the request values of the window and webview handles.

#include <memory>
#include <string>

#include "platform/host/core.h"

namespace parvello::host::detail {

inline const Error kExiting = "the application is exiting";

inline Error no_window(const std::string& label) { return "window not found: " + label; }
inline Error no_webview(const std::string& label) { return "webview not found: " + label; }

// Runs one backend call on the main thread, waiting for it from elsewhere.
template <class T, class F>
Result<T> backend_call(const std::shared_ptr<HostCore>& core, F call) {
  return core->on_main_wait<T>([core, call] { return call(core->backend()); });
}

inline WindowRequest wreq(WindowRequest::Kind kind) {
  WindowRequest r;
  r.kind = kind;
  return r;
}

inline WebviewRequest vreq(WebviewRequest::Kind kind) {
  WebviewRequest r;
  r.kind = kind;
  return r;
}

}  // namespace parvello::host::detail
