#pragma once
// The application framework: the `AppHost` handle every subsystem receives,
// window and webview handles, events, IPC with its access check, menus,
// dialogs, facilities, the async runtime and orderly exit; and the builder
// that assembles an application and runs it on a backend.
//
// Threads: one main thread runs the backend's loop and every window and
// webview call. Requests made elsewhere are posted there; `post_to_main_thread`
// runs a closure at once when called on the main thread and queues it
// otherwise, in posting order.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/host/backend.h"
#include "platform/host/engine.h"
#include "platform/host/ipc.h"
#include "platform/host/types.h"
#include "platform/json/json.h"
#include "platform/runtime/runtime.h"

namespace parvello::host {

class AppHost;
class HostCore;

class HostWindow {
 public:
  HostWindow(std::shared_ptr<HostCore> core, std::string label)
      : core_(std::move(core)), label_(std::move(label)) {}
  const std::string& label() const { return label_; }

  // Requests carried out on the main thread; sending fails when the window
  // is gone or the application is exiting.
  Result<> show() const;
  Result<> hide() const;
  Result<> set_focus() const;
  Result<> unminimize() const;
  Result<> set_fullscreen(bool on) const;
  Result<> set_size(LogicalSize size) const;
  Result<> close() const;
  Result<> start_dragging() const;
  Result<> minimize() const;
  Result<> toggle_maximize() const;
  Result<> maximize() const;
  Result<> set_position(PhysicalPosition outer_top_left) const;
  // Read on the main thread (waiting for it when called elsewhere).
  Result<PhysicalSize> inner_size() const;
  Result<double> scale_factor() const;
  Result<bool> is_fullscreen() const;
  Result<bool> is_maximized() const;
  Result<PhysicalPosition> outer_position() const;
  // Adds a handler for this window's events, run on the main thread.
  void on_window_event(std::function<void(const WindowEvent&)> handler) const;
  // Labels of the webviews the window holds, chrome first.
  std::vector<std::string> webview_labels() const;

 private:
  Result<> request(WindowRequest request) const;
  std::shared_ptr<HostCore> core_;
  std::string label_;
};

class HostWebview {
 public:
  HostWebview(std::shared_ptr<HostCore> core, std::string label)
      : core_(std::move(core)), label_(std::move(label)) {}
  const std::string& label() const { return label_; }
  std::string window_label() const;
  WebviewKind kind() const;

  Result<> show() const;
  Result<> hide() const;
  Result<> set_focus() const;
  Result<> close() const;
  Result<> set_position(LogicalPosition position) const;
  Result<> set_size(LogicalSize size) const;
  Result<> set_bounds(Bounds bounds) const;  // position, then size
  // The visible part of the view and its corner radius, in physical pixels
  // relative to the view.
  Result<> set_clip(std::optional<Bounds> visible, double corner_radius) const;
  Result<> navigate(const std::string& url) const;
  Result<> set_zoom(double factor) const;
  // A content webview moves into another window with its live page (see
  // `Backend::move_content_webview`); done on the main thread, waited for.
  Result<> move_to_window(const std::string& window_label) const;
  // Runs a script and forgets its result.
  Result<> eval(const std::string& script) const;
  // Runs a script; its JSON result (or the failure) reaches `done` on the main thread.
  Result<> eval_with_result(const std::string& script,
                            std::function<void(Result<json::Value>)> done) const;
  // The same with the result's JSON text as the engine gives it. When the
  // script cannot be run after it was posted, `done` gets the failure.
  Result<> eval_with_result_text(const std::string& script,
                                 std::function<void(Result<std::string>)> done) const;
  // The address the webview shows, as last reported by the engine.
  Result<std::string> url() const;

 private:
  Result<> request(WebviewRequest request) const;
  std::shared_ptr<HostCore> core_;
  std::string label_;
};

using ListenerId = std::uint64_t;

// The handle every subsystem receives; cheap to copy, safe on any thread.
class AppHost {
 public:
  explicit AppHost(std::shared_ptr<HostCore> core) : core_(std::move(core)) {}

  // Managed state by type: the first value stored wins.
  template <class T>
  bool manage(T value) const;
  // The stored value, or none.
  template <class T>
  std::shared_ptr<T> try_state() const;
  // The stored value, made with T's default constructor the first time any
  // thread asks; T need not be movable.
  template <class T>
  std::shared_ptr<T> state_or_make() const;
  // The stored value, or the framework's text naming the field and command
  // that needed it.
  template <class T>
  Result<std::shared_ptr<T>> state(std::string_view field, std::string_view command) const;

  // Windows and webviews.
  std::optional<HostWindow> find_window(const std::string& label) const;
  std::optional<HostWebview> find_webview(const std::string& label) const;
  std::vector<HostWebview> all_webviews() const;
  std::vector<HostWindow> all_windows() const;
  Result<std::string> webview_url(const std::string& label) const;
  // Creates a window with its chrome webview (on the main thread; callers
  // elsewhere wait for it).
  Result<HostWindow> create_window(const WindowConfig& config) const;
  // Creates a content webview in a window and installs its hooks.
  Result<HostWebview> create_content_webview(const std::string& window_label,
                                             ContentWebviewConfig config) const;
  // Posts `job` to the main thread with the engine of a content webview.
  Result<> with_native_webview(const std::string& label,
                               std::function<void(EngineWebview&)> job) const;

  // Runs `job` on the main thread: at once when called there, queued otherwise.
  // False when the application has exited and the job was dropped.
  bool post_to_main_thread(std::function<void()> job) const;
  bool on_main_thread() const;

  // Events. `emit_event` reaches every chrome webview and every native
  // listener; `emit_event_to` the targets labelled exactly `target` (a
  // window's label reaches its chrome webview). Content webviews never
  // receive an event.
  void emit_event(const std::string& event, const json::Value& payload) const;
  void emit_event_to(const std::string& target, const std::string& event,
                     const json::Value& payload) const;
  // Native listeners run on the emitting thread, inside the emit.
  ListenerId listen(const std::string& event, std::function<void(const json::Value&)> handler) const;
  void unlisten(ListenerId id) const;

  // Native menus: shown at the pointer in a window; choices reach the one
  // global menu-event handler of the builder.
  Result<> popup_menu(const std::string& window_label, const Menu& menu) const;
  // A file or folder dialog. `done` runs once on the main thread with the
  // chosen paths or none; it is dropped unrun when the application exits first.
  void show_dialog(const DialogOptions& options,
                   std::function<void(std::optional<std::vector<std::filesystem::path>>)> done) const;
  Result<std::string> read_clipboard_text() const;
  Result<> write_clipboard_text(const std::string& text) const;
  // Opens with the system's default handler, or shows a file in its folder.
  Result<> open_url(const std::string& url) const;
  Result<> open_path(const std::filesystem::path& path) const;
  Result<> reveal_path(const std::filesystem::path& path) const;
  // The displays present.
  Result<std::vector<Monitor>> monitors() const;
  // The version of the Chromium the content pages run on ("102.0.5005.177").
  Result<std::string> engine_version() const;
  // Ends a private session in the engine (`Backend::end_private_session`),
  // on the main thread: at once when called there, queued otherwise.
  void end_private_session(std::uint64_t session) const;

  // The async runtime and clocks (virtual in the headless backend).
  runtime::Runtime& runtime() const;
  void spawn_task(runtime::Task<void> task) const;
  template <class F>
  auto spawn_blocking_task(F work) const { return runtime().run_blocking(std::move(work)); }
  runtime::Task<bool> async_sleep(std::chrono::nanoseconds delay) const;
  // For plain threads: false when the application is exiting.
  bool blocking_sleep(std::chrono::nanoseconds delay) const;
  std::uint64_t now_unix_ms() const;
  std::chrono::nanoseconds monotonic_now() const;
  bool random_bytes(std::span<std::uint8_t> out) const;

  const LaunchContext& launch() const;
  const std::string& app_origin() const;
  // The application's identifier ("com.example.app"), as the builder got it.
  const std::string& identifier() const;
  // Where the application keeps its files: the launch's folder when a test
  // tool chose one, else the identifier's folder under the user's
  // configuration folder.
  std::filesystem::path data_dir() const;

  // Orderly exit: exit requested, exit, then the windows go and the loop ends.
  void exit(int exit_code) const;
  bool exiting() const;

  const std::shared_ptr<HostCore>& core() const { return core_; }

 private:
  bool manage_erased(std::type_index type, std::shared_ptr<void> value) const;
  std::shared_ptr<void> state_erased(std::type_index type) const;
  std::shared_ptr<HostCore> core_;
};

template <class T>
bool AppHost::manage(T value) const {
  return manage_erased(std::type_index(typeid(T)), std::make_shared<T>(std::move(value)));
}

template <class T>
std::shared_ptr<T> AppHost::try_state() const {
  return std::static_pointer_cast<T>(state_erased(std::type_index(typeid(T))));
}

template <class T>
std::shared_ptr<T> AppHost::state_or_make() const {
  if (auto held = try_state<T>()) return held;
  // Two first askers may race: the first value stored wins, and both answer it.
  (void)manage_erased(std::type_index(typeid(T)), std::make_shared<T>());
  return try_state<T>();
}

template <class T>
Result<std::shared_ptr<T>> AppHost::state(std::string_view field, std::string_view command) const {
  auto value = try_state<T>();
  if (!value) return std::unexpected(state_not_managed_text(field, command));
  return value;
}

// The application handle of a call.
inline AppHost host_of(const Invocation& invocation) { return AppHost(invocation.core); }

// A facility registered with the builder, initialised in registration order.
struct Plugin {
  std::string name;
  std::function<Result<>(AppHost&)> initialize;
  std::function<void(AppHost&, const RunEvent&)> on_run_event;
  // Runs on the main thread right after a window (with its chrome webview)
  // is created.
  std::function<void(AppHost&, const HostWindow&)> on_window_created;
  // Scripts added to every chrome webview at document creation.
  std::vector<std::string> chrome_init_scripts;
};

using CommandHandler = std::function<bool(Invocation)>;
using SetupHandler = std::function<Result<>(AppHost&)>;
using RunEventHandler = std::function<void(AppHost&, const RunEvent&)>;
using MenuEventHandler = std::function<void(AppHost&, const std::string& item_id)>;
// A window the user closes (its close button, the system's close, the
// `plugin:window|close` command): the handler decides, on the main thread,
// and closes it with `HostWindow::close` when it may go.
using WindowCloseHandler = std::function<void(AppHost&, const std::string& window_label)>;

struct HostOptions {
  runtime::RuntimeOptions runtime;
  // Pages of this origin count as the application's own.
  std::string app_origin = "parvello-app://localhost";
};

class App;

class AppBuilder {
 public:
  AppBuilder();
  AppBuilder& plugin(Plugin plugin);
  template <class T>
  AppBuilder& manage(T value) {
    managed_.push_back([v = std::make_shared<T>(std::move(value))](AppHost& host) mutable {
      host.manage<T>(std::move(*v));
    });
    return *this;
  }
  AppBuilder& on_menu_event(MenuEventHandler handler);
  // Without one, a window the user closes closes at once.
  AppBuilder& on_window_close(WindowCloseHandler handler);
  AppBuilder& invoke_handler(CommandHandler handler);
  AppBuilder& setup(SetupHandler handler);
  // The run-loop callback: every run event, after the plugins' own hooks.
  // `App::start` and `App::run` may give one instead.
  AppBuilder& on_run_event(RunEventHandler handler);
  AppBuilder& windows(std::vector<WindowConfig> windows);
  AppBuilder& access_list(AccessList list);
  AppBuilder& launch(LaunchContext launch);
  AppBuilder& options(HostOptions options);
  // The application's identifier: names its data folder.
  AppBuilder& identifier(std::string identifier);

  // Builds the application on a backend: the runtime starts and the plugins
  // are initialised in order. No window exists yet.
  Result<App> build(std::unique_ptr<Backend> backend);

 private:
  std::vector<Plugin> plugins_;
  std::vector<std::function<void(AppHost&)>> managed_;
  MenuEventHandler menu_handler_;
  WindowCloseHandler window_close_handler_;
  CommandHandler command_handler_;
  SetupHandler setup_handler_;
  RunEventHandler run_event_handler_;
  std::vector<WindowConfig> windows_;
  AccessList access_list_;
  LaunchContext launch_;
  HostOptions options_;
  std::string identifier_;
};

class App {
 public:
  AppHost handle() const { return AppHost(core_); }
  // The ready step, on the calling thread (which becomes the main thread):
  // creates the configured windows, runs setup once, then reports Ready.
  // A null `on_run_event` keeps the builder's callback.
  Result<> start(RunEventHandler on_run_event = nullptr);
  // Desktop: start, then the backend's loop until exit; the loop's exit
  // code, or the ready step's failure ("Failed to setup app: ...").
  Result<int> run(RunEventHandler on_run_event = nullptr);
  // Makes `run` end the application in order on SIGTERM, SIGINT and SIGHUP,
  // as closing its last window does (termination_signals.h). For a program's
  // one application: the handlers are the process's.
  App& end_on_termination_signals() {
    end_on_signals_ = true;
    return *this;
  }
  // Runs the main thread's queued work (backends without a loop of their own).
  std::size_t pump();
  bool exited() const;
  int exit_code() const;
  const std::shared_ptr<HostCore>& core() const { return core_; }

 private:
  friend class AppBuilder;
  explicit App(std::shared_ptr<HostCore> core) : core_(std::move(core)) {}
  std::shared_ptr<HostCore> core_;
  bool end_on_signals_ = false;
};

}  // namespace parvello::host
