#pragma once
// The web engine as seen from a content webview: the events a page raises
// and the calls the browser makes on it. Every handler runs on the main
// thread, and every call is made there.
//
// `EngineWebview` keeps the handlers and decides what one engine event
// means (a cancelled navigation never reports a page-load start); each
// backend derives from it, turns its engine's signals into the `raise_*`
// calls and carries out the calls.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/types.h"

namespace parvello::host {

class HostWebview;

enum class NavigationDecision { Proceed, Cancel };
enum class NewWindowDecision { Deny, Allow };
enum class PageLoadPhase { Started, Finished };

// The framework-level hooks given when a content webview is built.
struct DownloadEvent {
  enum class Kind { Requested, Finished };
  Kind kind = Kind::Requested;
  std::string url;
  // Requested: the proposed destination, which the hook may replace.
  // Finished: the destination when the download completed.
  std::optional<std::filesystem::path> destination;
  bool success = false;  // Finished
};

struct ContentHooks {
  std::function<NavigationDecision(const HostWebview&, const std::string& url)> navigation;
  std::function<NewWindowDecision(const HostWebview&, const std::string& url,
                                  std::optional<LogicalSize> size)>
      new_window;
  std::function<void(const HostWebview&, PageLoadPhase, const std::string& url)> page_load;
  std::function<void(const HostWebview&, const std::string& title)> title_changed;
  // Answers whether the download goes ahead.
  std::function<bool(const HostWebview&, DownloadEvent&)> download;
};

// How a content webview is made.
struct ContentWebviewConfig {
  std::string label;
  std::string url;
  std::string user_agent;
  // Scripts run at document creation, main frame only, in this order.
  std::vector<std::string> init_scripts;
  std::optional<std::filesystem::path> data_directory;
  std::optional<std::array<std::uint8_t, 16>> data_store_id;
  bool incognito = false;
  Bounds bounds;
  ContentHooks hooks;
};

struct NavigationCompleted {
  std::string url;
  bool success = true;
  // The engine's web error status number (0 when none).
  int web_error_status = 0;
  std::uint64_t navigation_id = 0;
};

// One download in the engine: progress, control and state changes.
class DownloadOperation {
 public:
  enum class State { InProgress, Interrupted, Completed };
  virtual ~DownloadOperation() = default;
  virtual std::string uri() const = 0;
  virtual std::int64_t bytes_received() const = 0;
  virtual std::optional<std::int64_t> total_bytes() const = 0;
  virtual State state() const = 0;
  // The engine's interrupt reason number (0: none).
  virtual int interrupt_reason() const = 0;
  virtual Result<> pause() = 0;
  virtual Result<> resume() = 0;
  virtual Result<> cancel() = 0;
  // Adds a handler run on the main thread after every change of state.
  virtual void on_state_changed(std::function<void()> handler) = 0;
};

struct WebResourceRequest {
  std::string uri;
  std::string method = "GET";
  // The engine's resource context number (document, script, image, ...).
  int resource_context = 0;
  // The engine's request source kinds as bit flags.
  std::uint32_t source_kinds = 0;
  std::vector<std::pair<std::string, std::string>> headers;
};

struct WebResourceResponse {
  int status = 200;
  std::string reason = "OK";
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  bool operator==(const WebResourceResponse&) const = default;
};

enum class PermissionState { Default, Allow, Deny };

// Completes a permission request after its event handler has returned.
class PermissionDeferral {
 public:
  virtual ~PermissionDeferral() = default;
  // Only the first completion counts.
  virtual void complete(PermissionState state) = 0;
};

struct PermissionRequest {
  int kind = 0;  // the engine's permission kind number
  std::string uri;
  bool user_initiated = false;
  // Whether the engine keeps the answer in the profile.
  bool saves_in_profile = true;
  // Set by a handler that answers at once.
  PermissionState state = PermissionState::Default;
  // Taken by a handler that answers later; left empty to answer at once.
  std::shared_ptr<PermissionDeferral> deferral;
  // Filled by the backend: makes the deferral for this request.
  std::function<std::shared_ptr<PermissionDeferral>()> make_deferral;
  std::shared_ptr<PermissionDeferral> defer() {
    if (!deferral && make_deferral) deferral = make_deferral();
    return deferral;
  }
};

struct WebMessage {
  std::string json;
  // The real URL of the document that sent it, from the engine.
  std::string source_url;
};

struct ContextMenuRequest {
  LogicalPosition position;
  std::string page_url;
  std::string link_url;
  std::string source_url;  // image or media
  std::string selection;
  bool editable = false;
  bool handled = false;  // set by a handler that shows its own menu
};

class EngineWebview {
 public:
  explicit EngineWebview(std::string label) : label_(std::move(label)) {}
  virtual ~EngineWebview() = default;
  EngineWebview(const EngineWebview&) = delete;
  EngineWebview& operator=(const EngineWebview&) = delete;

  const std::string& label() const { return label_; }

  // Handlers; several may be added for one event, and they run in order.
  void on_navigation_completed(std::function<void(const NavigationCompleted&)> h);
  // The first handler that answers wins; none answering leaves the request untouched.
  void on_web_resource_requested(
      std::function<std::optional<WebResourceResponse>(const WebResourceRequest&)> h);
  void on_favicon_changed(std::function<void(const std::string& favicon_url)> h);
  void on_audio_changed(std::function<void(bool playing, bool muted)> h);
  void on_download_starting(std::function<void(std::shared_ptr<DownloadOperation>)> h);
  void on_web_message(std::function<void(const WebMessage&)> h);
  void on_permission_requested(std::function<void(PermissionRequest&)> h);
  void on_context_menu_requested(std::function<void(ContextMenuRequest&)> h);

  // Calls on the engine.
  virtual Result<> set_muted(bool muted) = 0;
  virtual bool muted() const = 0;
  virtual bool audio_playing() const = 0;
  virtual Result<> reload() = 0;
  virtual Result<> stop() = 0;
  virtual Result<> go_back() = 0;
  virtual Result<> go_forward() = 0;
  virtual Result<> print() = 0;
  virtual Result<> open_devtools() = 0;
  // Resets (Default) or sets a stored permission of the profile for an origin.
  virtual Result<> set_permission_state(int kind, const std::string& origin,
                                        PermissionState state) = 0;
  // A DevTools-protocol method with JSON parameters; the JSON answer or the
  // failure reaches `done` on the main thread.
  virtual void call_devtools_protocol(const std::string& method, const std::string& params_json,
                                      std::function<void(Result<std::string>)> done) = 0;

  // What the backend reports; each returns what the engine should do.
  // Runs the navigation hook; a page-load start follows only a navigation
  // that goes ahead.
  NavigationDecision raise_navigation_starting(const std::string& url);
  void raise_navigation_completed(const NavigationCompleted& event);
  NewWindowDecision raise_new_window(const std::string& url, std::optional<LogicalSize> size);
  void raise_page_load(PageLoadPhase phase, const std::string& url);
  void raise_title_changed(const std::string& title);
  void raise_favicon_changed(const std::string& favicon_url);
  void raise_audio_changed(bool playing, bool muted);
  // Requested: answers whether it goes ahead, with the destination the hook left.
  bool raise_download(DownloadEvent& event);
  void raise_download_starting(std::shared_ptr<DownloadOperation> operation);
  std::optional<WebResourceResponse> raise_web_resource_requested(const WebResourceRequest& r);
  void raise_web_message(const WebMessage& message);
  void raise_permission_requested(PermissionRequest& request);
  void raise_context_menu_requested(ContextMenuRequest& request);

  // Set once by the framework when the webview is built.
  void set_hooks(ContentHooks hooks, std::function<HostWebview()> handle);

 private:
  std::string label_;
  ContentHooks hooks_;
  std::function<HostWebview()> handle_;
  std::vector<std::function<void(const NavigationCompleted&)>> navigation_completed_;
  std::vector<std::function<std::optional<WebResourceResponse>(const WebResourceRequest&)>>
      web_resource_;
  std::vector<std::function<void(const std::string&)>> favicon_;
  std::vector<std::function<void(bool, bool)>> audio_;
  std::vector<std::function<void(std::shared_ptr<DownloadOperation>)>> download_starting_;
  std::vector<std::function<void(const WebMessage&)>> web_message_;
  std::vector<std::function<void(PermissionRequest&)>> permission_;
  std::vector<std::function<void(ContextMenuRequest&)>> context_menu_;
};

}  // namespace parvello::host
