// The core behind every handle: the main-thread queue, events, window and
// webview requests, the framework commands, start and orderly exit.
#include "platform/host/app_host.h"

#include "platform/host/core.h"
#include "platform/host/host_detail.h"

namespace parvello::host {

using namespace detail;

// runtime_ reads options_, not the moved-from parameter, so options_ must be declared before it in
// the class. shared_from_this is not usable until construction has finished, which also holds for
// whatever attach calls.
HostCore::HostCore(std::unique_ptr<Backend> backend, HostOptions options, LaunchContext launch,
                   AccessList access_list)
    : backend_(std::move(backend)),
      options_(std::move(options)),
      launch_(std::move(launch)),
      access_list_(std::move(access_list)),
      runtime_(std::make_unique<runtime::Runtime>(options_.runtime)) {
  backend_->attach(*this);
}

HostCore::~HostCore() {
  // Closed before the shutdown, so that tasks ending there cannot queue work that no loop will
  // run.
  main_closed_.store(true);
  runtime_->shutdown();
}

bool HostCore::on_main() const { return main_thread_.load() == std::this_thread::get_id(); }

// Main-thread code itself runs requests inline; a task step that happens to
// run on the main thread (the headless backend) queues them, as it would
// on a worker.
bool HostCore::main_inline() const { return on_main() && !runtime::Runtime::in_task(); }

// True means the job has run or is queued, not that it will finish: begin_exit discards what is
// still queued. False means it was neither run nor queued.
bool HostCore::post(std::function<void()> job) {
  if (main_closed_.load()) return false;
  // An inline job overtakes jobs already in the queue; code that needs to run after them must use
  // defer.
  if (main_inline()) {
    job();
    return true;
  }
  {
    std::lock_guard lock(main_mutex_);
    // Checked again under the lock with which begin_exit closes the queue. Without it, a job could
    // be added just after the queue was emptied for the last time.
    if (main_closed_.load()) return false;
    main_queue_.push_back(std::move(job));
  }
  // Called after unlocking, so a loop that wakes at once does not find main_mutex_ held.
  backend_->wake();
  return true;
}

// Unlike post, this queues even on the main thread, so the job runs after the current call has
// returned to the loop. Once the queue is closed the job is dropped silently.
void HostCore::defer(std::function<void()> job) {
  {
    std::lock_guard lock(main_mutex_);
    if (main_closed_.load()) return;
    main_queue_.push_back(std::move(job));
  }
  backend_->wake();
}

// Runs until the queue is found empty, including jobs added by the jobs it runs. With two queued
// jobs, the first of which queues another, it runs batches of two and one and returns 3.
std::size_t HostCore::pump() {
  std::size_t ran = 0;
  while (true) {
    std::deque<std::function<void()>> batch;
    {
      std::lock_guard lock(main_mutex_);
      // Taking the whole queue lets the jobs run without main_mutex_, so they can post and defer
      // themselves.
      batch.swap(main_queue_);
    }
    if (batch.empty()) return ran;
    for (auto& job : batch) {
      // Tested before each job because the previous one may have been the exit itself.
      if (main_closed_.load()) return ran;  // queued work dies with the loop
      job();
      ++ran;
    }
  }
}

void HostCore::set_event_observer(EventObserver observer) {
  std::lock_guard lock(observer_mutex_);
  observer_ = std::move(observer);
}

// Reaches three audiences in order: the observer, then the host's own listeners on the calling
// thread, then the pages through the main thread. The listeners are skipped for a targeted event.
void HostCore::emit(const std::optional<std::string>& target, const std::string& event,
                    const json::Value& payload) {
  if (phase_.load() == Phase::Exited) return;
  {
    std::lock_guard lock(observer_mutex_);
    if (observer_) observer_(event, target, payload);
  }
  if (!target) {
    // The handlers are copied so that they run without the lock and may add or remove listeners.
    // One removed in the meantime can still get this event.
    std::vector<std::function<void(const json::Value&)>> handlers;
    {
      std::lock_guard lock(listeners_mutex_);
      for (auto& [id, listener] : listeners_) {
        if (listener.first == event) handlers.push_back(listener.second);
      }
    }
    for (auto& handler : handlers) handler(payload);
  }
  // Written to text now, because the payload is only a reference and may be gone when the job
  // runs.
  std::string text = json::write(payload);
  post([self = shared_from_this(), target, event, text = std::move(text)] {
    // Receivers are chosen when the job runs, so pages that started listening or closed since the
    // emit are counted as they are then. They are collected first so that delivery happens without
    // the registry lock.
    std::vector<std::string> receivers;
    {
      std::lock_guard lock(self->registry_mutex_);
      for (const auto& label : self->webview_order_) {
        // at() throws for a missing key, so every label in webview_order_ needs its record in
        // webviews_; change both under the same lock.
        const auto& record = self->webviews_.at(label);
        // Content webviews never receive events: payloads carry secrets.
        if (record.kind != WebviewKind::Chrome) continue;
        // A target may name a webview or a window. `tab-1` as target reaches no page, since
        // content webviews were skipped above.
        if (target && *target != label && *target != record.window) continue;
        // A flag, so that a page with two listeners for the event gets it delivered once.
        bool listening = false;
        for (const auto& [id, listener] : self->page_listeners_) {
          if (listener.webview == label && listener.event == event) listening = true;
        }
        if (listening) receivers.push_back(label);
      }
    }
    for (const auto& label : receivers) self->backend_->deliver_event(label, event, text);
  });
}

// On the main thread the backend's own result comes back. From elsewhere success only means that
// the request was queued, and the backend's result is discarded.
Result<> HostCore::window_request(const std::string& label, WindowRequest request) {
  if (phase_.load() >= Phase::Exited || main_closed_.load()) return std::unexpected(kExiting);
  {
    // The lock covers the lookup only: closing a window can lead to window_event, which takes the
    // same lock.
    std::lock_guard lock(registry_mutex_);
    if (!windows_.contains(label)) return std::unexpected(no_window(label));
  }
  if (main_inline()) return backend_->window_request(label, request);
  bool posted = post([self = shared_from_this(), label, request] {
    (void)self->backend_->window_request(label, request);
  });
  if (!posted) return std::unexpected(kExiting);
  return {};
}

// Works like window_request, but also keeps the registry in step with navigation and closing.
Result<> HostCore::webview_request(const std::string& label, WebviewRequest request) {
  if (main_closed_.load()) return std::unexpected(kExiting);
  {
    std::lock_guard lock(registry_mutex_);
    if (!webviews_.contains(label)) return std::unexpected(no_webview(label));
  }
  auto run = [self = shared_from_this(), label, request]() -> Result<> {
    auto result = self->backend_->webview_request(label, request);
    // Records change only after the backend has succeeded, so a webview whose close failed stays
    // listed. Navigate stores the requested address until webview_url_changed reports another.
    if (result) {
      std::lock_guard lock(self->registry_mutex_);
      if (request.kind == WebviewRequest::Kind::Navigate) {
        if (auto it = self->webviews_.find(label); it != self->webviews_.end()) it->second.url = request.url;
      } else if (request.kind == WebviewRequest::Kind::Close) {
        self->webviews_.erase(label);
        std::erase(self->webview_order_, label);
        std::erase_if(self->page_listeners_, [&](const auto& l) { return l.second.webview == label; });
      }
    }
    return result;
  };
  if (main_inline()) return run();
  if (!post([run] { (void)run(); })) return std::unexpected(kExiting);
  return {};
}

// Registers the window only after the backend has made it, so a failure leaves no record behind.
// Must run on the main thread, since the lock is released between the label check and the
// registration.
Result<HostWindow> HostCore::create_window_on_main(const WindowConfig& config) {
  {
    std::lock_guard lock(registry_mutex_);
    // Windows and webviews share one set of labels, because an event target is compared with both.
    if (windows_.contains(config.label) || webviews_.contains(config.label)) {
      return std::unexpected("a window labelled `" + config.label + "` already exists");
    }
  }
  if (auto created = backend_->create_window(config, chrome_scripts_); !created) {
    return std::unexpected(created.error());
  }
  {
    std::lock_guard lock(registry_mutex_);
    windows_[config.label] = WindowRecord{config, {}};
    window_order_.push_back(config.label);
    // The window's own page gets the label of the window.
    webviews_[config.label] = WebviewRecord{config.label, WebviewKind::Chrome, config.url};
    webview_order_.push_back(config.label);
  }
  HostWindow window(shared_from_this(), config.label);
  AppHost host(shared_from_this());
  // Runs after registration and without the lock, so a plugin can already use the handle, for
  // example to add a window event handler.
  for (auto& plugin : plugins_) {
    if (plugin.on_window_created) plugin.on_window_created(host, window);
  }
  return window;
}

Result<HostWebview> HostCore::create_content_on_main(const std::string& window_label,
                                                     ContentWebviewConfig config) {
  {
    std::lock_guard lock(registry_mutex_);
    if (!windows_.contains(window_label)) return std::unexpected(no_window(window_label));
    if (webviews_.contains(config.label) || windows_.contains(config.label)) {
      return std::unexpected("a webview labelled `" + config.label + "` already exists");
    }
  }
  auto engine = backend_->create_content_webview(window_label, config);
  if (!engine) return std::unexpected(engine.error());
  if (config.kept_address) (*engine)->expect_kept_load();
  // The function stored with the hooks holds the core weakly, so a webview's hooks do not keep the
  // application alive.
  std::weak_ptr<HostCore> weak = weak_from_this();
  std::string label = config.label;
  (*engine)->set_hooks(std::move(config.hooks), [weak, label] {
    return HostWebview(weak.lock(), label);
  });
  {
    std::lock_guard lock(registry_mutex_);
    webviews_[label] = WebviewRecord{window_label, WebviewKind::Content, config.url};
    webview_order_.push_back(label);
  }
  return HostWebview(shared_from_this(), label);
}

Result<> HostCore::move_content_on_main(const std::string& label, const std::string& window_label) {
  {
    std::lock_guard lock(registry_mutex_);
    if (!windows_.contains(window_label)) return std::unexpected(no_window(window_label));
    auto it = webviews_.find(label);
    if (it == webviews_.end()) return std::unexpected(no_webview(label));
    if (it->second.kind != WebviewKind::Content) return std::unexpected("webview `" + label + "` is no content webview");
    // Moving to the window it is already in changes nothing, not even its place in the order.
    if (it->second.window == window_label) return {};
  }
  if (auto moved = backend_->move_content_webview(label, window_label); !moved) return moved;
  std::lock_guard lock(registry_mutex_);
  // Looked up again because the lock was released during the backend call.
  if (auto it = webviews_.find(label); it != webviews_.end()) it->second.window = window_label;
  // The webview's place in the order is its window's latest.
  std::erase(webview_order_, label);
  // With the order main, window-2, tab-1, tab-2, moving tab-1 to window-2 gives main, window-2,
  // tab-2, tab-1.
  webview_order_.push_back(label);
  return {};
}

// Handlers are copied and called without the lock, before the records go, so on Destroyed they can
// still look up the window and its webviews.
void HostCore::window_event(const std::string& window_label, const WindowEvent& event) {
  std::vector<std::function<void(const WindowEvent&)>> handlers;
  {
    std::lock_guard lock(registry_mutex_);
    auto it = windows_.find(window_label);
    if (it == windows_.end()) return;
    handlers = it->second.handlers;
  }
  for (auto& handler : handlers) handler(event);
  if (event.kind != WindowEvent::Kind::Destroyed) return;
  bool last = false;
  {
    std::lock_guard lock(registry_mutex_);
    windows_.erase(window_label);
    std::erase(window_order_, window_label);
    // Labels are gathered first because erasing from the map inside the loop would invalidate its
    // iterator.
    std::vector<std::string> gone;
    for (const auto& [label, record] : webviews_) {
      if (record.window == window_label) gone.push_back(label);
    }
    for (const auto& label : gone) {
      webviews_.erase(label);
      std::erase(webview_order_, label);
    }
    std::erase_if(page_listeners_, [&](const auto& l) { return !webviews_.contains(l.second.webview); });
    last = windows_.empty();
  }
  // The run ends from the loop itself, never inside the call that closed
  // the window (which may be a task the exit is about to destroy).
  if (last && phase_.load() == Phase::Running) defer([self = shared_from_this()] { self->begin_exit(0); });
}

void HostCore::user_closes_window(const std::string& window_label) { close_window_asking(window_label); }

// With a handler set, the core does nothing more: the handler has to close the window itself, and
// HostWindow::close does so without asking again. Without a handler the window closes directly.
void HostCore::close_window_asking(const std::string& window_label) {
  {
    std::lock_guard lock(registry_mutex_);
    if (!windows_.contains(window_label) || phase_.load() != Phase::Running) return;
  }
  if (!window_close_handler_) {
    (void)window_request(window_label, wreq(WindowRequest::Kind::Close));
    return;
  }
  AppHost host(shared_from_this());
  window_close_handler_(host, window_label);
}

void HostCore::webview_url_changed(const std::string& webview_label, const std::string& url) {
  std::lock_guard lock(registry_mutex_);
  // A report for a webview that is no longer registered is ignored.
  if (auto it = webviews_.find(webview_label); it != webviews_.end()) it->second.url = url;
}

void HostCore::menu_event(const std::string& item_id) {
  if (menu_handler_) {
    AppHost host(shared_from_this());
    menu_handler_(host, item_id);
  }
}

// Checks access, parses the arguments, runs the handler, then settles what was left open. The page
// gets `true` with JSON text or `false` with an error text.
void HostCore::page_call(const std::string& webview_label, const std::string& origin, const std::string& command,
                         std::string args_json, std::function<void(bool, std::string)> respond) {
  auto state = std::make_shared<detail::CallState>();
  state->command = command;
  std::weak_ptr<HostCore> weak = weak_from_this();
  state->deliver = [weak, respond = std::move(respond)](CommandResult result) mutable {
    auto send = [respond, result = std::move(result)]() mutable {
      if (result) {
        respond(true, json::write(*result));
      } else {
        respond(false, std::move(result.error()));
      }
    };
    auto self = weak.lock();
    // Answers go out on the main thread; once the loop has ended, on the
    // answering thread, so that no call is left without its answer.
    if (!self || !self->post(send)) send();
  };

  std::string window_label;
  // The starting values refuse the call: an unknown webview stays unknown and counts as content.
  WebviewKind kind = WebviewKind::Content;
  bool known = false;
  {
    std::lock_guard lock(registry_mutex_);
    if (auto it = webviews_.find(webview_label); it != webviews_.end()) {
      known = true;
      window_label = it->second.window;
      kind = it->second.kind;
    }
  }
  // The access check runs first. A content webview has no page bridge, so
  // whatever the list says it can call nothing.
  bool admitted = known && kind == WebviewKind::Chrome && phase_.load() == Phase::Running &&
                  access_list_.admits(command, webview_label, window_label, origin, origin == options_.app_origin);
  if (!admitted) {
    // Refused before the arguments are parsed, so malformed arguments to a forbidden command still
    // give the not-allowed text.
    state->settle(std::unexpected(not_allowed_text(command)));
    return;
  }
  json::Value args;
  // An empty text is not parsed, as it is no valid JSON; the command then sees a default Value.
  if (!args_json.empty()) {
    auto parsed = json::parse(args_json);
    if (!parsed) {
      state->settle(std::unexpected("invalid args for command `" + command + "`: " + parsed.error().to_string()));
      return;
    }
    args = std::move(*parsed);
  }
  Invocation invocation{webview_label, window_label, origin, command, std::move(args), Resolver(state),
                        shared_from_this()};
  bool known_command = false;
  try {
    // Names with this prefix do not fall through to the application's handler, even when
    // framework_command does not know them.
    if (command.starts_with("plugin:")) {
      known_command = framework_command(invocation);
    } else if (command_handler_) {
      // The invocation is moved away here; the code below may use only `command` and `state`.
      known_command = command_handler_(std::move(invocation));
    }
  } catch (...) {
    // A handler that throws has failed; its call is answered below.
    known_command = true;
  }
  bool dropped = false;
  {
    // Ending the dispatch and reading `dropped` share one lock, so a drop on another thread falls
    // clearly before or after this point.
    std::lock_guard lock(state->mutex);
    state->dispatching = false;
    dropped = state->dropped;
  }
  // Tested before `dropped`, since a handler that does not know a command also lets its invocation
  // go unanswered, and the page should read that it was not found.
  if (!known_command) {
    state->settle(std::unexpected(not_found_text(command)));
  } else if (dropped) {
    state->settle(std::unexpected(unanswered_text(command)));
  }
}

// True means the name is known, even if the call was rejected; false makes page_call answer that
// the command was not found.
bool HostCore::framework_command(Invocation& inv) {
  const std::string& name = inv.command;
  // A payload that is not an object asks a window for nothing: `close`
  // with `[]` closes no window. True when the command was refused.
  auto refused_payload = [&] {
    if (auto shape = check_arguments_object(inv, {}); !shape) {
      inv.resolver.reject(shape.error());
      return true;
    }
    return false;
  };
  auto window_op = [&](WindowRequest::Kind kind) {
    if (refused_payload()) return true;
    // Always the calling window: a label in the message is not trusted.
    auto r = window_request(inv.window_label, wreq(kind));
    inv.resolver.answer(r ? CommandResult(json::Value()) : CommandResult(std::unexpected(r.error())));
    return true;
  };
  if (name == "plugin:event|listen") {
    if (auto shape = check_arguments_object(inv, "event"); !shape) {
      inv.resolver.reject(shape.error());
      return true;
    }
    auto event = decode_command_arg<std::string>(inv, "event");
    if (!event) {
      inv.resolver.reject(event.error());
      return true;
    }
    ListenerId id = next_listener_++;
    {
      std::lock_guard lock(registry_mutex_);
      // The listener belongs to the calling webview and goes when that webview is closed. The page
      // passes the returned id back as `eventId` to remove it.
      page_listeners_[id] = PageListener{inv.webview_label, *event};
    }
    inv.resolver.resolve(json::Value(static_cast<std::uint64_t>(id)));
    return true;
  }
  if (name == "plugin:event|unlisten") {
    if (auto shape = check_arguments_object(inv, "event"); !shape) {
      inv.resolver.reject(shape.error());
      return true;
    }
    auto id = decode_command_arg<std::uint64_t>(inv, "eventId");
    if (!id) {
      inv.resolver.reject(id.error());
      return true;
    }
    {
      std::lock_guard lock(registry_mutex_);
      auto it = page_listeners_.find(*id);
      // A page can remove only its own listeners. An unknown or foreign id changes nothing and is
      // still answered with success, so unlistening twice does no harm.
      if (it != page_listeners_.end() && it->second.webview == inv.webview_label) page_listeners_.erase(it);
    }
    inv.resolver.resolve(json::Value());
    return true;
  }
  if (name == "plugin:window|start_dragging") return window_op(WindowRequest::Kind::StartDragging);
  if (name == "plugin:window|minimize") return window_op(WindowRequest::Kind::Minimize);
  if (name == "plugin:window|toggle_maximize" || name == "plugin:window|internal_toggle_maximize") {
    return window_op(WindowRequest::Kind::ToggleMaximize);
  }
  if (name == "plugin:window|close") {
    if (refused_payload()) return true;
    // The application decides whether the window goes (its pages are asked
    // first); the answer does not wait for that.
    bool known = false;
    {
      // Checked here because close_window_asking returns nothing and ignores an unknown window.
      std::lock_guard lock(registry_mutex_);
      known = windows_.contains(inv.window_label);
    }
    if (!known) {
      inv.resolver.answer(CommandResult(std::unexpected(no_window(inv.window_label))));
      return true;
    }
    bool posted = post([self = shared_from_this(), label = inv.window_label] { self->close_window_asking(label); });
    inv.resolver.answer(posted ? CommandResult(json::Value()) : CommandResult(std::unexpected(kExiting)));
    return true;
  }
  return false;
}

// Plugins hear of the event first, in their stored order, then the application's handler.
void HostCore::run_event(const RunEvent& event) {
  AppHost host(shared_from_this());
  for (auto& plugin : plugins_) {
    if (plugin.on_run_event) plugin.on_run_event(host, event);
  }
  if (run_event_handler_) run_event_handler_(host, event);
}

// Has to be called on the thread that will run the loop. Ready is sent only when all windows exist
// and the setup has succeeded.
Result<> HostCore::start(RunEventHandler on_run_event) {
  if (phase_.load() != Phase::Building) return std::unexpected(Error("the application was started already"));
  // Set before the windows are created, so requests made during start-up run inline.
  main_thread_.store(std::this_thread::get_id());
  if (on_run_event) run_event_handler_ = std::move(on_run_event);
  // Running must come before the windows: page_call refuses commands in any other phase. After a
  // failure below the phase stays Running, so a second start is refused.
  phase_.store(Phase::Running);
  for (const auto& config : window_configs_) {
    if (auto created = create_window_on_main(config); !created) {
      return std::unexpected("Failed to setup app: " + created.error());
    }
  }
  if (setup_handler_) {
    AppHost host(shared_from_this());
    if (auto ok = setup_handler_(host); !ok) return std::unexpected("Failed to setup app: " + ok.error());
  }
  run_event(RunEvent{RunEvent::Kind::Ready, 0});
  return {};
}

void HostCore::begin_exit(int exit_code) {
  Phase expected = Phase::Running;
  // The exchange lets one caller through; later or concurrent calls return, and their exit code is
  // ignored.
  if (!phase_.compare_exchange_strong(expected, Phase::Exiting)) return;
  exit_code_.store(exit_code);
  // Both events go out while the windows, the queue and the runtime still exist, so handlers can
  // use them for their last work.
  run_event(RunEvent{RunEvent::Kind::ExitRequested, exit_code});
  run_event(RunEvent{RunEvent::Kind::Exit, exit_code});
  // The windows go, then the loop: nothing queued for the main thread runs
  // any more, and every task that has not finished is destroyed (a command
  // it owned answers as it goes).
  std::vector<std::string> open;
  {
    std::lock_guard lock(registry_mutex_);
    // A copy, because closing a window can bring a Destroyed event that removes it from
    // window_order_.
    open = window_order_;
  }
  for (const auto& label : open) (void)backend_->window_request(label, wreq(WindowRequest::Kind::Close));
  {
    std::lock_guard lock(registry_mutex_);
    windows_.clear();
    window_order_.clear();
    webviews_.clear();
    webview_order_.clear();
    page_listeners_.clear();
  }
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(main_mutex_);
    // The flag is set and the queue taken under one lock, so no post or defer can add a job
    // afterwards.
    main_closed_.store(true);
    dropped.swap(main_queue_);
  }
  main_closed_cv_.notify_all();
  // The jobs are destroyed outside the lock, because destroying what they captured can run other
  // code, such as the answer to a dropped call.
  dropped.clear();
  // Callbacks still kept may own the application handle (a dialog's waiting
  // command, a listener); dropping them lets the application go.
  backend_->release();
  {
    std::lock_guard lock(listeners_mutex_);
    listeners_.clear();
  }
  // Comes after the queue is closed: commands answered by tasks that end here find post refusing
  // and reply on the spot.
  runtime_->shutdown();
  run_event(RunEvent{RunEvent::Kind::Ended, exit_code});
  // Set after Ended, so an event emitted by that handler still reaches the observer; from here on
  // emit does nothing.
  phase_.store(Phase::Exited);
  backend_->quit(exit_code);
}

}  // namespace parvello::host
