/*
 * Runs an application on a headless backend in virtual time and lets the caller play the user, the
 * page and the engine. start builds the application from its entry and keeps a raw pointer to the
 * backend it hands over, and the later calls work through these two. The runtime has no workers,
 * so its tasks run inside settle; invoke, advance, engine and exit therefore settle before they
 * return. Events, log lines and command results arrive through callbacks that share a mutex and
 * buffers with the session, and the take methods hand over what is new since the last call. engine
 * routes an injected event to a window, to a webview or to a dialog or menu.
 */
#include "platform/host/headless/headless_session.h"

#include "platform/clock/clock.h"
#include "platform/host/core.h"
#include "platform/log/log.h"

namespace parvello::host::headless {

namespace {

using json::Value;

const Value* member(const Value& v, std::string_view key) { return v.find(key); }

// A member of another type reads as though it were missing: {"url":5} leads to the caller's
// default or to the missing-member error.
std::optional<std::string> text_of(const Value& v, std::string_view key) {
  const Value* m = member(v, key);
  if (!m || !m->as_string()) return std::nullopt;
  return *m->as_string();
}

Result<std::string> required_text(const Value& v, std::string_view key) {
  auto t = text_of(v, key);
  if (!t) return std::unexpected("missing text member `" + std::string(key) + "`");
  return *t;
}

std::optional<double> number_of(const Value& v, std::string_view key) {
  const Value* m = member(v, key);
  return m ? m->as_f64() : std::nullopt;
}

// The protocol carries the host interface's enums as their numbers.
template <class E>
E enum_of(const Value& v, std::string_view key) {
  // A missing number becomes 0, and the value is not compared with the ones the enum lists.
  return static_cast<E>(static_cast<std::int32_t>(number_of(v, key).value_or(0)));
}

std::optional<std::uint64_t> unsigned_of(const Value& v, std::string_view key) {
  const Value* m = member(v, key);
  return m ? m->as_u64() : std::nullopt;
}

// A member that is not a boolean gives the fallback, not false: with a fallback of true,
// "press":"no" still counts as true.
bool flag_of(const Value& v, std::string_view key, bool fallback) {
  const Value* m = member(v, key);
  if (!m) return fallback;
  return m->as_bool().value_or(fallback);
}

// What kind of navigation to `url` starts: the request's `initiator`
// ("browser": the backend's own load of an address; "page": any other
// navigation), else what the engine tells from the application's own
// requests.
Result<NavigationKind> kind_of(const Value& r, HeadlessEngine& engine, const std::string& url) {
  // Asked before `initiator` is looked at, so that the engine goes through the same step whether
  // or not the request overrides its answer.
  const NavigationKind told = engine.take_kind(url);
  const Value* given = member(r, "initiator");
  if (!given) return told;
  if (given->as_string() && *given->as_string() == "browser") return NavigationKind::AddressLoad;
  if (given->as_string() && *given->as_string() == "page") return NavigationKind::Other;
  return std::unexpected(Error("`initiator` must be \"browser\" or \"page\""));
}

Value bounds_value(const Bounds& b) {
  json::Object o;
  o.set("x", b.x);
  o.set("y", b.y);
  o.set("width", b.width);
  o.set("height", b.height);
  return Value(std::move(o));
}

}  // namespace

// The time is made from the member options_, because the parameter has been moved from by then.
// The mutex and the two buffers are shared pointers because callbacks capture them and so must not
// depend on the life of the session object.
HeadlessSession::HeadlessSession(AppEntry entry, SessionOptions options)
    : entry_(std::move(entry)),
      options_(std::move(options)),
      time_(std::make_shared<runtime::VirtualTime>(options_.start_unix_ms)),
      record_mutex_(std::make_shared<std::mutex>()),
      events_(std::make_shared<json::Array>()),
      log_lines_(std::make_shared<std::vector<std::string>>()) {
  // In place before an application exists, so that one reads virtual time from its first step on.
  clock_scope_ = std::make_unique<clock::ScopedClock>(time_);
  if (options_.capture_log) {
    log_scope_ = std::make_unique<log::ScopedLogSink>(
        [mutex = record_mutex_, lines = log_lines_](std::string_view line) {
          std::lock_guard lock(*mutex);
          lines->emplace_back(line);
        });
  }
}

// The application goes first, while the log sink and the virtual clock that it may use on its way
// out are still installed. The two scopes are then undone in the reverse order of their making.
HeadlessSession::~HeadlessSession() {
  if (app_ && !app_->exited()) (void)exit(0);
  app_.reset();
  log_scope_.reset();
  clock_scope_.reset();
}

// Dereferences the application, so it may be called only once start has built one.
AppHost HeadlessSession::host() const { return app_->handle(); }

bool HeadlessSession::exited() const { return app_ && app_->exited(); }

// The application is stored only after a successful build, so a failure of the entry or of the
// build leaves a further start possible. A failure of the application's own start comes later: it
// is returned, but the application stays and another start is refused.
Result<> HeadlessSession::start(StartOptions start_options) {
  if (app_) return std::unexpected(Error("the application was started already"));
  LaunchContext launch;
  // Takes the place of the program name, with the launch arguments after it as in argv.
  launch.args.push_back("parvello-headless");
  launch.args.insert(launch.args.end(), options_.launch_args.begin(), options_.launch_args.end());
  launch.data_dir = options_.data_dir;
  launch.endpoints = std::move(start_options.endpoints);
  launch.executable = std::move(start_options.executable);
  auto builder = entry_(launch);
  if (!builder) return std::unexpected(builder.error());
  builder->manage<std::shared_ptr<credstore::Backend>>(credentials_);
  auto backend = std::make_unique<HeadlessBackend>();
  // The pointer is taken now because the owning one is moved into build below.
  backend_ = backend.get();
  if (monitors_) backend_->set_monitors(*monitors_);
  HostOptions host_options;
  host_options.runtime.workers = 0;  // tasks run while the session settles
  host_options.runtime.blocking_threads = options_.blocking_threads;
  host_options.runtime.virtual_time = time_;
  host_options.runtime.random_fails = random_fails_;
  builder->launch(launch);
  builder->options(host_options);
  auto app = builder->build(std::move(backend));
  if (!app) return std::unexpected(app.error());
  backend_->set_app_origin(app->handle().app_origin());
  // Attached between build and the application's start, so that events sent during the start are
  // recorded too. The object is put together before the lock is taken, which keeps the lock to the
  // one push.
  app->core()->set_event_observer([mutex = record_mutex_, events = events_](const std::string& event,
                                                                             const std::optional<std::string>& target,
                                                                             const Value& payload) {
    json::Object o;
    o.set("event", event);
    o.set("target", target ? Value(*target) : Value());
    o.set("payload", payload);
    std::lock_guard lock(*mutex);
    events->push_back(Value(std::move(o)));
  });
  app_.emplace(std::move(*app));
  auto started = app_->start();
  // Settles before the outcome is returned, so that work posted by the start has run when the
  // caller goes on.
  settle();
  return started;
}

// Runs the application until two rounds in a row find nothing to do. After a single posted task,
// for instance, the first round runs it, the second and third are idle, and the method returns.
// Blocking work and awake sleepers set the idle count back to 0, so the two idle rounds have to
// come after them. Before start it does nothing.
void HeadlessSession::settle() {
  if (!app_) return;
  auto& rt = app_->handle().runtime();
  // A woken sleeper is waited for until it sleeps again. On a busy machine
  // its thread may not run for a long while, so the bound (5 s) is there
  // only for a thread that ends instead of sleeping again.
  int sleeper_waits = 0;
  for (int idle_rounds = 0; idle_rounds < 2;) {
    // Read what is in flight before running: work handed back before the
    // count drops is then seen by the run below.
    auto blocking = rt.blocking_in_flight();
    auto awake = time_->awake_sleepers();
    // Both are called in every round: the sum, unlike a logical or, does not stop after the first
    // that ran something.
    std::size_t ran = app_->pump() + rt.poll();
    if (ran > 0) {
      idle_rounds = 0;
      sleeper_waits = 0;
      continue;
    }
    if (blocking > 0) {
      // Blocking work asks the main thread for things (a window, a webview)
      // through the backend's wake, which ends this wait at once; its
      // hand-back to the runtime is seen within the millisecond. Each such
      // step then costs no fixed delay, however many a command takes.
      backend_->wait_for_wake(std::chrono::milliseconds(1));
      idle_rounds = 0;
      continue;
    }
    // 250 waits of at most 20 ms each make up the bound of 5 s, and a round that ran something
    // starts the count again. Once the bound is reached, control falls through to the idle count
    // although a sleeper is still reported as awake.
    if (awake > 0 && sleeper_waits < 250) {
      ++sleeper_waits;
      backend_->wait_for_wake(std::chrono::milliseconds(20));
      idle_rounds = 0;
      continue;
    }
    ++idle_rounds;  // once more, for work posted while we looked
  }
}

// Sends a command as a page would and returns its result if settling was enough to get one.
// Otherwise the result is empty and the call stays in calls_ under its id, to be collected through
// answer. A refused call uses up an id as well.
HeadlessSession::Call HeadlessSession::invoke(const std::string& webview, const std::string& command,
                                              const json::Value& args, std::optional<std::string> origin) {
  Call call;
  call.id = next_call_++;
  // Empty until the reply comes. The map and the callback both hold it, so a reply has a place to
  // go even after the map's entry is gone.
  auto slot = std::make_shared<std::optional<CommandResult>>();
  if (!app_ || app_->exited()) {
    call.result = std::unexpected(Error("the application is not running"));
    return call;
  }
  calls_[call.id] = slot;
  backend_->call_from_page(webview, command, json::write(args), std::move(origin),
                           [mutex = record_mutex_, slot](bool ok, std::string text) {
                             std::lock_guard lock(*mutex);
                             // The first reply counts; a later one for the same call is dropped.
                             if (*slot) return;
                             if (!ok) {
                               slot->emplace(std::unexpected(std::move(text)));
                               return;
                             }
                             // A successful reply has to be JSON text. One that does not parse
                             // turns the call into a failure with the parser's message.
                             auto value = json::parse(text);
                             slot->emplace(value ? CommandResult(std::move(*value))
                                                 : CommandResult(std::unexpected(value.error().to_string())));
                           });
  settle();
  call.result = answer(call.id);
  return call;
}

// An empty optional means that the call is still waiting. An id that was never given out, or whose
// result was collected before, gives an error. The lock is there for the slot, which the reply
// callback fills under the same mutex.
std::optional<CommandResult> HeadlessSession::answer(std::uint64_t id) {
  auto it = calls_.find(id);
  if (it == calls_.end()) return CommandResult(std::unexpected("no call " + std::to_string(id)));
  std::lock_guard lock(*record_mutex_);
  if (!*it->second) return std::nullopt;
  // Copied out before the erase, which may free the slot it lives in.
  auto result = **it->second;
  calls_.erase(it);
  return result;
}

json::Value HeadlessSession::take_events() {
  std::lock_guard lock(*record_mutex_);
  json::Array out;
  // The swap empties the shared buffer under the lock, so an event is handed over once and one
  // that comes later waits for the next call.
  out.swap(*events_);
  return Value(std::move(out));
}

// The backend's record is left whole, and calls_seen_ marks how far it has been read. With 7 calls
// recorded and the mark at 5, entries 5 and 6 are returned and the mark ends at 7, so an immediate
// second call returns an empty array. The backend is dereferenced, so the session has to be
// started.
json::Value HeadlessSession::take_calls() {
  json::Array out;
  const auto& calls = backend_->calls();
  for (; calls_seen_ < calls.size(); ++calls_seen_) {
    const RecordedCall& call = calls[calls_seen_];
    json::Object o;
    o.set("target", call.target);
    o.set("op", call.op);
    o.set("detail", call.detail);
    out.push_back(Value(std::move(o)));
  }
  return Value(std::move(out));
}

json::Value HeadlessSession::take_scripts(const std::string& webview) {
  json::Array out;
  const WebviewState* view = backend_->webview(webview);
  if (!view) return Value(std::move(out));
  // A label seen for the first time gets a mark of 0. This is a reference, so the loop moves the
  // stored mark itself and the next call goes on from there.
  std::size_t& seen = scripts_seen_[webview];
  for (; seen < view->scripts.size(); ++seen) {
    json::Object o;
    o.set("script", view->scripts[seen].script);
    o.set("wantsResult", view->scripts[seen].wants_result);
    out.push_back(Value(std::move(o)));
  }
  return Value(std::move(out));
}

std::vector<std::string> HeadlessSession::take_log() {
  std::lock_guard lock(*record_mutex_);
  std::vector<std::string> out;
  out.swap(*log_lines_);
  return out;
}

// Due timers fire one at a time with a settle after each, so that a timer set by the woken work
// still gets its turn if it falls within the limit. With one wait due after 500 ms and `by` at
// 1000, the loop fires it, settles and finds nothing more, and move_to covers the rest.
void HeadlessSession::advance(std::chrono::milliseconds by) {
  auto limit = time_->monotonic() + by;
  // Lets earlier work reach its waits first, so that their timers are known before the loop looks
  // for due ones.
  settle();
  while (time_->fire_next_due(limit)) settle();
  time_->move_to(limit);
  settle();
}

// Before the start and after the exit the answer is {"windows":[]}, and the backend is not read.
json::Value HeadlessSession::state() const {
  json::Array windows;
  if (backend_ && app_ && !app_->exited()) {
    for (const auto& label : backend_->window_order()) {
      const WindowState* w = backend_->window(label);
      json::Object wo;
      wo.set("label", w->label);
      wo.set("title", w->title);
      wo.set("visible", w->visible);
      wo.set("focused", w->focused);
      wo.set("minimized", w->minimized);
      wo.set("maximized", w->maximized);
      wo.set("fullscreen", w->fullscreen);
      wo.set("width", w->size.width);
      wo.set("height", w->size.height);
      wo.set("scaleFactor", w->scale_factor);
      json::Array views;
      for (const auto& view_label : w->webviews) {
        const WebviewState* v = backend_->webview(view_label);
        // A window may list a label for which the backend has no webview; it is left out.
        if (!v) continue;
        json::Object vo;
        vo.set("label", v->label);
        vo.set("kind", v->kind == WebviewKind::Chrome ? "chrome" : "content");
        vo.set("url", v->url);
        vo.set("visible", v->visible);
        vo.set("focused", v->focused);
        vo.set("bounds", bounds_value(v->bounds));
        vo.set("zoom", v->zoom);
        // Present for content webviews only, and null where the backend has no value for it.
        if (v->kind == WebviewKind::Content) {
          vo.set("privateSession", v->private_session ? Value(*v->private_session) : Value());
        }
        bool muted = false;
        // The cast is needed because this method is const and content_engine is called on a
        // mutable backend; nothing but muted() is read through it. A webview without an engine is
        // reported as not muted.
        if (auto* engine = const_cast<HeadlessBackend*>(backend_)->content_engine(view_label)) {
          muted = engine->muted();
        }
        vo.set("muted", muted);
        if (v->clip) {
          json::Object clip;
          clip.set("bounds", bounds_value(*v->clip));
          clip.set("radius", v->clip_radius);
          vo.set("clip", Value(std::move(clip)));
        } else {
          vo.set("clip", Value());
        }
        json::Array scripts;
        for (const auto& run : v->scripts) {
          // Lists only scripts whose result is still wanted. The id given here is the one
          // `script-result` has to name.
          if (!run.wants_result || run.answered) continue;
          json::Object so;
          so.set("id", run.id);
          so.set("script", run.script);
          scripts.push_back(Value(std::move(so)));
        }
        vo.set("waitingScripts", Value(std::move(scripts)));
        views.push_back(Value(std::move(vo)));
      }
      wo.set("webviews", Value(std::move(views)));
      windows.push_back(Value(std::move(wo)));
    }
  }
  json::Object out;
  out.set("windows", Value(std::move(windows)));
  return Value(std::move(out));
}

// Exiting twice succeeds, and the second exit code is ignored. The application object is kept
// after the exit, so recorded events and log lines can still be taken and a new start stays
// refused.
Result<> HeadlessSession::exit(int exit_code) {
  if (!app_) return std::unexpected(Error("the application was not started"));
  if (app_->exited()) return {};
  app_->handle().exit(exit_code);
  // The request to exit is worked off here, so only afterwards can it be told whether the
  // application has ended.
  settle();
  if (!app_->exited()) return std::unexpected(Error("the application did not exit"));
  return {};
}

// A `window` member is looked at before `webview`, and both before the event's name: a
// `dialog-answer` that also names a window goes to window_engine and fails there as unknown. A
// result from one of the branches is returned after a settle, even if it is an error, so the
// application has reacted by the time the caller sees it.
Result<json::Value> HeadlessSession::engine(const json::Value& request) {
  if (!app_ || app_->exited()) return std::unexpected(Error("the application is not running"));
  auto event = required_text(request, "event");
  if (!event) return std::unexpected(event.error());
  Result<Value> result = std::unexpected(Error());
  if (auto window = text_of(request, "window")) {
    result = window_engine(*window, *event, request);
  } else if (auto webview = text_of(request, "webview")) {
    result = webview_engine(*webview, *event, request);
  } else if (*event == "dialog-answer") {
    // Stays empty when `paths` is missing or not an array, which is not the same as an empty
    // array: that gives a list without entries. Entries that are not texts are skipped.
    std::optional<std::vector<std::filesystem::path>> answer;
    if (const Value* paths = member(request, "paths"); paths && paths->as_array()) {
      answer.emplace();
      for (const auto& p : *paths->as_array()) {
        if (p.as_string()) answer->push_back(*p.as_string());
      }
    }
    const bool drop = flag_of(request, "drop", false);
    // An open dialog is answered at once. With none open the answer is queued, so a script can
    // supply it before the command that opens the dialog.
    if (backend_->dialogs_waiting() > 0) {
      auto r = backend_->answer_dialog(std::move(answer), drop);
      result = r ? Result<Value>(Value(true)) : Result<Value>(std::unexpected(r.error()));
    } else {
      backend_->queue_dialog_answer(std::move(answer), drop);
      result = Value(true);
    }
  } else if (*event == "menu-choose") {
    auto id = required_text(request, "id");
    if (!id) return std::unexpected(id.error());
    auto r = backend_->choose_menu_item(*id);
    result = r ? Result<Value>(Value(true)) : Result<Value>(std::unexpected(r.error()));
  } else {
    return std::unexpected("unknown engine event `" + *event + "`");
  }
  settle();
  return result;
}

// Four of the events only fill `e`, which is raised once at the end. `user-close` goes through the
// backend's own closing path and returns early.
Result<json::Value> HeadlessSession::window_engine(const std::string& label, const std::string& event,
                                                   const json::Value& r) {
  WindowEvent e;
  if (event == "resized") {
    e.kind = WindowEvent::Kind::Resized;
    // A missing side becomes 0: a `resized` with only a width of 800 raises 800 x 0.
    e.size = PhysicalSize{static_cast<std::uint32_t>(unsigned_of(r, "width").value_or(0)),
                          static_cast<std::uint32_t>(unsigned_of(r, "height").value_or(0))};
  } else if (event == "scale-changed") {
    e.kind = WindowEvent::Kind::ScaleFactorChanged;
    e.scale_factor = number_of(r, "scale").value_or(1.0);
  } else if (event == "close-requested") {
    e.kind = WindowEvent::Kind::CloseRequested;
  } else if (event == "destroyed") {
    e.kind = WindowEvent::Kind::Destroyed;
  } else if (event == "user-close") {
    auto closed = backend_->close_by_user(label);
    if (!closed) return std::unexpected(closed.error());
    return Value(true);
  } else {
    return std::unexpected("unknown window event `" + event + "`");
  }
  auto raised = backend_->raise_window_event(label, e);
  if (!raised) return std::unexpected(raised.error());
  return Value(true);
}

// Script results come first because they go to the backend by label. The events after them need a
// content engine, and a label without one is refused. Where the application decides something, its
// decision is returned; where there is nothing to report, the answer is true.
Result<json::Value> HeadlessSession::webview_engine(const std::string& label, const std::string& event,
                                                    const json::Value& r) {
  if (event == "script-result" || event == "queue-script-result") {
    Result<std::string> result = std::unexpected(Error());
    // `error` takes precedence over `result`. With neither, the script is answered with null.
    if (auto error = text_of(r, "error")) {
      result = std::unexpected(*error);
    } else {
      const Value* value = member(r, "result");
      result = json::write(value ? *value : Value());
    }
    // A queued result is tied to the webview alone, so it returns before `id` is asked for.
    if (event == "queue-script-result") {
      backend_->queue_script_result(label, std::move(result));
      return Value(true);
    }
    auto id = unsigned_of(r, "id");
    if (!id) return std::unexpected(Error("missing number member `id`"));
    auto answered = backend_->answer_script(label, *id, std::move(result));
    if (!answered) return std::unexpected(answered.error());
    return Value(true);
  }
  HeadlessEngine* engine = backend_->content_engine(label);
  if (!engine) return std::unexpected("no content webview `" + label + "`");
  if (event == "find-result") {
    Result<FindTextResult> answer = std::unexpected(Error());
    if (auto error = text_of(r, "error")) {
      answer = std::unexpected(*error);
    } else {
      answer = FindTextResult{static_cast<std::int32_t>(unsigned_of(r, "matches").value_or(0)),
                              static_cast<std::int32_t>(unsigned_of(r, "active").value_or(0))};
    }
    engine->answer_find(std::move(answer));
    return Value(true);
  }
  if (event == "leave-question") {
    // Each request sets both switches again: leaving out `hangs` turns it off, and leaving out
    // `asks` turns that one on.
    engine->set_probe_hangs(flag_of(r, "hangs", false));
    engine->set_leave_question(flag_of(r, "asks", true));
    return Value(true);
  }
  if (event == "page-box") {
    engine->set_shows_box(flag_of(r, "shown", true));
    return Value(true);
  }
  if (event == "user-edit") {
    engine->note_user_edit();
    return Value(true);
  }
  if (event == "leave-answer") {
    const Value* leave = member(r, "leave");
    // There is no default here; an answer without a boolean `leave` is refused and the question
    // stays as it was.
    if (!leave || !leave->as_bool()) return std::unexpected(Error("missing boolean member `leave`"));
    engine->answer_leave(*leave->as_bool());
    return Value(true);
  }
  if (event == "navigation-starting") {
    auto url = required_text(r, "url");
    if (!url) return std::unexpected(url.error());
    auto kind = kind_of(r, *engine, *url);
    if (!kind) return std::unexpected(kind.error());
    // Without `userInitiated` a navigation is taken as the user's own, as
    // every injected one was before the member existed: a press of the
    // user's in the page comes just before it, unless `press` says not.
    const GestureClaim claim{flag_of(r, "userInitiated", true), !flag_of(r, "frame", false),
                             flag_of(r, "redirect", false)};
    // `press` follows `userInitiated` when it is not given: with "userInitiated":false no press is
    // raised unless "press":true asks for one. It has to come before the navigation, which is
    // judged against the presses so far.
    if (flag_of(r, "press", claim.engine_vouches)) engine->raise_press(clock::monotonic_now());
    // The application's hook may close the webview during this call, so the code below goes by
    // label and does not touch `engine` again.
    auto decision = engine->raise_navigation_starting(*url, *kind, claim, clock::monotonic_now());
    if (decision == NavigationDecision::Proceed) {
      backend_->navigation_went_ahead(label, *url);
    } else if (HeadlessEngine* still = backend_->content_engine(label); claim.redirect && still) {
      // A redirect that goes no further ends the navigation it redirects
      // (unless the hook closed the webview meanwhile).
      still->raise_navigation_abandoned();
    }
    json::Object o;
    o.set("decision", decision == NavigationDecision::Proceed ? "proceed" : "cancel");
    return Value(std::move(o));
  }
  if (event == "navigation-completed") {
    NavigationCompleted c;
    // The fallback is evaluated even when `url` is given, so the webview has to exist here; this
    // relies on the engine lookup above having found the label.
    c.url = text_of(r, "url").value_or(backend_->webview(label)->url);
    c.success = flag_of(r, "success", true);
    // The protocol's numbers are the host interface's own; an unlisted one
    // passes through for the browser to report as unclassified.
    c.web_error_status = enum_of<WebErrorStatus>(r, "webErrorStatus");
    c.navigation_id = unsigned_of(r, "navigationId").value_or(0);
    engine->raise_navigation_completed(c);
    return Value(true);
  }
  if (event == "new-window") {
    auto url = required_text(r, "url");
    if (!url) return std::unexpected(url.error());
    NewWindowRequest request;
    request.url = *url;
    // A size needs both sides; a width or a height alone is ignored.
    if (auto w = number_of(r, "width"), h = number_of(r, "height"); w && h) request.size = LogicalSize{*w, *h};
    request.placement = flag_of(r, "background", false) ? NewPagePlacement::Behind : NewPagePlacement::Front;
    const GestureClaim claim{flag_of(r, "userInitiated", true), false, false};
    if (flag_of(r, "press", claim.engine_vouches)) engine->raise_press(clock::monotonic_now());
    auto decision = engine->raise_new_window(std::move(request), claim, clock::monotonic_now());
    json::Object o;
    o.set("decision", decision == NewWindowDecision::Deny ? "deny" : "allow");
    return Value(std::move(o));
  }
  if (event == "page-load") {
    auto phase = required_text(r, "phase");
    // A missing phase is tested first, so the comparisons never dereference an empty result, and
    // it shares the error of an unknown word.
    if (!phase || (*phase != "started" && *phase != "finished")) {
      return std::unexpected(Error("`phase` must be \"started\" or \"finished\""));
    }
    PageLoad load;
    load.url = text_of(r, "url").value_or(backend_->webview(label)->url);
    if (*phase == "started") {
      // Only a started load asks for its kind. A finished one leaves whatever the engine has noted
      // about the address alone.
      auto kind = kind_of(r, *engine, load.url);
      if (!kind) return std::unexpected(kind.error());
      load.kind = *kind;
    } else {
      load.phase = PageLoadPhase::Finished;
      // Without `end` the load counts as loaded, and load.end keeps the value it was made with.
      const std::string end = text_of(r, "end").value_or("loaded");
      if (end == "stopped") load.end = LoadEnd::Stopped;
      else if (end == "failed") load.end = LoadEnd::Failed;
      else if (end != "loaded") return std::unexpected(Error("`end` must be \"loaded\", \"stopped\" or \"failed\""));
    }
    engine->raise_page_load(load);
    return Value(true);
  }
  if (event == "committed") {
    DocumentCommitted commit;
    commit.url = text_of(r, "url").value_or(backend_->webview(label)->url);
    commit.same_document = flag_of(r, "sameDocument", false);
    // The backend's address and the engine's document are brought up to date before the hook is
    // raised, so that a hook which asks for the current page finds the new one.
    backend_->set_content_url(label, commit.url);
    engine->document_shown(commit.url);
    engine->raise_committed(commit);
    return Value(true);
  }
  if (event == "title-changed") {
    auto title = required_text(r, "title");
    if (!title) return std::unexpected(title.error());
    engine->raise_title_changed(*title, text_of(r, "source").value_or(backend_->webview(label)->url));
    return Value(true);
  }
  if (event == "favicon-changed") {
    engine->raise_favicon_changed({text_of(r, "url").value_or(""), text_of(r, "image")});
    return Value(true);
  }
  if (event == "audio-changed") {
    // A missing `muted` keeps the present setting, while a missing `playing` means that nothing
    // plays.
    engine->set_audio(flag_of(r, "playing", false), flag_of(r, "muted", engine->muted()));
    return Value(true);
  }
  if (event == "download-requested" || event == "download-finished") {
    auto url = required_text(r, "url");
    if (!url) return std::unexpected(url.error());
    DownloadEvent d;
    d.kind = event == "download-requested" ? DownloadEvent::Kind::Requested : DownloadEvent::Kind::Finished;
    d.url = *url;
    // The two events name the file differently: `destination` when a download is requested, `path`
    // when it has finished.
    if (auto dest = text_of(r, event == "download-requested" ? "destination" : "path")) d.destination = *dest;
    d.success = flag_of(r, "success", false);
    json::Object o;
    if (d.kind == DownloadEvent::Kind::Requested) {
      // Without `press` a download is taken as the user's own, as every
      // injected one was before the member existed: a press asked for it.
      if (flag_of(r, "press", true)) engine->raise_press(clock::monotonic_now());
      // The answer to the page's navigation: it never commits, and the
      // browser may refuse such a download before it is requested.
      if (flag_of(r, "navigation", false) &&
          engine->raise_navigation_downloaded(NavigationDownloaded{*url, engine->document()}) ==
              NavigationDecision::Cancel) {
        // A refusal at this point returns before request_download, so no download comes into
        // being. The answer keeps its usual members, with null for the id and the destination.
        o.set("id", Value());
        o.set("proceed", false);
        o.set("destination", Value());
        return Value(std::move(o));
      }
      // Handed to request_download and read only after it, when the application's answer is known.
      bool proceed = true;
      o.set("id", engine->request_download(d, proceed, unsigned_of(r, "id")));
      o.set("proceed", proceed);
    } else {
      // Without an `id` no download is looked up, and the event is raised with an empty key.
      d.key = unsigned_of(r, "id");
      d.reason = enum_of<DownloadInterruptReason>(r, "reason");
      // As the desktop engine does, a completed download's file is in place
      // before Finished is raised.
      if (auto op = d.key ? engine->download(*d.key) : nullptr; op && d.success) op->complete_file();
      o.set("proceed", engine->raise_download(d));
    }
    o.set("destination", d.destination ? Value(d.destination->string()) : Value());
    return Value(std::move(o));
  }
  if (event == "download-starting") {
    auto url = required_text(r, "url");
    if (!url) return std::unexpected(url.error());
    std::optional<std::int64_t> total;
    if (auto t = unsigned_of(r, "total")) total = static_cast<std::int64_t>(*t);
    auto op = engine->start_download(*url, total, unsigned_of(r, "id"));
    json::Object o;
    // The client names the download by this id in `download-progress` and `download-state`.
    o.set("id", op->id());
    return Value(std::move(o));
  }
  if (event == "download-progress" || event == "download-state") {
    auto id = unsigned_of(r, "id");
    auto op = id ? engine->download(*id) : nullptr;
    // A missing `id` and an unknown one share this error.
    if (!op) return std::unexpected(Error("no download with that `id`"));
    if (event == "download-progress") {
      std::optional<std::int64_t> total;
      if (auto t = unsigned_of(r, "total")) total = static_cast<std::int64_t>(*t);
      // A missing `received` becomes 0, while a missing `total` stays empty. The progress is set
      // before write_file, which is given no size of its own.
      op->set_progress(static_cast<std::int64_t>(unsigned_of(r, "received").value_or(0)), total);
      if (flag_of(r, "writeFile", false)) {
        if (auto written = op->write_file(); !written) return std::unexpected(written.error());
      }
      return Value(true);
    }
    auto state = required_text(r, "state");
    if (!state) return std::unexpected(state.error());
    DownloadOperation::State s;
    if (*state == "in-progress") {
      s = DownloadOperation::State::InProgress;
    } else if (*state == "interrupted") {
      s = DownloadOperation::State::Interrupted;
    } else if (*state == "completed") {
      s = DownloadOperation::State::Completed;
    } else {
      return std::unexpected(Error("`state` must be \"in-progress\", \"interrupted\" or \"completed\""));
    }
    // The reason is passed on for all three states, as 0 when the request gives none.
    op->set_state(s, enum_of<DownloadInterruptReason>(r, "reason"));
    return Value(true);
  }
  if (event == "web-resource") {
    auto uri = required_text(r, "uri");
    if (!uri) return std::unexpected(uri.error());
    WebResourceRequest w;
    w.uri = *uri;
    w.method = text_of(r, "method").value_or("GET");
    w.resource_context = enum_of<ResourceContext>(r, "context");
    w.source_kinds = static_cast<std::uint32_t>(unsigned_of(r, "sourceKinds").value_or(0));
    auto response = engine->raise_web_resource_requested(w);
    json::Object o;
    // A null `response` tells the client that the application supplied none, as opposed to one
    // with an empty body.
    if (response) {
      json::Object ro;
      ro.set("status", response->status);
      ro.set("reason", response->reason);
      json::Object headers;
      for (const auto& [k, v] : response->headers) headers.set(k, v);
      ro.set("headers", Value(std::move(headers)));
      ro.set("body", response->body);
      o.set("response", Value(std::move(ro)));
    } else {
      o.set("response", Value());
    }
    return Value(std::move(o));
  }
  if (event == "permission-requested") {
    auto uri = required_text(r, "uri");
    if (!uri) return std::unexpected(uri.error());
    // `userInitiated` is false by default here, unlike for navigations and new windows.
    auto id = engine->request_permission(enum_of<PermissionKind>(r, "kind"), *uri,
                                         flag_of(r, "userInitiated", false));
    json::Object o;
    o.set("id", id);
    // This is the outcome at this moment, before the session has settled. A decision made later is
    // read with `permission-outcome` and the same id.
    o.set("outcome", *engine->permission_outcome(id));
    return Value(std::move(o));
  }
  if (event == "permission-outcome") {
    auto id = unsigned_of(r, "id");
    auto outcome = id ? engine->permission_outcome(*id) : std::nullopt;
    if (!outcome) return std::unexpected(Error("no permission request with that `id`"));
    return Value(*outcome);
  }
  if (event == "web-message") {
    WebMessage m;
    const Value* message = member(r, "message");
    // The message is passed on as JSON text, so a text arrives with its quotes and a missing
    // message as null.
    m.json = json::write(message ? *message : Value());
    m.source_url = text_of(r, "source").value_or(backend_->webview(label)->url);
    engine->raise_web_message(m);
    return Value(true);
  }
  if (event == "context-menu") {
    ContextMenuRequest c;
    c.position = LogicalPosition{number_of(r, "x").value_or(0), number_of(r, "y").value_or(0)};
    c.page_url = text_of(r, "pageUrl").value_or(backend_->webview(label)->url);
    c.link_url = text_of(r, "linkUrl").value_or("");
    c.source_url = text_of(r, "sourceUrl").value_or("");
    c.selection = text_of(r, "selection").value_or("");
    c.editable = flag_of(r, "editable", false);
    engine->raise_context_menu_requested(c);
    json::Object o;
    // Read after the event is raised, because the handler reports through the request object
    // itself.
    o.set("handled", c.handled);
    return Value(std::move(o));
  }
  if (event == "press") {
    engine->raise_press(clock::monotonic_now());
    return Value(true);
  }
  if (event == "zoom-requested") {
    auto direction = required_text(r, "direction");
    // A missing direction and an unknown one are refused alike, so the step below has to tell only
    // two words apart.
    if (!direction || (*direction != "in" && *direction != "out")) {
      return std::unexpected(Error("`direction` must be \"in\" or \"out\""));
    }
    engine->raise_zoom_requested(*direction == "in" ? ZoomStep::In : ZoomStep::Out);
    return Value(true);
  }
  return std::unexpected("unknown engine event `" + event + "`");
}

}  // namespace parvello::host::headless
