#pragma once
// The headless backend: deterministic and in-process. Windows and webviews
// are records of their state; every call the framework makes is recorded;
// every engine event can be raised from outside; script results, dialog
// answers and menu choices are scripted. It has no event loop of its own:
// its owner pumps the framework's main-thread queue (or runs `run_loop`).

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/host/backend.h"
#include "platform/host/engine.h"

namespace parvello::host::headless {

struct RecordedCall {
  std::string target;  // window or webview label; empty for the application
  std::string op;      // "show", "navigate", "eval", "open-url", ...
  std::string detail;  // the argument, as text
  bool operator==(const RecordedCall&) const = default;
};

struct DeliveredEvent {
  std::string event;
  std::string payload_json;
};

struct ScriptRun {
  std::uint64_t id = 0;
  std::string script;
  bool wants_result = false;
  bool answered = false;
};

struct WebviewState {
  std::string label;
  std::string window;
  WebviewKind kind = WebviewKind::Chrome;
  std::string url;
  std::string title;
  bool visible = true;
  bool focused = false;
  Bounds bounds;
  double zoom = 1.0;
  std::optional<Bounds> clip;
  double clip_radius = 0;
  std::vector<ScriptRun> scripts;
  std::vector<DeliveredEvent> events;
  // Content webviews only.
  std::string user_agent;
  std::vector<std::string> init_scripts;
  // The private session it browses in; none for an ordinary page.
  std::optional<std::uint64_t> private_session;
  std::optional<std::filesystem::path> data_directory;
};

struct WindowState {
  std::string label;
  std::string title;
  bool visible = true;
  bool focused = false;
  bool minimized = false;
  bool maximized = false;
  bool fullscreen = false;
  bool decorations = true;
  LogicalSize size;
  std::optional<LogicalSize> min_size;
  PhysicalPosition position;
  double scale_factor = 1.0;
  std::vector<std::string> webviews;  // chrome first, then content in creation order
};

class HeadlessEngine;
class HeadlessDownload;

class HeadlessBackend final : public Backend {
 public:
  HeadlessBackend();
  ~HeadlessBackend() override;

  // Backend
  void attach(BackendSink& sink) override;
  Result<> create_window(const WindowConfig& config, const std::vector<std::string>& chrome_init_scripts) override;
  Result<> window_request(const std::string& label, const WindowRequest& request) override;
  Result<PhysicalSize> window_inner_size(const std::string& label) override;
  Result<double> window_scale_factor(const std::string& label) override;
  Result<bool> window_is_fullscreen(const std::string& label) override;
  Result<bool> window_is_maximized(const std::string& label) override;
  Result<PhysicalPosition> window_outer_position(const std::string& label) override;
  std::vector<Monitor> monitors() override { return monitors_; }
  // The Chromium of the engine the desktop build ships (Qt 6.4's).
  std::string engine_version() override { return "102.0.5005.177"; }
  // Recorded ("end-private-session", the number); a later page of the
  // session is refused, as the desktop engine refuses it.
  void end_private_session(std::uint64_t session) override;
  void set_monitors(std::vector<Monitor> monitors) { monitors_ = std::move(monitors); }
  Result<EngineWebview*> create_content_webview(const std::string& window_label,
                                                const ContentWebviewConfig& config) override;
  Result<> webview_request(const std::string& label, const WebviewRequest& request) override;
  // Recorded as "move-to-window" with the window's label.
  Result<> move_content_webview(const std::string& label, const std::string& window_label) override;
  Result<> eval_script(const std::string& label, const std::string& script,
                       std::function<void(Result<std::string>)> done) override;
  EngineWebview* engine(const std::string& webview_label) override;
  void deliver_event(const std::string& webview_label, const std::string& event,
                     const std::string& payload_json) override;
  Result<> popup_menu(const std::string& window_label, const Menu& menu) override;
  void show_dialog(const DialogOptions& options,
                   std::function<void(std::optional<std::vector<std::filesystem::path>>)> done) override;
  Result<std::string> read_clipboard_text() override;
  Result<> write_clipboard_text(const std::string& text) override;
  Result<> open_url(const std::string& url) override;
  Result<> open_path(const std::filesystem::path& path) override;
  Result<> reveal_path(const std::filesystem::path& path) override;
  void wake() override;
  int run_loop(std::function<void()> pump) override;
  void quit(int exit_code) override;
  void release() override;

  // What tests and the driver read and do; all on the main thread.
  const std::vector<std::string>& window_order() const { return window_order_; }
  const WindowState* window(const std::string& label) const;
  const WebviewState* webview(const std::string& label) const;
  HeadlessEngine* content_engine(const std::string& label);
  const std::vector<RecordedCall>& calls() const { return calls_; }

  // A call from the page in `webview_label`, as its engine would make it.
  // `origin` stands in for the engine's frame origin (none: the origin of
  // the webview's address, the application's for its own pages).
  void call_from_page(const std::string& webview_label, const std::string& command, std::string args_json,
                      std::optional<std::string> origin,
                      std::function<void(bool ok, std::string json_or_error)> respond);

  // Window events as the system would raise them.
  Result<> raise_window_event(const std::string& label, const WindowEvent& event);
  // The user closes the window with the system's close button or key.
  Result<> close_by_user(const std::string& label);

  // The address of the document a content webview shows, as its engine
  // moves it (a commit), without a call of the application's.
  void set_content_url(const std::string& label, const std::string& url);
  // A navigation the engine let through: the webview's address moves to it
  // and a "navigate" call is recorded, though the application asked for none.
  void navigation_went_ahead(const std::string& label, const std::string& url);

  // Scripts: a script that wants a result waits until answered, unless a
  // scripted result is queued for its webview (taken in order).
  void queue_script_result(const std::string& webview_label, Result<std::string> result);
  Result<> answer_script(const std::string& webview_label, std::uint64_t script_id, Result<std::string> result);

  // Dialogs answer the scripted answers in order; without one a dialog waits.
  // `drop`: the dialog's callback is dropped without being called, as a
  // dialog torn down without an answer does.
  void queue_dialog_answer(std::optional<std::vector<std::filesystem::path>> answer, bool drop = false);
  Result<> answer_dialog(std::optional<std::vector<std::filesystem::path>> answer, bool drop = false);
  std::size_t dialogs_waiting() const { return dialogs_.size(); }

  // Menus: the last menu shown, and choosing one of its items.
  const std::optional<Menu>& shown_menu() const { return shown_menu_; }
  Result<> choose_menu_item(const std::string& item_id);

  const std::string& clipboard() const { return clipboard_; }
  void set_clipboard(std::string text) { clipboard_ = std::move(text); }

  // The origin a page of this address has ("scheme://host[:port]").
  static std::string origin_of(const std::string& url);
  void set_app_origin(std::string origin) { app_origin_ = std::move(origin); }
  const std::string& app_origin() const { return app_origin_; }

  // Blocks until `wake` or `limit` (real time).
  void wait_for_wake(std::chrono::milliseconds limit);

 private:
  friend class HeadlessEngine;
  friend class HeadlessDownload;
  void record(std::string target, std::string op, std::string detail = {});
  WindowState* find_window(const std::string& label);
  WebviewState* find_webview(const std::string& label);
  void resolve_script(WebviewState& view, std::uint64_t id, Result<std::string> result);
  void fail_scripts(const std::string& label);

  BackendSink* sink_ = nullptr;
  std::map<std::string, WindowState> windows_;
  std::vector<std::string> window_order_;
  std::map<std::string, WebviewState> webviews_;
  std::map<std::string, std::unique_ptr<HeadlessEngine>> engines_;
  std::vector<RecordedCall> calls_;
  std::set<std::uint64_t> ended_private_sessions_;
  std::uint64_t next_script_ = 1;
  // Download keys are the program's, not a webview's: two tabs' downloads
  // never share one.
  std::uint64_t next_download_key_ = 1;
  std::map<std::pair<std::string, std::uint64_t>, std::function<void(Result<std::string>)>> script_waiters_;
  std::map<std::string, std::deque<Result<std::string>>> script_results_;
  std::deque<std::pair<std::optional<std::vector<std::filesystem::path>>, bool>> dialog_answers_;
  std::deque<std::function<void(std::optional<std::vector<std::filesystem::path>>)>> dialogs_;
  std::optional<Menu> shown_menu_;
  std::string clipboard_;
  std::vector<Monitor> monitors_{Monitor{{0, 0}, {1920, 1080}, 1.0, std::nullopt}};
  std::string app_origin_ = "parvello-app://localhost";

  template <class Map>
  static void focus_only(Map& states, std::string& focused, const std::string& label);
  std::string focused_window_;
  std::string focused_webview_;

  std::mutex wake_mutex_;
  std::condition_variable wake_cv_;
  bool woken_ = false;
  bool quit_ = false;
  int exit_code_ = 0;
};

// The engine of one headless content webview: its calls are recorded and
// its state kept, and the `raise_*` calls of `EngineWebview` inject events.
class HeadlessEngine final : public EngineWebview {
 public:
  HeadlessEngine(HeadlessBackend& backend, std::string label);

  Result<> set_muted(bool muted) override;
  bool muted() const override { return muted_; }
  bool audio_playing() const override { return playing_; }
  Result<> reload() override;
  Result<> stop() override;
  Result<> go_back() override;
  Result<> go_forward() override;
  Result<> print() override;
  Result<> open_devtools() override;
  // Recorded as "download", its detail the address and the name.
  Result<> download_url(const std::string& url, const std::string& file_name) override;
  Result<> set_permission_state(PermissionKind kind, const std::string& origin, PermissionState state) override;
  // Recorded as the DevTools-protocol call that emulates the dark scheme.
  Result<> set_site_switches(const SiteSwitches& switches) override;
  void set_forced_dark(std::function<void(Result<>)> done) override;
  // Recorded as "find-text"; a search waits for `answer_find` (an empty
  // text ends the search and answers no matches at once).
  void find_text(const FindTextRequest& request, std::function<void(Result<FindTextResult>)> done) override;

  // Answers the oldest waiting search, or the next one to come.
  void answer_find(Result<FindTextResult> answer);

  // Recorded as "leave-probe" ("asks" or "none"): whether the page has a
  // leave-page question (`set_leave_question`), answered from the loop.
  void probe_leave_question(std::function<void(bool)> done) override;
  // Recorded as "leave-question": waits for the user's answer (`answer_leave`).
  void ask_to_close(std::function<void(CloseAnswer)> done) override;
  // Recorded as "let-go".
  void let_go() override;
  void set_leave_question(bool asks) { asks_to_stay_ = asks; }
  // A box of the page's own is up (or is answered).
  bool shows_box() const override { return shows_box_; }
  void set_shows_box(bool shows) { shows_box_ = shows; }
  // The page's renderer hangs: the probe is never answered.
  void set_probe_hangs(bool hangs) { probe_hangs_ = hangs; }
  // The user's answer to the oldest waiting question, or to the next one
  // asked: leave (Close) or stay.
  void answer_leave(bool leave);
  // The webview goes: its waiting questions answer Close.
  void closing();

  // Injection helpers that keep the record in step.
  void set_audio(bool playing, bool muted);
  // What kind of navigation to `url` starts now, as an engine tells it: the
  // backend's own load of an address when, since the last navigation start,
  // the application asked this webview to load exactly that address (its
  // first address or a navigate request); any other navigation otherwise, a
  // reload, back or forward the application asked for included. Every start
  // ends what the application asked for before.
  NavigationKind take_kind(const std::string& url);
  // The address of the document on screen, as the last commit named it;
  // empty while the webview has shown none.
  const std::string& document() const { return document_; }
  void document_shown(std::string url) { document_ = std::move(url); }
  // Raises Requested with a fresh download key, unique across the program
  // (the id its operation will carry), or with `again`, the key of a
  // download asked for again; keeps the destination the hook left for that
  // key.
  std::uint64_t request_download(DownloadEvent& event, bool& proceed,
                                 std::optional<std::uint64_t> again = std::nullopt);
  // Starts a download operation and raises DownloadStarting with it; `id` is
  // the key Requested gave, or none for a fresh one.
  std::shared_ptr<HeadlessDownload> start_download(const std::string& uri, std::optional<std::int64_t> total,
                                                   std::optional<std::uint64_t> id = std::nullopt);
  std::shared_ptr<HeadlessDownload> download(std::uint64_t id) const;
  // Raises a permission request; its outcome is read with `permission_outcome`.
  std::uint64_t request_permission(PermissionKind kind, const std::string& uri, bool user_initiated);
  // "allow", "deny", "default" or "pending".
  std::optional<std::string> permission_outcome(std::uint64_t id) const;
  // Answers the DevTools-protocol calls (forced dark), in order (default:
  // "{}" at once).
  void queue_devtools_answer(Result<std::string> answer);

 private:
  friend class HeadlessBackend;
  struct PermissionRecord {
    std::optional<PermissionState> outcome;
    bool saves_in_profile = true;
  };
  Result<> note(const char* op, std::string detail = {});
  HeadlessBackend& backend_;
  // The address the application asked this webview to load since the last
  // navigation start (`take_kind`).
  std::optional<std::string> asked_load_;
  std::string document_;
  bool muted_ = false;
  bool playing_ = false;
  std::map<std::uint64_t, std::shared_ptr<HeadlessDownload>> downloads_;
  std::map<std::uint64_t, std::filesystem::path> requested_destinations_;
  std::uint64_t next_permission_ = 1;
  std::map<std::uint64_t, std::shared_ptr<PermissionRecord>> permissions_;
  std::map<std::uint64_t, std::shared_ptr<std::optional<PermissionState>>> permissions_watch_;
  std::deque<Result<std::string>> devtools_answers_;
  std::deque<std::function<void(Result<FindTextResult>)>> finds_;
  std::deque<Result<FindTextResult>> find_answers_;
  bool asks_to_stay_ = false;
  bool probe_hangs_ = false;
  bool shows_box_ = false;
  // Kept unanswered for as long as the webview lives.
  std::vector<std::function<void(bool)>> hung_probes_;
  std::deque<std::function<void(CloseAnswer)>> close_questions_;
  std::deque<bool> leave_answers_;
};

class HeadlessDownload final : public DownloadOperation {
 public:
  HeadlessDownload(HeadlessBackend& backend, std::string label, std::uint64_t id, std::string uri,
                   std::optional<std::int64_t> total);
  std::uint64_t id() const { return id_; }
  std::string uri() const override { return uri_; }
  std::optional<std::uint64_t> key() const override { return id_; }
  std::int64_t bytes_received() const override { return received_; }
  std::optional<std::int64_t> total_bytes() const override { return total_; }
  State state() const override { return state_; }
  DownloadInterruptReason interrupt_reason() const override { return reason_; }
  Result<> pause() override;
  Result<> resume() override;
  Result<> cancel() override;
  void on_state_changed(std::function<void()> handler) override;

  // Injection: progress, and a state change with its reason (raises StateChanged).
  void set_progress(std::int64_t received, std::optional<std::int64_t> total);
  void set_state(State state, DownloadInterruptReason reason);
  // As the desktop engine does: writes `received` bytes to
  // "<destination>.download" while it runs, moves that file to the
  // destination when it completes, and removes it when cancelled.
  Result<> write_file();
  void complete_file();
  void set_destination(std::filesystem::path destination) { destination_ = std::move(destination); }
  // Raised by a cancel after the state change: the engine's Finished.
  void on_cancelled(std::function<void()> finished) { cancelled_ = std::move(finished); }

 private:
  HeadlessBackend& backend_;
  std::string label_;
  std::uint64_t id_;
  std::string uri_;
  std::int64_t received_ = 0;
  std::optional<std::int64_t> total_;
  State state_ = State::InProgress;
  DownloadInterruptReason reason_ = DownloadInterruptReason::None;
  std::vector<std::function<void()>> handlers_;
  std::filesystem::path destination_;
  bool wrote_file_ = false;
  std::function<void()> cancelled_;
};

}  // namespace parvello::host::headless
