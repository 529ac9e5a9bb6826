#pragma once
// What a platform backend provides to the framework. The framework calls
// every member on the main thread except `wake`, and the backend reports
// engine and window happenings back through `BackendSink`, also on the main
// thread.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/engine.h"
#include "platform/host/types.h"

namespace parvello::host {

struct WindowRequest {
  enum class Kind {
    Show,
    Hide,
    Focus,
    Unminimize,
    SetFullscreen,
    SetSize,
    Close,
    StartDragging,
    Minimize,
    ToggleMaximize,
    Maximize,
    SetPosition,
  };
  Kind kind = Kind::Show;
  bool flag = false;          // SetFullscreen
  LogicalSize size;           // SetSize
  PhysicalPosition position;  // SetPosition: the outer top-left corner
};

struct WebviewRequest {
  enum class Kind {
    Show,
    Hide,
    Focus,
    Close,
    SetPosition,
    SetSize,
    Navigate,
    SetZoom,
    SetClip,
  };
  Kind kind = Kind::Show;
  LogicalPosition position;  // SetPosition
  LogicalSize size;          // SetSize
  std::string url;           // Navigate
  double zoom = 1.0;         // SetZoom
  // SetClip: the visible rectangle inside the webview and its corner radius;
  // none removes the clip.
  std::optional<Bounds> clip;
  double clip_radius = 0;
};

// The framework's side, as the backend sees it.
class BackendSink {
 public:
  virtual ~BackendSink() = default;
  virtual void window_event(const std::string& window_label, const WindowEvent& event) = 0;
  virtual void webview_url_changed(const std::string& webview_label, const std::string& url) = 0;
  virtual void menu_event(const std::string& item_id) = 0;
  // The user asked to close the window (the system's close button or key):
  // as with the window's own close button, its pages are asked first.
  virtual void user_closes_window(const std::string& window_label) = 0;
  // Queues `job` for the main thread even when called there, so that an
  // answer never runs inside the call that asked for it.
  virtual void defer(std::function<void()> job) = 0;
  // A call from a page. The labels and the origin come from the engine; the
  // answer goes to `respond`, once.
  virtual void page_call(const std::string& webview_label, const std::string& origin,
                         const std::string& command, std::string args_json,
                         std::function<void(bool ok, std::string json_or_error)> respond) = 0;
};

class Backend {
 public:
  virtual ~Backend() = default;

  virtual void attach(BackendSink& sink) = 0;

  // Creates a window and its chrome webview (labelled like the window).
  virtual Result<> create_window(const WindowConfig& config,
                                 const std::vector<std::string>& chrome_init_scripts) = 0;
  virtual Result<> window_request(const std::string& label, const WindowRequest& request) = 0;
  virtual Result<PhysicalSize> window_inner_size(const std::string& label) = 0;
  virtual Result<double> window_scale_factor(const std::string& label) = 0;
  virtual Result<bool> window_is_fullscreen(const std::string& label) = 0;
  virtual Result<bool> window_is_maximized(const std::string& label) = 0;
  virtual Result<PhysicalPosition> window_outer_position(const std::string& label) = 0;
  virtual std::vector<Monitor> monitors() = 0;

  // Creates a content webview inside a window. The backend calls
  // `EngineWebview::set_hooks` only through the framework.
  virtual Result<EngineWebview*> create_content_webview(const std::string& window_label,
                                                        const ContentWebviewConfig& config) = 0;
  virtual Result<> webview_request(const std::string& label, const WebviewRequest& request) = 0;
  // Moves a content webview into another window with its page as it stands
  // (its document, history, typed text, scroll position and sound): the
  // engine's view changes windows and nothing reloads. It keeps its
  // visibility, bounds and clip until the new window lays it out.
  virtual Result<> move_content_webview(const std::string& label, const std::string& window_label) = 0;
  // Runs a script; when `done` is set, the script's result as JSON text (or
  // the failure) reaches it, on the main thread.
  virtual Result<> eval_script(const std::string& label, const std::string& script,
                               std::function<void(Result<std::string>)> done) = 0;
  // The engine of a content webview; none for chrome webviews.
  virtual EngineWebview* engine(const std::string& webview_label) = 0;
  // Hands an event to the page bridge of a chrome webview.
  virtual void deliver_event(const std::string& webview_label, const std::string& event,
                             const std::string& payload_json) = 0;

  virtual Result<> popup_menu(const std::string& window_label, const Menu& menu) = 0;
  // `done` runs once on the main thread: the chosen paths, or none when the
  // user cancelled.
  virtual void show_dialog(const DialogOptions& options,
                           std::function<void(std::optional<std::vector<std::filesystem::path>>)> done) = 0;
  virtual Result<std::string> read_clipboard_text() = 0;
  virtual Result<> write_clipboard_text(const std::string& text) = 0;
  virtual Result<> open_url(const std::string& url) = 0;
  virtual Result<> open_path(const std::filesystem::path& path) = 0;
  virtual Result<> reveal_path(const std::filesystem::path& path) = 0;
  // The version of the Chromium the pages run on ("102.0.5005.177").
  virtual std::string engine_version() = 0;
  // A private session ended (its last window went): the engine lets go of
  // everything its pages kept (cookies, every kind of page storage, caches,
  // sign-ins, granted permissions), cancels its downloads under way, and
  // refuses any later page of the session. The session's pages that still
  // exist (a view Qt deletes later) go first.
  virtual void end_private_session(std::uint64_t session) = 0;

  // Work was queued for the main thread; any thread may call this.
  virtual void wake() = 0;
  // Runs the native event loop until `quit` (desktop backends). `pump` runs
  // the framework's queued main-thread work and must be called after `wake`.
  virtual int run_loop(std::function<void()> pump) = 0;
  virtual void quit(int exit_code) = 0;
  // After exit: drops every callback it still keeps (open dialogs, scripts
  // waiting for results, engines with their handlers), unanswered.
  virtual void release() = 0;
};

}  // namespace parvello::host
