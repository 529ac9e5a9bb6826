/*
 * Holds what the host's handles and builders share: the backend, the runtime, the window and
 * webview records, the listeners and the queue of main-thread jobs. Calls come in from two sides,
 * from the backend through the `BackendSink` overrides and from the friend classes, which use the
 * private members directly. Work for the main thread goes through `post`, and `on_main_wait`
 * builds on it to hand a result back to the calling thread.
 */
#pragma once
// The framework's shared state behind `AppHost`. Only backends and test
// tools include this; subsystems use `AppHost`.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <thread>

#include "platform/host/app_host.h"

namespace parvello::host {

// Sees every emitted event, in emit order; `target` is empty for an event
// sent to every chrome webview.
using EventObserver = std::function<void(const std::string& event, const std::optional<std::string>& target,
                                         const json::Value& payload)>;

// `shared_from_this` works only once a `shared_ptr` owns the object, so the constructor cannot use
// it.
class HostCore : public BackendSink, public std::enable_shared_from_this<HostCore> {
 public:
  HostCore(std::unique_ptr<Backend> backend, HostOptions options, LaunchContext launch,
           AccessList access_list);
  ~HostCore() override;

  // BackendSink
  void window_event(const std::string& window_label, const WindowEvent& event) override;
  void webview_url_changed(const std::string& webview_label, const std::string& url) override;
  void menu_event(const std::string& item_id) override;
  void user_closes_window(const std::string& window_label) override;
  void defer(std::function<void()> job) override;
  void page_call(const std::string& webview_label, const std::string& origin, const std::string& command,
                 std::string args_json, std::function<void(bool ok, std::string json_or_error)> respond) override;

  // Runs `job` on the main thread and waits for its result; an error when the
  // application exits first.
  template <class T>
  Result<T> on_main_wait(std::function<Result<T>()> job);
  void set_event_observer(EventObserver observer);
  // The reference lasts only as long as this object, which owns the backend.
  Backend& backend() { return *backend_; }
  runtime::Runtime& runtime() { return *runtime_; }

 private:
  friend class AppHost;
  friend class HostWindow;
  friend class HostWebview;
  friend class AppBuilder;
  friend class App;

  // Carries no label of its own: the label is the key in `windows_`.
  struct WindowRecord {
    WindowConfig config;
    std::vector<std::function<void(const WindowEvent&)>> handlers;
  };
  // `window` is the label of the window that holds the webview, so it has to follow when a content
  // webview moves.
  struct WebviewRecord {
    std::string window;
    WebviewKind kind = WebviewKind::Chrome;
    std::string url;
  };
  struct PageListener {
    std::string webview;
    std::string event;
  };
  enum class Phase { Building, Running, Exiting, Exited };

  // False means the job was not taken and will not run; `on_main_wait` turns that into its exit
  // error.
  bool post(std::function<void()> job);
  bool on_main() const;
  bool main_inline() const;
  std::size_t pump();

  void emit(const std::optional<std::string>& target, const std::string& event, const json::Value& payload);
  Result<> window_request(const std::string& label, WindowRequest request);
  Result<> webview_request(const std::string& label, WebviewRequest request);
  Result<HostWindow> create_window_on_main(const WindowConfig& config);
  Result<HostWebview> create_content_on_main(const std::string& window_label, ContentWebviewConfig config);
  Result<> move_content_on_main(const std::string& label, const std::string& window_label);
  bool framework_command(Invocation& invocation);
  // A close the user asked for: the application's window-close handler
  // decides (and closes the window when it may go); without one the window
  // closes at once.
  void close_window_asking(const std::string& window_label);
  void begin_exit(int exit_code);
  void run_event(const RunEvent& event);
  Result<> start(RunEventHandler on_run_event);

  // Declared first and so destroyed last: unless the destructor drops it earlier, queued jobs,
  // handlers and the runtime go while the backend still exists.
  std::unique_ptr<Backend> backend_;
  HostOptions options_;
  LaunchContext launch_;
  std::string identifier_;
  AccessList access_list_;
  std::unique_ptr<runtime::Runtime> runtime_;

  // Builder-given handlers.
  std::vector<Plugin> plugins_;
  CommandHandler command_handler_;
  SetupHandler setup_handler_;
  MenuEventHandler menu_handler_;
  RunEventHandler run_event_handler_;
  WindowCloseHandler window_close_handler_;
  std::vector<WindowConfig> window_configs_;
  std::vector<std::string> chrome_scripts_;

  mutable std::mutex registry_mutex_;
  std::map<std::string, WindowRecord> windows_;
  // The map sorts by label, so any other order has to be kept here, in step with the map's keys.
  std::vector<std::string> window_order_;
  // A chrome webview has the same label as its window, so one label can be a key both here and in
  // `windows_`.
  std::map<std::string, WebviewRecord> webviews_;
  std::vector<std::string> webview_order_;
  std::map<ListenerId, PageListener> page_listeners_;

  mutable std::mutex state_mutex_;
  // One value per type. `shared_ptr<void>` still destroys the value as its real type, but a reader
  // must cast it back to exactly the type in the key.
  std::unordered_map<std::type_index, std::shared_ptr<void>> state_;

  mutable std::mutex listeners_mutex_;
  std::map<ListenerId, std::pair<std::string, std::function<void(const json::Value&)>>> listeners_;
  std::atomic<ListenerId> next_listener_{1};

  std::mutex observer_mutex_;  // also keeps emits in one order for the observer
  EventObserver observer_;

  std::mutex main_mutex_;
  std::condition_variable main_closed_cv_;
  std::deque<std::function<void()>> main_queue_;
  // Atomic because `on_main` and `main_inline` are const and `main_mutex_` is not mutable, so they
  // cannot lock it. The initial id matches no running thread.
  std::atomic<std::thread::id> main_thread_{};
  std::atomic<bool> main_closed_{false};

  std::atomic<Phase> phase_{Phase::Building};
  std::atomic<int> exit_code_{0};
};

// `T` cannot be deduced from a lambda, so callers passing one name it.
template <class T>
Result<T> HostCore::on_main_wait(std::function<Result<T>()> job) {
  // Waiting here would deadlock: the main thread would block on a job that only it can run.
  if (on_main()) return job();
  struct Slot {
    std::mutex mutex;
    std::condition_variable cv;
    std::optional<Result<T>> result;
  };
  // Shared, since the waiter may give up while the job is still queued; the job then writes into a
  // slot that it keeps alive itself.
  auto slot = std::make_shared<Slot>();
  bool posted = post([slot, job = std::move(job)] {
    // Runs before the lock is taken, so a long job does not keep the waiter from its exit check.
    auto r = job();
    {
      std::lock_guard lock(slot->mutex);
      slot->result.emplace(std::move(r));
    }
    slot->cv.notify_all();
  });
  if (!posted) return std::unexpected(Error("the application is exiting"));
  std::unique_lock lock(slot->mutex);
  // Only the job signals this slot, so an exit is noticed by polling, within about 10 ms. The
  // result is tested first: one that arrives as the application closes is still returned.
  while (!slot->result) {
    slot->cv.wait_for(lock, std::chrono::milliseconds(10));
    if (!slot->result && main_closed_.load()) return std::unexpected(Error("the application is exiting"));
  }
  return std::move(*slot->result);
}

}  // namespace parvello::host
