/*
 * Stands in for a desktop's windows and web engine with state kept in memory: each request updates
 * a WindowState or WebviewState found by label and adds a line to one call log. The application is
 * reached through the attached sink, which has to be set before the calls that use it unchecked.
 * Scripts, dialogs, find requests and close questions pair callbacks with answers that can be
 * queued ahead or given later, and queued answers arrive through the sink's defer, never inside
 * the asking call. HeadlessEngine plays the engine side of one content webview, and
 * HeadlessDownload one transfer it started, the latter writing real files when told to.
 */
#include "platform/host/headless/headless_backend.h"

#include <algorithm>
#include <fstream>

#include <algorithm>
#include <cmath>
#include <utility>

namespace parvello::host::headless {

namespace {
Error no_window(const std::string& label) { return "window not found: " + label; }
Error no_webview(const std::string& label) { return "webview not found: " + label; }

std::string bounds_text(const Bounds& b) {
  // std::to_string gives six decimals, so zeros at the end are cut first and then a bare point:
  // 800 goes from "800.000000" to "800." to "800", and 12.5 ends as "12.5". The point stops the
  // cut, so the zeros of 800 itself stay.
  auto n = [](double d) {
    std::string s = std::to_string(d);
    s.erase(s.find_last_not_of('0') + 1);
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
  };
  // Position first, then size: a box at 0,0 of 800 by 600 reads "0,0,800x600".
  return n(b.x) + "," + n(b.y) + "," + n(b.width) + "x" + n(b.height);
}

const char* permission_text(PermissionState s) {
  switch (s) {
    case PermissionState::Allow: return "allow";
    case PermissionState::Deny: return "deny";
    case PermissionState::Default: return "default";
  }
  // Reached only by a value outside the three cases above; it reads as undecided, never as
  // allowed.
  return "default";
}
}  // namespace

HeadlessBackend::HeadlessBackend() = default;
HeadlessBackend::~HeadlessBackend() = default;

// The sink is not owned: it has to stay alive for as long as calls and deferred work may reach it.
void HeadlessBackend::attach(BackendSink& sink) { sink_ = &sink; }

// Calls are kept in the order they were made. The target is a window or webview label, or empty
// for calls that belong to neither, such as dialogs and the clipboard.
void HeadlessBackend::record(std::string target, std::string op, std::string detail) {
  calls_.push_back(RecordedCall{std::move(target), std::move(op), std::move(detail)});
}

// At most one window and one webview hold the focus: the one focused last,
// if it is still focused. Moving the focus costs the same however many
// windows there are.
template <class Map>
void HeadlessBackend::focus_only(Map& states, std::string& focused, const std::string& label) {
  // The remembered label may be empty or name something closed since, so it is looked up and not
  // assumed. Clearing comes before setting, so focusing the label that already has the focus
  // leaves it focused.
  if (auto it = states.find(focused); it != states.end()) it->second.focused = false;
  if (auto it = states.find(label); it != states.end()) it->second.focused = true;
  focused = label;
}

// The pointer goes into the map's own entry and is null for an unknown label. It must not be used
// once that window has been erased.
WindowState* HeadlessBackend::find_window(const std::string& label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : &it->second;
}

WebviewState* HeadlessBackend::find_webview(const std::string& label) {
  auto it = webviews_.find(label);
  return it == webviews_.end() ? nullptr : &it->second;
}

const WindowState* HeadlessBackend::window(const std::string& label) const {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : &it->second;
}

const WebviewState* HeadlessBackend::webview(const std::string& label) const {
  auto it = webviews_.find(label);
  return it == webviews_.end() ? nullptr : &it->second;
}

// Null for an unknown label and also for a window's own chrome webview: only
// create_content_webview makes an engine.
HeadlessEngine* HeadlessBackend::content_engine(const std::string& label) {
  auto it = engines_.find(label);
  return it == engines_.end() ? nullptr : it->second.get();
}

// Makes two entries under one label, the window and the chrome webview that fills it, so the label
// also becomes taken for content webviews.
Result<> HeadlessBackend::create_window(const WindowConfig& config,
                                        const std::vector<std::string>& chrome_init_scripts) {
  if (windows_.contains(config.label)) return std::unexpected("window exists: " + config.label);
  WindowState w;
  w.label = config.label;
  w.title = config.title;
  w.visible = config.visible;
  // A window that opens hidden does not take the focus, even if its config asks for it.
  w.focused = config.visible && config.focused;
  w.fullscreen = config.fullscreen;
  w.decorations = config.decorations;
  w.size = config.size;
  w.min_size = config.min_size;
  // A window opens on the primary monitor, at its scale.
  if (!monitors_.empty()) w.scale_factor = monitors_.front().scale_factor;
  w.webviews.push_back(config.label);
  // The wish is put aside and the flag stored as false, so that focus_only is the one place that
  // hands over the focus. It runs after the window is in the map, because it finds it there by
  // label, and it takes the flag from the window focused before.
  const bool focus = w.focused;
  w.focused = false;
  WebviewState chrome;
  chrome.label = config.label;
  chrome.window = config.label;
  chrome.kind = WebviewKind::Chrome;
  chrome.url = config.url;
  chrome.bounds = Bounds{0, 0, config.size.width, config.size.height};
  chrome.init_scripts = chrome_init_scripts;
  windows_[config.label] = std::move(w);
  window_order_.push_back(config.label);
  webviews_[config.label] = std::move(chrome);
  if (focus) focus_only(windows_, focused_window_, config.label);
  record(config.label, "create-window", config.url);
  return {};
}

Result<> HeadlessBackend::window_request(const std::string& label, const WindowRequest& request) {
  WindowState* w = find_window(label);
  if (!w) return std::unexpected(no_window(label));
  using K = WindowRequest::Kind;
  switch (request.kind) {
    case K::Show:
      w->visible = true;
      record(label, "show");
      break;
    case K::Hide:
      w->visible = false;
      // A hidden window does not count as focused, and Show does not give the focus back.
      w->focused = false;
      record(label, "hide");
      break;
    case K::Focus:
      focus_only(windows_, focused_window_, label);
      record(label, "focus");
      break;
    case K::Unminimize:
      w->minimized = false;
      record(label, "unminimize");
      break;
    case K::SetFullscreen:
      w->fullscreen = request.flag;
      record(label, "fullscreen", request.flag ? "true" : "false");
      break;
    case K::SetSize: {
      // The minimum applies to each side by itself: 300 by 500 asked with a minimum of 400 by 300
      // gives 400 by 500. State, log and event all carry the raised size, not the one asked for.
      LogicalSize size = request.size;
      if (w->min_size) {
        size.width = std::max(size.width, w->min_size->width);
        size.height = std::max(size.height, w->min_size->height);
      }
      w->size = size;
      record(label, "set-size", bounds_text(Bounds{0, 0, size.width, size.height}));
      WindowEvent resized;
      resized.kind = WindowEvent::Kind::Resized;
      // The event speaks in physical pixels and the state in logical ones: 400 by 500 at scale 1.5
      // is reported as 600 by 750.
      resized.size = PhysicalSize{static_cast<std::uint32_t>(std::lround(size.width * w->scale_factor)),
                                  static_cast<std::uint32_t>(std::lround(size.height * w->scale_factor))};
      // Deferred, so the sink is not entered again from inside the request. The window may be
      // closed before this runs, so it is looked up by label and w is not captured.
      if (sink_) sink_->defer([this, label, resized] { if (sink_ && windows_.contains(label)) sink_->window_event(label, resized); });
      break;
    }
    case K::Close: {
      record(label, "close");
      // The sink hears this while the window still exists, but it gives no answer here: the close
      // goes on whatever the handler does. A close that the application may decide on comes in
      // through close_by_user.
      WindowEvent close_requested;
      close_requested.kind = WindowEvent::Kind::CloseRequested;
      if (sink_) sink_->window_event(label, close_requested);
      // The window and everything in it go.
      auto views = windows_[label].webviews;
      // Goes over a copy of the labels, which include the window's own chrome webview. Scripts are
      // failed before their webview's state is erased.
      for (const auto& view : views) {
        fail_scripts(view);
        webviews_.erase(view);
        engines_.erase(view);
      }
      windows_.erase(label);
      std::erase(window_order_, label);
      // Sent once window, webviews and engines are gone, so a handler that looks the label up
      // finds nothing.
      WindowEvent destroyed;
      destroyed.kind = WindowEvent::Kind::Destroyed;
      if (sink_) sink_->window_event(label, destroyed);
      break;
    }
    case K::StartDragging:
      record(label, "start-dragging");
      break;
    case K::Minimize:
      w->minimized = true;
      record(label, "minimize");
      break;
    case K::ToggleMaximize:
      w->maximized = !w->maximized;
      record(label, "toggle-maximize", w->maximized ? "true" : "false");
      break;
    case K::Maximize:
      w->maximized = true;
      record(label, "maximize");
      break;
    case K::SetPosition:
      w->position = request.position;
      record(label, "set-position", std::to_string(request.position.x) + "," + std::to_string(request.position.y));
      break;
  }
  return {};
}

Result<PhysicalSize> HeadlessBackend::window_inner_size(const std::string& label) {
  WindowState* w = find_window(label);
  if (!w) return std::unexpected(no_window(label));
  // Worked out from the logical size on each call and rounded to the nearest pixel: 801 at scale
  // 1.25 is 1001.25, given as 1001. A changed scale therefore changes the answer while the logical
  // size stays.
  return PhysicalSize{static_cast<std::uint32_t>(std::lround(w->size.width * w->scale_factor)),
                      static_cast<std::uint32_t>(std::lround(w->size.height * w->scale_factor))};
}

Result<double> HeadlessBackend::window_scale_factor(const std::string& label) {
  WindowState* w = find_window(label);
  if (!w) return std::unexpected(no_window(label));
  return w->scale_factor;
}

Result<bool> HeadlessBackend::window_is_fullscreen(const std::string& label) {
  WindowState* w = find_window(label);
  if (!w) return std::unexpected(no_window(label));
  return w->fullscreen;
}

Result<bool> HeadlessBackend::window_is_maximized(const std::string& label) {
  WindowState* w = find_window(label);
  if (!w) return std::unexpected(no_window(label));
  return w->maximized;
}

Result<PhysicalPosition> HeadlessBackend::window_outer_position(const std::string& label) {
  WindowState* w = find_window(label);
  if (!w) return std::unexpected(no_window(label));
  return w->position;
}

// The number is remembered for the whole life of the backend, and create_content_webview refuses
// it from then on. Webviews already open in the session are left as they are.
void HeadlessBackend::end_private_session(std::uint64_t session) {
  ended_private_sessions_.insert(session);
  record("", "end-private-session", std::to_string(session));
}

// Adds the webview to the state map, the window's list and the engine map, all under one label.
// Every check comes before the first change, so a refused call leaves nothing half made.
Result<EngineWebview*> HeadlessBackend::create_content_webview(const std::string& window_label,
                                                               const ContentWebviewConfig& config) {
  WindowState* w = find_window(window_label);
  if (!w) return std::unexpected(no_window(window_label));
  if (webviews_.contains(config.label)) return std::unexpected("webview exists: " + config.label);
  if (config.private_session && ended_private_sessions_.contains(*config.private_session)) {
    return std::unexpected(Error("the private session has ended"));
  }
  WebviewState view;
  view.label = config.label;
  view.window = window_label;
  view.kind = WebviewKind::Content;
  view.url = config.url;
  view.bounds = config.bounds;
  view.user_agent = config.user_agent;
  view.init_scripts = config.init_scripts;
  view.private_session = config.private_session;
  view.data_directory = config.data_directory;
  view.visible = config.visible;
  webviews_[config.label] = std::move(view);
  w->webviews.push_back(config.label);
  auto engine = std::make_unique<HeadlessEngine>(*this, config.label);
  // Remembered so that take_kind can tell this load, asked for by the application, from one the
  // page starts. An empty address asks for no load.
  if (!config.url.empty()) engine->asked_load_ = config.url;
  // engines_ owns the engine; the caller gets a plain pointer that lasts until the webview or its
  // window is closed, or release() runs.
  EngineWebview* raw = engine.get();
  engines_[config.label] = std::move(engine);
  record(config.label, "create-webview", config.url);
  return raw;
}

Result<> HeadlessBackend::webview_request(const std::string& label, const WebviewRequest& request) {
  WebviewState* v = find_webview(label);
  if (!v) return std::unexpected(no_webview(label));
  using K = WebviewRequest::Kind;
  switch (request.kind) {
    case K::Show:
      v->visible = true;
      record(label, "show");
      break;
    case K::Hide:
      v->visible = false;
      v->focused = false;
      record(label, "hide");
      break;
    case K::Focus:
      focus_only(webviews_, focused_webview_, label);
      record(label, "focus");
      break;
    case K::Close: {
      record(label, "close");
      // The window's list is looked up through the view's current window, which
      // move_content_webview may have changed since creation.
      if (WindowState* w = find_window(v->window)) std::erase(w->webviews, label);
      fail_scripts(label);
      // The engine answers its open close questions before it is destroyed, since they live in it
      // and would otherwise go with it unanswered.
      if (auto engine = engines_.find(label); engine != engines_.end()) engine->second->closing();
      engines_.erase(label);
      webviews_.erase(label);
      break;
    }
    case K::SetPosition:
      v->bounds.x = request.position.x;
      v->bounds.y = request.position.y;
      // Logs the whole box, not just the part that changed, so one line shows where the webview
      // ended up; SetSize does the same.
      record(label, "set-position", bounds_text(v->bounds));
      break;
    case K::SetSize:
      v->bounds.width = request.size.width;
      v->bounds.height = request.size.height;
      record(label, "set-size", bounds_text(v->bounds));
      break;
    case K::Navigate:
      // The load's engine events are raised from outside, as a page would.
      v->url = request.url;
      // Replaces an earlier load not yet taken by take_kind: only the latest address counts as
      // asked for.
      if (auto engine = engines_.find(label); engine != engines_.end()) engine->second->asked_load_ = request.url;
      record(label, "navigate", request.url);
      break;
    case K::SetZoom:
      v->zoom = request.zoom;
      record(label, "zoom", std::to_string(request.zoom));
      break;
    case K::SetClip:
      v->clip = request.clip;
      v->clip_radius = request.clip_radius;
      // With a clip the log holds the box and then the radius, as in "0,0,800x600 r8" for a
      // whole-number radius; without one it holds "none".
      record(label, "clip", request.clip ? bounds_text(*request.clip) + " r" + std::to_string(request.clip_radius)
                                         : std::string("none"));
      break;
  }
  return {};
}

// Only the window's lists and the view's own window label change. The engine is keyed by webview
// label, so pointers to it stay good across the move. A chrome webview cannot be moved and is
// reported as not found.
Result<> HeadlessBackend::move_content_webview(const std::string& label, const std::string& window_label) {
  WebviewState* v = find_webview(label);
  if (!v || v->kind != WebviewKind::Content) return std::unexpected(no_webview(label));
  WindowState* target = find_window(window_label);
  if (!target) return std::unexpected(no_window(window_label));
  // A move to the window it is already in succeeds without a log line and leaves its focus and its
  // place in the list alone.
  if (v->window == window_label) return {};
  if (WindowState* source = find_window(v->window)) std::erase(source->webviews, label);
  target->webviews.push_back(label);
  v->window = window_label;
  // The keyboard stays with the window it was in, as a view that leaves it
  // hands it to that window's interface.
  if (v->focused) {
    // The flag and the remembered label are cleared together, so no webview is focused until the
    // next Focus request.
    v->focused = false;
    focused_webview_.clear();
  }
  record(label, "move-to-window", window_label);
  return {};
}

// Logs the script without running it. With a callback, the script waits under its webview label
// and id until a queued result, answer_script or the closing of the webview settles it.
Result<> HeadlessBackend::eval_script(const std::string& label, const std::string& script,
                                      std::function<void(Result<std::string>)> done) {
  WebviewState* v = find_webview(label);
  if (!v) return std::unexpected(no_webview(label));
  // One counter serves all webviews, so an id is never used twice, not even when a label is closed
  // and opened again.
  std::uint64_t id = next_script_++;
  v->scripts.push_back(ScriptRun{id, script, static_cast<bool>(done), false});
  record(label, "eval", script);
  if (!done) {
    // Nobody waits for this script, so it counts as answered at once and takes no queued result:
    // that stays for the next script with a callback.
    v->scripts.back().answered = true;
    return {};
  }
  script_waiters_[{label, id}] = std::move(done);
  auto queued = script_results_.find(label);
  if (queued != script_results_.end() && !queued->second.empty()) {
    auto result = std::move(queued->second.front());
    // Each result serves one script, first in, first out. It is bound to this id here, before the
    // deferred step, so a later script cannot take it.
    queued->second.pop_front();
    sink_->defer([this, label, id, result = std::move(result)]() mutable {
      // If the webview has closed by now, fail_scripts has already taken the waiter and this
      // result is dropped, so the waiter is not called twice.
      if (WebviewState* view = find_webview(label)) resolve_script(*view, id, std::move(result));
    });
  }
  return {};
}

void HeadlessBackend::resolve_script(WebviewState& view, std::uint64_t id, Result<std::string> result) {
  auto it = script_waiters_.find({view.label, id});
  // A script already settled has no waiter left, so a second result for it is ignored.
  if (it == script_waiters_.end()) return;
  auto done = std::move(it->second);
  // The waiter leaves the map before it is called, so whatever the callback does, it cannot be
  // found and called again. The call comes last because it may close the webview, after which view
  // is gone.
  script_waiters_.erase(it);
  for (auto& run : view.scripts) {
    if (run.id == id) run.answered = true;
  }
  done(std::move(result));
}

void HeadlessBackend::fail_scripts(const std::string& label) {
  // A script whose webview goes never answers; its waiter hears so, later.
  for (auto it = script_waiters_.begin(); it != script_waiters_.end();) {
    if (it->first.first != label) {
      ++it;
      continue;
    }
    auto done = std::move(it->second);
    it = script_waiters_.erase(it);
    // The callback and the label are copied into the task, since the webview's state is erased
    // right after this returns. Deferring also keeps the callback from changing script_waiters_
    // while the loop walks it.
    sink_->defer([done, label] { done(std::unexpected("webview " + label + " closed before the script answered")); });
  }
}

// Meant for a script still to come: a script that already waits is not given this result and needs
// answer_script. The label is not checked, so results can be queued before the webview exists.
void HeadlessBackend::queue_script_result(const std::string& webview_label, Result<std::string> result) {
  script_results_[webview_label].push_back(std::move(result));
}

// Calls the waiter before returning, unlike a queued result, which arrives through defer.
Result<> HeadlessBackend::answer_script(const std::string& webview_label, std::uint64_t script_id,
                                        Result<std::string> result) {
  WebviewState* v = find_webview(webview_label);
  if (!v) return std::unexpected(no_webview(webview_label));
  if (!script_waiters_.contains({webview_label, script_id})) {
    return std::unexpected("no script " + std::to_string(script_id) + " waits for a result in " + webview_label);
  }
  resolve_script(*v, script_id, std::move(result));
  return {};
}

EngineWebview* HeadlessBackend::engine(const std::string& webview_label) { return content_engine(webview_label); }

// An event for an unknown webview is dropped without a log line.
void HeadlessBackend::deliver_event(const std::string& webview_label, const std::string& event,
                                    const std::string& payload_json) {
  if (WebviewState* v = find_webview(webview_label)) v->events.push_back(DeliveredEvent{event, payload_json});
}

Result<> HeadlessBackend::popup_menu(const std::string& window_label, const Menu& menu) {
  if (!find_window(window_label)) return std::unexpected(no_window(window_label));
  // A new menu takes the place of the one shown before.
  shown_menu_ = menu;
  // Each item as "id=label"; a separator as "-".
  std::string items;
  for (const auto& item : menu.items) {
    // Gives lines such as "copy=Copy,-,paste=Paste". An empty id is what marks a separator, and
    // only the top level is listed, not the submenus.
    items += (items.empty() ? "" : ",") + (item.id.empty() ? std::string("-") : item.id + "=" + item.text);
  }
  record(window_label, "popup-menu", items);
  return {};
}

namespace {
bool menu_has(const std::vector<MenuItem>& items, const std::string& id) {
  for (const auto& item : items) {
    // A separator's empty id never matches, so an empty id asked for finds nothing. Submenus are
    // searched to any depth, and a disabled item counts as absent.
    if ((!item.id.empty() && item.id == id && item.enabled) || menu_has(item.submenu, id)) return true;
  }
  return false;
}
}  // namespace

Result<> HeadlessBackend::choose_menu_item(const std::string& item_id) {
  if (!shown_menu_) return std::unexpected(Error("no menu is shown"));
  if (!menu_has(shown_menu_->items, item_id)) return std::unexpected("the shown menu has no enabled item " + item_id);
  // The menu is gone before the sink hears of the choice, so a handler may show another one
  // without it being cleared afterwards.
  shown_menu_.reset();
  if (sink_) sink_->menu_event(item_id);
  return {};
}

void HeadlessBackend::show_dialog(const DialogOptions& options,
                                  std::function<void(std::optional<std::vector<std::filesystem::path>>)> done) {
  // Indexed by the number of the kind, so the order of these texts has to follow the enumerators
  // of DialogOptions.
  static const char* kinds[] = {"open-file", "open-folder", "save-file"};
  const std::string start = options.directory ? options.directory->string()
                            : options.user_folder == DialogOptions::UserFolder::Downloads ? "downloads"
                                                                                           : "home";
  record("", "dialog", std::string(kinds[static_cast<int>(options.kind)]) + " " + options.title + " in " + start);
  // Joins the queue before any ready answer is scheduled, since answer_dialog serves the dialog
  // that has been open longest.
  dialogs_.push_back(std::move(done));
  if (!dialog_answers_.empty()) {
    auto answer = std::move(dialog_answers_.front());
    dialog_answers_.pop_front();
    sink_->defer([this, answer = std::move(answer)]() mutable {
      (void)answer_dialog(std::move(answer.first), answer.second);
    });
  }
}

// Each entry serves one later show_dialog. An empty answer stands apart from drop: the first is
// passed to the callback, while drop means the callback is not called at all.
void HeadlessBackend::queue_dialog_answer(std::optional<std::vector<std::filesystem::path>> answer, bool drop) {
  dialog_answers_.emplace_back(std::move(answer), drop);
}

Result<> HeadlessBackend::answer_dialog(std::optional<std::vector<std::filesystem::path>> answer, bool drop) {
  if (dialogs_.empty()) return std::unexpected(Error("no dialog is open"));
  auto done = std::move(dialogs_.front());
  // Taken off the queue before the callback runs, so a callback that opens another dialog does not
  // disturb this one.
  dialogs_.pop_front();
  if (!drop) done(std::move(answer));
  return {};
}

Result<std::string> HeadlessBackend::read_clipboard_text() {
  record("", "read-clipboard");
  return clipboard_;
}

// The text lives in a member only; the clipboard of the machine is not touched.
Result<> HeadlessBackend::write_clipboard_text(const std::string& text) {
  record("", "write-clipboard", text);
  clipboard_ = text;
  return {};
}

// Only logged: nothing is opened, and the call succeeds for whatever it is given. open_path and
// reveal_path work the same way.
Result<> HeadlessBackend::open_url(const std::string& url) {
  record("", "open-url", url);
  return {};
}

Result<> HeadlessBackend::open_path(const std::filesystem::path& path) {
  record("", "open-path", path.string());
  return {};
}

Result<> HeadlessBackend::reveal_path(const std::filesystem::path& path) {
  record("", "reveal-path", path.string());
  return {};
}

void HeadlessBackend::wake() {
  {
    std::lock_guard lock(wake_mutex_);
    // Set under the lock that the waiters check it under, so a wake between their check and their
    // sleep is not lost. It is a flag, not a count: several wakes before the loop looks make one
    // pass.
    woken_ = true;
  }
  wake_cv_.notify_all();
}

void HeadlessBackend::wait_for_wake(std::chrono::milliseconds limit) {
  std::unique_lock lock(wake_mutex_);
  wake_cv_.wait_for(lock, limit, [this] { return woken_ || quit_; });
  // Cleared whether a wake, quit or the time limit ended the wait, so one wake serves one wait.
  // quit_ stays set, so later waits return at once.
  woken_ = false;
}

int HeadlessBackend::run_loop(std::function<void()> pump) {
  while (true) {
    // Runs before the first wait, so work queued before the loop started is done without a wake.
    // The lock is not held here, so work done by pump may call wake() or quit().
    pump();
    std::unique_lock lock(wake_mutex_);
    wake_cv_.wait(lock, [this] { return woken_ || quit_; });
    woken_ = false;
    // Quitting wins over a wake that came with it: the loop ends without another pass.
    if (quit_) return exit_code_;
  }
}

void HeadlessBackend::quit(int exit_code) {
  {
    std::lock_guard lock(wake_mutex_);
    quit_ = true;
    exit_code_ = exit_code;
  }
  wake_cv_.notify_all();
}

void HeadlessBackend::release() {
  // The members are emptied first and the callbacks and engines destroyed only when these locals
  // go out of scope. Anything their destructors call back into finds empty containers. The
  // callbacks are dropped, not called.
  auto dialogs = std::move(dialogs_);
  auto waiters = std::move(script_waiters_);
  auto engines = std::move(engines_);
  dialogs_.clear();
  script_waiters_.clear();
  engines_.clear();
  script_results_.clear();
  dialog_answers_.clear();
}

std::string HeadlessBackend::origin_of(const std::string& url) {
  auto scheme_end = url.find("://");
  if (scheme_end == std::string::npos) return "null";
  // Searches from just past "://": with the scheme "https" that is 5 + 3 = 8, so the scheme's own
  // slashes do not end the host. With no path, query or fragment the whole text is kept.
  auto host_end = url.find_first_of("/?#", scheme_end + 3);
  std::string origin = url.substr(0, host_end);
  // Only the scheme is put in lower case; the host and port stay as written.
  for (std::size_t i = 0; i < scheme_end; ++i) {
    origin[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(origin[i])));
  }
  return origin;
}

void HeadlessBackend::call_from_page(const std::string& webview_label, const std::string& command,
                                     std::string args_json, std::optional<std::string> origin,
                                     std::function<void(bool, std::string)> respond) {
  std::string engine_origin;
  // An origin given by the caller wins over the webview's address, so a call can be made to look
  // as if it came from another page. An unknown webview calls as "null".
  if (origin) {
    engine_origin = *origin;
  } else if (const WebviewState* v = webview(webview_label)) {
    // The application's own pages are addressed relative to its origin.
    engine_origin = v->url.find("://") == std::string::npos ? app_origin_ : origin_of(v->url);
  } else {
    engine_origin = "null";
  }
  record(webview_label, "page-call", command);
  sink_->page_call(webview_label, engine_origin, command, std::move(args_json), std::move(respond));
}

Result<> HeadlessBackend::raise_window_event(const std::string& label, const WindowEvent& event) {
  WindowState* w = find_window(label);
  if (!w) return std::unexpected(no_window(label));
  if (event.kind == WindowEvent::Kind::Destroyed) {
    // Destruction goes through the Close request, so state, scripts and engines are cleaned up as
    // for a real close, and the sink hears CloseRequested before Destroyed.
    WindowRequest close;
    close.kind = WindowRequest::Kind::Close;
    return window_request(label, close);
  }
  // The event carries physical pixels and the state logical ones: 1200 by 900 at scale 1.5 is
  // stored as 800 by 600. A scale of zero would divide by zero, so the size is then left alone.
  if (event.kind == WindowEvent::Kind::Resized && w->scale_factor > 0) {
    w->size = LogicalSize{event.size.width / w->scale_factor, event.size.height / w->scale_factor};
  }
  if (event.kind == WindowEvent::Kind::ScaleFactorChanged) w->scale_factor = event.scale_factor;
  sink_->window_event(label, event);
  return {};
}

// Passes on the user's wish and removes nothing itself; the window goes only if a Close request
// follows.
Result<> HeadlessBackend::close_by_user(const std::string& label) {
  if (!find_window(label)) return std::unexpected(no_window(label));
  record(label, "user-close");
  sink_->user_closes_window(label);
  return {};
}

void HeadlessBackend::set_content_url(const std::string& label, const std::string& url) {
  if (WebviewState* v = find_webview(label)) v->url = url;
  if (sink_) sink_->webview_url_changed(label, url);
}

// Logs the same "navigate" line as a Navigate request but also tells the sink of the new address,
// which the request alone does not.
void HeadlessBackend::navigation_went_ahead(const std::string& label, const std::string& url) {
  record(label, "navigate", url);
  set_content_url(label, url);
}

// ---------------------------------------------------------------- engine

HeadlessEngine::HeadlessEngine(HeadlessBackend& backend, std::string label)
    : EngineWebview(std::move(label)), backend_(backend) {}

// Shared by commands that only need to be seen in the log: they change no state here and always
// succeed.
Result<> HeadlessEngine::note(const char* op, std::string detail) {
  backend_.record(label(), op, std::move(detail));
  return {};
}

// Keeps the state without raising an audio change; set_audio is the one that raises it.
Result<> HeadlessEngine::set_muted(bool muted) {
  muted_ = muted;
  backend_.record(label(), "mute", muted ? "true" : "false");
  return {};
}

Result<> HeadlessEngine::reload() { return note("reload"); }

Result<> HeadlessEngine::stop() { return note("stop"); }

Result<> HeadlessEngine::go_back() { return note("go-back"); }

Result<> HeadlessEngine::go_forward() { return note("go-forward"); }

NavigationKind HeadlessEngine::take_kind(const std::string& url) {
  const bool asked = asked_load_ == url;
  // Good for one navigation, whether it matched or not: a second one to the same address, or one
  // after a different address, counts as Other.
  asked_load_.reset();
  return asked ? NavigationKind::AddressLoad : NavigationKind::Other;
}

Result<> HeadlessEngine::print() { return note("print"); }

Result<> HeadlessEngine::open_devtools() { return note("devtools"); }

Result<> HeadlessEngine::download_url(const std::string& url, const std::string& file_name) {
  return note("download", url + " " + file_name);
}

Result<> HeadlessEngine::set_permission_state(PermissionKind kind, const std::string& origin, PermissionState state) {
  // The kind is logged as its enumerator's number and the state as a word.
  backend_.record(label(), "permission-state",
                  std::to_string(std::to_underlying(kind)) + " " + origin + " " + permission_text(state));
  return {};
}

Result<> HeadlessEngine::set_site_switches(const SiteSwitches& switches) {
  return note("site-switches", std::string("autoplay ") + (switches.autoplay ? "on" : "off") + " clipboard_read " +
                                   (switches.clipboard_read ? "on" : "off"));
}

void HeadlessEngine::set_forced_dark(std::function<void(Result<>)> done) {
  backend_.record(label(), "devtools-protocol",
                  R"(Emulation.setEmulatedMedia {"features":[{"name":"prefers-color-scheme","value":"dark"}]})");
  // Success unless a queued answer says otherwise. Only the error of a queued answer is passed on;
  // the text of a successful one is dropped.
  Result<> answer;
  if (!devtools_answers_.empty()) {
    if (!devtools_answers_.front()) answer = std::unexpected(devtools_answers_.front().error());
    devtools_answers_.pop_front();
  }
  if (done) backend_.sink_->defer([done, answer = std::move(answer)] { done(answer); });
}

void HeadlessEngine::find_text(const FindTextRequest& request, std::function<void(Result<FindTextResult>)> done) {
  if (request.text.empty()) {
    backend_.record(label(), "find-text", "stop");
    // Ending a search gets an empty result and neither joins finds_ nor uses up a queued answer,
    // which stays for the next real search.
    if (done) backend_.sink_->defer([done] { done(FindTextResult{}); });
    return;
  }
  backend_.record(label(), "find-text",
                  std::string(request.new_search ? "new " : "again ") + (request.backward ? "backward " : "forward ") +
                      (request.case_sensitive ? "case-sensitive " : "case-insensitive ") + request.text);
  // Stored even when there is no callback, so that each answer still uses up exactly one search
  // and the later pairs do not shift.
  finds_.push_back(std::move(done));
  if (!find_answers_.empty()) {
    auto answer = std::move(find_answers_.front());
    find_answers_.pop_front();
    answer_find(std::move(answer));
  }
}

void HeadlessEngine::answer_find(Result<FindTextResult> answer) {
  // With no search waiting, the answer is kept for the next one. So searches and answers are never
  // both left waiting when a call ends.
  if (finds_.empty()) {
    find_answers_.push_back(std::move(answer));
    return;
  }
  auto done = std::move(finds_.front());
  finds_.pop_front();
  if (done) backend_.sink_->defer([done = std::move(done), answer = std::move(answer)] { done(answer); });
}

void HeadlessEngine::probe_leave_question(std::function<void(bool)> done) {
  backend_.record(label(), "leave-probe", probe_hangs_ ? "hangs" : asks_to_stay_ ? "asks" : "none");
  if (probe_hangs_) {
    // Kept but not answered, as by a page that does not respond.
    hung_probes_.push_back(std::move(done));
    return;
  }
  // The value is taken at the time of the probe; a change before the deferred answer runs does not
  // alter it.
  if (done) backend_.sink_->defer([done = std::move(done), asks = asks_to_stay_] { done(asks); });
}

void HeadlessEngine::ask_to_close(std::function<void(CloseAnswer)> done) {
  backend_.record(label(), "leave-question");
  close_questions_.push_back(std::move(done));
  if (!leave_answers_.empty()) {
    const bool leave = leave_answers_.front();
    leave_answers_.pop_front();
    // The question is already in the queue, so this reaches the oldest open one and does not put
    // the answer back.
    answer_leave(leave);
  }
}

void HeadlessEngine::let_go() { backend_.record(label(), "let-go"); }

void HeadlessEngine::answer_leave(bool leave) {
  // Works as answer_find does: an answer given before its question waits for it.
  if (close_questions_.empty()) {
    leave_answers_.push_back(leave);
    return;
  }
  auto done = std::move(close_questions_.front());
  close_questions_.pop_front();
  const CloseAnswer answer = leave ? CloseAnswer::Close : CloseAnswer::Stay;
  if (done) backend_.sink_->defer([done = std::move(done), answer] { done(answer); });
}

void HeadlessEngine::closing() {
  auto waiting = std::move(close_questions_);
  close_questions_.clear();
  for (auto& done : waiting) {
    // The task holds only the callback, nothing of the engine, which is destroyed before the task
    // runs.
    if (done) backend_.sink_->defer([done = std::move(done)] { done(CloseAnswer::Close); });
  }
}

void HeadlessEngine::queue_devtools_answer(Result<std::string> answer) { devtools_answers_.push_back(std::move(answer)); }

void HeadlessEngine::set_audio(bool playing, bool muted) {
  playing_ = playing;
  muted_ = muted;
  raise_audio_changed(playing, muted);
}

std::uint64_t HeadlessEngine::request_download(DownloadEvent& event, bool& proceed, std::optional<std::uint64_t> again) {
  // Keys come from the backend, so they differ between webviews too. Passing an earlier key asks
  // again about the same download, and a new destination then replaces the remembered one.
  const std::uint64_t key = again ? *again : backend_.next_download_key_++;
  event.key = key;
  proceed = raise_download(event);
  // Read after the event was raised, so a destination set by the handler is the one start_download
  // finds under this key.
  if (event.destination) requested_destinations_[key] = *event.destination;
  return key;
}

std::shared_ptr<HeadlessDownload> HeadlessEngine::start_download(const std::string& uri,
                                                                 std::optional<std::int64_t> total,
                                                                 std::optional<std::uint64_t> key) {
  // Give the key from request_download to carry its destination over; without one the download
  // gets a fresh key and starts with no destination.
  const std::uint64_t id = key ? *key : backend_.next_download_key_++;
  auto operation = std::make_shared<HeadlessDownload>(backend_, label(), id, uri, total);
  if (auto it = requested_destinations_.find(id); it != requested_destinations_.end()) {
    operation->set_destination(it->second);
  }
  // As the desktop engine does, a cancel ends with Finished (failed, the
  // user's cancel as its reason), raised on this webview while it exists.
  std::weak_ptr<HeadlessDownload> weak = operation;
  // The handler keeps the backend and a label, not this engine, which may be closed before the
  // cancel. The engine is looked up again then, and the operation is held weakly because it owns
  // the handler and would otherwise keep itself alive.
  HeadlessBackend* backend = &backend_;
  std::string engine_label = label();
  operation->on_cancelled([weak, backend, engine_label] {
    auto op = weak.lock();
    HeadlessEngine* engine = backend->content_engine(engine_label);
    if (!op || !engine) return;
    DownloadEvent finished;
    finished.kind = DownloadEvent::Kind::Finished;
    finished.url = op->uri();
    finished.key = op->id();
    finished.reason = DownloadInterruptReason::UserCanceled;
    (void)engine->raise_download(finished);
  });
  // Stored before it is announced, so download(id) already finds it while the handlers run.
  downloads_[id] = operation;
  raise_download_starting(operation);
  return operation;
}

std::shared_ptr<HeadlessDownload> HeadlessEngine::download(std::uint64_t id) const {
  auto it = downloads_.find(id);
  return it == downloads_.end() ? nullptr : it->second;
}

namespace {
class RecordedDeferral final : public PermissionDeferral {
 public:
  // The slot is shared with the engine, so the answer can still be read after the deferral is
  // gone.
  explicit RecordedDeferral(std::shared_ptr<std::optional<PermissionState>> slot) : slot_(std::move(slot)) {}
  ~RecordedDeferral() override {
    // A deferral dropped unanswered refuses: nothing was granted.
    if (!*slot_) *slot_ = PermissionState::Deny;
  }
  void complete(PermissionState state) override {
    // The first answer stands; later ones are ignored.
    if (!*slot_) *slot_ = state;
  }

 private:
  std::shared_ptr<std::optional<PermissionState>> slot_;
};
}  // namespace

std::uint64_t HeadlessEngine::request_permission(PermissionKind kind, const std::string& uri, bool user_initiated) {
  auto id = next_permission_++;
  auto record = std::make_shared<PermissionRecord>();
  permissions_[id] = record;
  auto slot = std::make_shared<std::optional<PermissionState>>();
  PermissionRequest request;
  request.kind = kind;
  request.uri = uri;
  request.user_initiated = user_initiated;
  // Every deferral made for this request writes to the same slot, so one answer settles it.
  request.make_deferral = [slot] { return std::make_shared<RecordedDeferral>(slot); };
  raise_permission_requested(request);
  record->saves_in_profile = request.saves_in_profile;
  // Without a deferral the handlers have decided by now and request.state is final. With one, the
  // slot is watched instead and permission_outcome reads it whenever it is asked.
  if (!request.deferral) {
    record->outcome = request.state;
  } else {
    permissions_watch_[id] = slot;
  }
  return id;
}

// No value means the id was never handed out, which differs from "pending", a request whose
// deferral has not been answered yet.
std::optional<std::string> HeadlessEngine::permission_outcome(std::uint64_t id) const {
  auto it = permissions_.find(id);
  if (it == permissions_.end()) return std::nullopt;
  if (it->second->outcome) return permission_text(*it->second->outcome);
  auto watch = permissions_watch_.find(id);
  if (watch != permissions_watch_.end() && *watch->second) return permission_text(**watch->second);
  return "pending";
}

// ---------------------------------------------------------------- download

namespace {
// The file the engine writes while a download runs, beside its destination.
std::filesystem::path writing_path(const std::filesystem::path& destination) {
  std::filesystem::path path = destination;
  // Appends to the name itself and adds no folder level: "a.zip" becomes "a.zip.download" in the
  // same folder, so complete_file needs only a rename.
  path += ".download";
  return path;
}
}  // namespace

HeadlessDownload::HeadlessDownload(HeadlessBackend& backend, std::string label, std::uint64_t id, std::string uri,
                                   std::optional<std::int64_t> total)
    : backend_(backend), label_(std::move(label)), id_(id), uri_(std::move(uri)), total_(total) {}

Result<> HeadlessDownload::pause() {
  backend_.record(label_, "download-pause", std::to_string(id_));
  if (state_ != State::InProgress) return std::unexpected(Error("the download is not in progress"));
  // A pause is an interruption with no reason; the reason is what tells it from a cancel.
  set_state(State::Interrupted, DownloadInterruptReason::None);
  return {};
}

Result<> HeadlessDownload::resume() {
  backend_.record(label_, "download-resume", std::to_string(id_));
  if (state_ != State::Interrupted) return std::unexpected(Error("the download is not interrupted"));
  set_state(State::InProgress, DownloadInterruptReason::None);
  return {};
}

Result<> HeadlessDownload::cancel() {
  backend_.record(label_, "download-cancel", std::to_string(id_));
  if (state_ == State::Completed) return std::unexpected(Error("the download has completed"));
  // A second cancel succeeds without telling the handlers or raising Finished again.
  if (state_ == State::Interrupted && reason_ == DownloadInterruptReason::UserCanceled) return {};
  set_state(State::Interrupted, DownloadInterruptReason::UserCanceled);
  if (wrote_file_) {
    std::error_code ignored;
    // Goes by wrote_file_, so only a file this download wrote is removed. A failed removal is
    // ignored, and the cancel still succeeds.
    std::filesystem::remove(writing_path(destination_), ignored);
    wrote_file_ = false;
  }
  // Comes last, so whoever hears of the end finds the state set and the removal already tried.
  if (cancelled_) cancelled_();
  return {};
}

Result<> HeadlessDownload::write_file() {
  if (destination_.empty()) return std::unexpected(Error("the download has no destination"));
  const auto path = writing_path(destination_);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return std::unexpected(Error("cannot write " + path.string()));
  // The content is filler as long as the progress so far: 5 received bytes give "xxxxx". A
  // negative count is taken as 0, since as an unsigned size it would be enormous.
  const std::string bytes(static_cast<std::size_t>(std::max<std::int64_t>(0, received_)), 'x');
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) return std::unexpected(Error("cannot write " + path.string()));
  wrote_file_ = true;
  return {};
}

// Moves the written file to its final name and leaves the state alone; set_state has to be called
// for that. Without a written file it does nothing.
void HeadlessDownload::complete_file() {
  if (!wrote_file_) return;
  std::error_code ignored;
  std::filesystem::rename(writing_path(destination_), destination_, ignored);
  wrote_file_ = false;
}

void HeadlessDownload::on_state_changed(std::function<void()> handler) { handlers_.push_back(std::move(handler)); }

// Does not call the handlers; only set_state does. Without a total the one known before is kept.
void HeadlessDownload::set_progress(std::int64_t received, std::optional<std::int64_t> total) {
  received_ = received;
  if (total) total_ = total;
}

void HeadlessDownload::set_state(State state, DownloadInterruptReason reason) {
  state_ = state;
  reason_ = reason;
  // Both fields are set before a handler looks. The loop runs over a copy, because a handler may
  // add another one, which would invalidate a walk over handlers_ itself; the new one is first
  // called at the next change.
  auto handlers = handlers_;
  for (auto& h : handlers) h();
}

}  // namespace parvello::host::headless
