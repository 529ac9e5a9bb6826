#include "platform/host/app_host.h"

#include "platform/host/core.h"

namespace parvello::host {

namespace {
const Error kExiting = "the application is exiting";

Error no_window(const std::string& label) { return "window not found: " + label; }
Error no_webview(const std::string& label) { return "webview not found: " + label; }

// Runs one backend call on the main thread, waiting for it from elsewhere.
template <class T, class F>
Result<T> backend_call(const std::shared_ptr<HostCore>& core, F call) {
  return core->on_main_wait<T>([core, call] { return call(core->backend()); });
}

WindowRequest wreq(WindowRequest::Kind kind) {
  WindowRequest r;
  r.kind = kind;
  return r;
}

WebviewRequest vreq(WebviewRequest::Kind kind) {
  WebviewRequest r;
  r.kind = kind;
  return r;
}
}  // namespace

// ---------------------------------------------------------------- HostCore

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
  main_closed_.store(true);
  runtime_->shutdown();
}

bool HostCore::on_main() const { return main_thread_.load() == std::this_thread::get_id(); }

// Main-thread code itself runs requests inline; a task step that happens to
// run on the main thread (the headless backend) queues them, as it would
// on a worker.
bool HostCore::main_inline() const { return on_main() && !runtime::Runtime::in_task(); }

bool HostCore::post(std::function<void()> job) {
  if (main_closed_.load()) return false;
  if (main_inline()) {
    job();
    return true;
  }
  {
    std::lock_guard lock(main_mutex_);
    if (main_closed_.load()) return false;
    main_queue_.push_back(std::move(job));
  }
  backend_->wake();
  return true;
}

void HostCore::defer(std::function<void()> job) {
  {
    std::lock_guard lock(main_mutex_);
    if (main_closed_.load()) return;
    main_queue_.push_back(std::move(job));
  }
  backend_->wake();
}

std::size_t HostCore::pump() {
  std::size_t ran = 0;
  while (true) {
    std::deque<std::function<void()>> batch;
    {
      std::lock_guard lock(main_mutex_);
      batch.swap(main_queue_);
    }
    if (batch.empty()) return ran;
    for (auto& job : batch) {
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

void HostCore::emit(const std::optional<std::string>& target, const std::string& event,
                    const json::Value& payload) {
  if (phase_.load() == Phase::Exited) return;
  {
    std::lock_guard lock(observer_mutex_);
    if (observer_) observer_(event, target, payload);
  }
  if (!target) {
    std::vector<std::function<void(const json::Value&)>> handlers;
    {
      std::lock_guard lock(listeners_mutex_);
      for (auto& [id, listener] : listeners_) {
        if (listener.first == event) handlers.push_back(listener.second);
      }
    }
    for (auto& handler : handlers) handler(payload);
  }
  std::string text = json::write(payload);
  post([self = shared_from_this(), target, event, text = std::move(text)] {
    std::vector<std::string> receivers;
    {
      std::lock_guard lock(self->registry_mutex_);
      for (const auto& label : self->webview_order_) {
        const auto& record = self->webviews_.at(label);
        // Content webviews never receive events: payloads carry secrets.
        if (record.kind != WebviewKind::Chrome) continue;
        if (target && *target != label && *target != record.window) continue;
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

Result<> HostCore::window_request(const std::string& label, WindowRequest request) {
  if (phase_.load() >= Phase::Exited || main_closed_.load()) return std::unexpected(kExiting);
  {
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

Result<> HostCore::webview_request(const std::string& label, WebviewRequest request) {
  if (main_closed_.load()) return std::unexpected(kExiting);
  {
    std::lock_guard lock(registry_mutex_);
    if (!webviews_.contains(label)) return std::unexpected(no_webview(label));
  }
  auto run = [self = shared_from_this(), label, request]() -> Result<> {
    auto result = self->backend_->webview_request(label, request);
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

Result<HostWindow> HostCore::create_window_on_main(const WindowConfig& config) {
  {
    std::lock_guard lock(registry_mutex_);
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
    webviews_[config.label] = WebviewRecord{config.label, WebviewKind::Chrome, config.url};
    webview_order_.push_back(config.label);
  }
  HostWindow window(shared_from_this(), config.label);
  AppHost host(shared_from_this());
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

void HostCore::webview_url_changed(const std::string& webview_label, const std::string& url) {
  std::lock_guard lock(registry_mutex_);
  if (auto it = webviews_.find(webview_label); it != webviews_.end()) it->second.url = url;
}

void HostCore::menu_event(const std::string& item_id) {
  if (menu_handler_) {
    AppHost host(shared_from_this());
    menu_handler_(host, item_id);
  }
}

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
    state->settle(std::unexpected(not_allowed_text(command)));
    return;
  }
  json::Value args;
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
    if (command.starts_with("plugin:")) {
      known_command = framework_command(invocation);
    } else if (command_handler_) {
      known_command = command_handler_(std::move(invocation));
    }
  } catch (...) {
    // A handler that throws has failed; its call is answered below.
    known_command = true;
  }
  bool dropped = false;
  {
    std::lock_guard lock(state->mutex);
    state->dispatching = false;
    dropped = state->dropped;
  }
  if (!known_command) {
    state->settle(std::unexpected(not_found_text(command)));
  } else if (dropped) {
    state->settle(std::unexpected(unanswered_text(command)));
  }
}

bool HostCore::framework_command(Invocation& inv) {
  const std::string& name = inv.command;
  auto window_op = [&](WindowRequest::Kind kind) {
    // Always the calling window: a label in the message is not trusted.
    auto r = window_request(inv.window_label, wreq(kind));
    inv.resolver.answer(r ? CommandResult(json::Value()) : CommandResult(std::unexpected(r.error())));
    return true;
  };
  if (name == "plugin:event|listen") {
    auto event = decode_command_arg<std::string>(inv, "event");
    if (!event) {
      inv.resolver.reject(event.error());
      return true;
    }
    ListenerId id = next_listener_++;
    {
      std::lock_guard lock(registry_mutex_);
      page_listeners_[id] = PageListener{inv.webview_label, *event};
    }
    inv.resolver.resolve(json::Value(static_cast<std::uint64_t>(id)));
    return true;
  }
  if (name == "plugin:event|unlisten") {
    auto id = decode_command_arg<std::uint64_t>(inv, "eventId");
    if (!id) {
      inv.resolver.reject(id.error());
      return true;
    }
    {
      std::lock_guard lock(registry_mutex_);
      auto it = page_listeners_.find(*id);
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
  if (name == "plugin:window|close") return window_op(WindowRequest::Kind::Close);
  return false;
}

void HostCore::run_event(const RunEvent& event) {
  AppHost host(shared_from_this());
  for (auto& plugin : plugins_) {
    if (plugin.on_run_event) plugin.on_run_event(host, event);
  }
  if (run_event_handler_) run_event_handler_(host, event);
}

Result<> HostCore::start(RunEventHandler on_run_event) {
  if (phase_.load() != Phase::Building) return std::unexpected(Error("the application was started already"));
  main_thread_.store(std::this_thread::get_id());
  if (on_run_event) run_event_handler_ = std::move(on_run_event);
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
  if (!phase_.compare_exchange_strong(expected, Phase::Exiting)) return;
  exit_code_.store(exit_code);
  run_event(RunEvent{RunEvent::Kind::ExitRequested, exit_code});
  run_event(RunEvent{RunEvent::Kind::Exit, exit_code});
  // The windows go, then the loop: nothing queued for the main thread runs
  // any more, and every task that has not finished is destroyed (a command
  // it owned answers as it goes).
  std::vector<std::string> open;
  {
    std::lock_guard lock(registry_mutex_);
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
    main_closed_.store(true);
    dropped.swap(main_queue_);
  }
  main_closed_cv_.notify_all();
  dropped.clear();
  // Callbacks still kept may own the application handle (a dialog's waiting
  // command, a listener); dropping them lets the application go.
  backend_->release();
  {
    std::lock_guard lock(listeners_mutex_);
    listeners_.clear();
  }
  runtime_->shutdown();
  phase_.store(Phase::Exited);
  backend_->quit(exit_code);
}

// ---------------------------------------------------------------- AppHost

bool AppHost::manage_erased(std::type_index type, std::shared_ptr<void> value) const {
  std::lock_guard lock(core_->state_mutex_);
  return core_->state_.try_emplace(type, std::move(value)).second;
}

std::shared_ptr<void> AppHost::state_erased(std::type_index type) const {
  std::lock_guard lock(core_->state_mutex_);
  auto it = core_->state_.find(type);
  return it == core_->state_.end() ? nullptr : it->second;
}

std::optional<HostWindow> AppHost::find_window(const std::string& label) const {
  std::lock_guard lock(core_->registry_mutex_);
  if (!core_->windows_.contains(label)) return std::nullopt;
  return HostWindow(core_, label);
}

std::optional<HostWebview> AppHost::find_webview(const std::string& label) const {
  std::lock_guard lock(core_->registry_mutex_);
  if (!core_->webviews_.contains(label)) return std::nullopt;
  return HostWebview(core_, label);
}

std::vector<HostWebview> AppHost::all_webviews() const {
  std::lock_guard lock(core_->registry_mutex_);
  std::vector<HostWebview> out;
  for (const auto& label : core_->webview_order_) out.emplace_back(core_, label);
  return out;
}

std::vector<HostWindow> AppHost::all_windows() const {
  std::lock_guard lock(core_->registry_mutex_);
  std::vector<HostWindow> out;
  for (const auto& label : core_->window_order_) out.emplace_back(core_, label);
  return out;
}

Result<std::string> AppHost::webview_url(const std::string& label) const {
  std::lock_guard lock(core_->registry_mutex_);
  auto it = core_->webviews_.find(label);
  if (it == core_->webviews_.end()) return std::unexpected(no_webview(label));
  return it->second.url;
}

Result<HostWindow> AppHost::create_window(const WindowConfig& config) const {
  auto core = core_;
  return core_->on_main_wait<HostWindow>([core, config] { return core->create_window_on_main(config); });
}

Result<HostWebview> AppHost::create_content_webview(const std::string& window_label,
                                                    ContentWebviewConfig config) const {
  auto core = core_;
  auto shared = std::make_shared<ContentWebviewConfig>(std::move(config));
  return core_->on_main_wait<HostWebview>(
      [core, window_label, shared] { return core->create_content_on_main(window_label, std::move(*shared)); });
}

Result<> AppHost::with_native_webview(const std::string& label, std::function<void(EngineWebview&)> job) const {
  {
    std::lock_guard lock(core_->registry_mutex_);
    auto it = core_->webviews_.find(label);
    if (it == core_->webviews_.end()) return std::unexpected(no_webview(label));
    if (it->second.kind != WebviewKind::Content) {
      return std::unexpected("webview `" + label + "` has no engine of its own");
    }
  }
  auto core = core_;
  if (!core_->post([core, label, job = std::move(job)] {
        if (EngineWebview* engine = core->backend_->engine(label)) job(*engine);
      })) {
    return std::unexpected(kExiting);
  }
  return {};
}

bool AppHost::post_to_main_thread(std::function<void()> job) const { return core_->post(std::move(job)); }

bool AppHost::on_main_thread() const { return core_->main_inline(); }

void AppHost::emit_event(const std::string& event, const json::Value& payload) const {
  core_->emit(std::nullopt, event, payload);
}

void AppHost::emit_event_to(const std::string& target, const std::string& event, const json::Value& payload) const {
  core_->emit(target, event, payload);
}

ListenerId AppHost::listen(const std::string& event, std::function<void(const json::Value&)> handler) const {
  ListenerId id = core_->next_listener_++;
  std::lock_guard lock(core_->listeners_mutex_);
  core_->listeners_[id] = {event, std::move(handler)};
  return id;
}

void AppHost::unlisten(ListenerId id) const {
  std::lock_guard lock(core_->listeners_mutex_);
  core_->listeners_.erase(id);
}

Result<> AppHost::popup_menu(const std::string& window_label, const Menu& menu) const {
  auto core = core_;
  return core_->on_main_wait<void>([core, window_label, menu]() -> Result<> {
               {
                 std::lock_guard lock(core->registry_mutex_);
                 if (!core->windows_.contains(window_label)) return std::unexpected(no_window(window_label));
               }
               return core->backend_->popup_menu(window_label, menu);
             });
}

void AppHost::show_dialog(const DialogOptions& options,
                          std::function<void(std::optional<std::vector<std::filesystem::path>>)> done) const {
  auto core = core_;
  core_->post([core, options, done = std::move(done)]() mutable {
    core->backend_->show_dialog(options, std::move(done));
  });
}

Result<std::string> AppHost::read_clipboard_text() const {
  return backend_call<std::string>(core_, [](Backend& b) { return b.read_clipboard_text(); });
}

Result<> AppHost::write_clipboard_text(const std::string& text) const {
  return backend_call<void>(core_, [text](Backend& b) { return b.write_clipboard_text(text); });
}

Result<> AppHost::open_url(const std::string& url) const {
  return backend_call<void>(core_, [url](Backend& b) { return b.open_url(url); });
}

Result<> AppHost::open_path(const std::filesystem::path& path) const {
  return backend_call<void>(core_, [path](Backend& b) { return b.open_path(path); });
}

Result<> AppHost::reveal_path(const std::filesystem::path& path) const {
  return backend_call<void>(core_, [path](Backend& b) { return b.reveal_path(path); });
}

Result<std::vector<Monitor>> AppHost::monitors() const {
  return backend_call<std::vector<Monitor>>(core_, [](Backend& b) -> Result<std::vector<Monitor>> { return b.monitors(); });
}

runtime::Runtime& AppHost::runtime() const { return *core_->runtime_; }

void AppHost::spawn_task(runtime::Task<void> task) const { core_->runtime_->spawn(std::move(task)); }

runtime::Task<bool> AppHost::async_sleep(std::chrono::nanoseconds delay) const {
  return core_->runtime_->sleep_for(delay);
}

bool AppHost::blocking_sleep(std::chrono::nanoseconds delay) const {
  return core_->runtime_->sleep_blocking(delay);
}

std::uint64_t AppHost::now_unix_ms() const { return static_cast<std::uint64_t>(core_->runtime_->now_unix_ms()); }

std::chrono::nanoseconds AppHost::monotonic_now() const { return core_->runtime_->monotonic(); }

bool AppHost::random_bytes(std::span<std::uint8_t> out) const { return runtime::Runtime::random_bytes(out); }

const LaunchContext& AppHost::launch() const { return core_->launch_; }

const std::string& AppHost::app_origin() const { return core_->options_.app_origin; }

void AppHost::exit(int exit_code) const {
  // Always queued: the exit destroys unfinished tasks, so it must not run
  // inside one of them.
  auto core = core_;
  core_->defer([core, exit_code] { core->begin_exit(exit_code); });
}

bool AppHost::exiting() const { return core_->phase_.load() >= HostCore::Phase::Exiting; }

// ---------------------------------------------------------------- handles

Result<> HostWindow::request(WindowRequest request) const { return core_->window_request(label_, request); }
Result<> HostWindow::show() const { return request(wreq(WindowRequest::Kind::Show)); }
Result<> HostWindow::hide() const { return request(wreq(WindowRequest::Kind::Hide)); }
Result<> HostWindow::set_focus() const { return request(wreq(WindowRequest::Kind::Focus)); }
Result<> HostWindow::unminimize() const { return request(wreq(WindowRequest::Kind::Unminimize)); }
Result<> HostWindow::set_fullscreen(bool on) const {
  auto r = wreq(WindowRequest::Kind::SetFullscreen);
  r.flag = on;
  return request(r);
}
Result<> HostWindow::set_size(LogicalSize size) const {
  auto r = wreq(WindowRequest::Kind::SetSize);
  r.size = size;
  return request(r);
}
Result<> HostWindow::close() const { return request(wreq(WindowRequest::Kind::Close)); }
Result<> HostWindow::start_dragging() const { return request(wreq(WindowRequest::Kind::StartDragging)); }
Result<> HostWindow::minimize() const { return request(wreq(WindowRequest::Kind::Minimize)); }
Result<> HostWindow::toggle_maximize() const { return request(wreq(WindowRequest::Kind::ToggleMaximize)); }
Result<> HostWindow::maximize() const { return request(wreq(WindowRequest::Kind::Maximize)); }
Result<> HostWindow::set_position(PhysicalPosition outer_top_left) const {
  auto r = wreq(WindowRequest::Kind::SetPosition);
  r.position = outer_top_left;
  return request(r);
}

Result<PhysicalSize> HostWindow::inner_size() const {
  return backend_call<PhysicalSize>(core_, [label = label_](Backend& b) { return b.window_inner_size(label); });
}

Result<double> HostWindow::scale_factor() const {
  return backend_call<double>(core_, [label = label_](Backend& b) { return b.window_scale_factor(label); });
}

Result<bool> HostWindow::is_fullscreen() const {
  return backend_call<bool>(core_, [label = label_](Backend& b) { return b.window_is_fullscreen(label); });
}

Result<bool> HostWindow::is_maximized() const {
  return backend_call<bool>(core_, [label = label_](Backend& b) { return b.window_is_maximized(label); });
}

Result<PhysicalPosition> HostWindow::outer_position() const {
  return backend_call<PhysicalPosition>(core_,
                                        [label = label_](Backend& b) { return b.window_outer_position(label); });
}

void HostWindow::on_window_event(std::function<void(const WindowEvent&)> handler) const {
  std::lock_guard lock(core_->registry_mutex_);
  if (auto it = core_->windows_.find(label_); it != core_->windows_.end()) {
    it->second.handlers.push_back(std::move(handler));
  }
}

std::vector<std::string> HostWindow::webview_labels() const {
  std::lock_guard lock(core_->registry_mutex_);
  std::vector<std::string> out;
  for (const auto& label : core_->webview_order_) {
    if (core_->webviews_.at(label).window == label_) out.push_back(label);
  }
  return out;
}

std::string HostWebview::window_label() const {
  std::lock_guard lock(core_->registry_mutex_);
  auto it = core_->webviews_.find(label_);
  return it == core_->webviews_.end() ? std::string() : it->second.window;
}

WebviewKind HostWebview::kind() const {
  std::lock_guard lock(core_->registry_mutex_);
  auto it = core_->webviews_.find(label_);
  return it == core_->webviews_.end() ? WebviewKind::Content : it->second.kind;
}

Result<> HostWebview::request(WebviewRequest request) const { return core_->webview_request(label_, std::move(request)); }
Result<> HostWebview::show() const { return request(vreq(WebviewRequest::Kind::Show)); }
Result<> HostWebview::hide() const { return request(vreq(WebviewRequest::Kind::Hide)); }
Result<> HostWebview::set_focus() const { return request(vreq(WebviewRequest::Kind::Focus)); }
Result<> HostWebview::close() const { return request(vreq(WebviewRequest::Kind::Close)); }
Result<> HostWebview::set_position(LogicalPosition position) const {
  auto r = vreq(WebviewRequest::Kind::SetPosition);
  r.position = position;
  return request(std::move(r));
}
Result<> HostWebview::set_size(LogicalSize size) const {
  auto r = vreq(WebviewRequest::Kind::SetSize);
  r.size = size;
  return request(std::move(r));
}
Result<> HostWebview::set_bounds(Bounds bounds) const {
  if (auto r = set_position({bounds.x, bounds.y}); !r) return r;
  return set_size({bounds.width, bounds.height});
}
Result<> HostWebview::set_clip(std::optional<Bounds> visible, double corner_radius) const {
  auto r = vreq(WebviewRequest::Kind::SetClip);
  r.clip = visible;
  r.clip_radius = corner_radius;
  return request(std::move(r));
}
Result<> HostWebview::navigate(const std::string& url) const {
  auto r = vreq(WebviewRequest::Kind::Navigate);
  r.url = url;
  return request(std::move(r));
}
Result<> HostWebview::set_zoom(double factor) const {
  auto r = vreq(WebviewRequest::Kind::SetZoom);
  r.zoom = factor;
  return request(std::move(r));
}

Result<> HostWebview::eval(const std::string& script) const {
  auto core = core_;
  auto label = label_;
  {
    std::lock_guard lock(core_->registry_mutex_);
    if (!core_->webviews_.contains(label_)) return std::unexpected(no_webview(label_));
  }
  if (core_->main_inline()) return core_->backend_->eval_script(label_, script, nullptr);
  if (!core_->post([core, label, script] { (void)core->backend_->eval_script(label, script, nullptr); })) {
    return std::unexpected(kExiting);
  }
  return {};
}

Result<> HostWebview::eval_with_result(const std::string& script,
                                       std::function<void(Result<json::Value>)> done) const {
  {
    std::lock_guard lock(core_->registry_mutex_);
    if (!core_->webviews_.contains(label_)) return std::unexpected(no_webview(label_));
  }
  auto core = core_;
  auto label = label_;
  auto run = [core, label, script, done = std::move(done)]() -> Result<> {
    return core->backend_->eval_script(label, script, [done](Result<std::string> text) {
      if (!text) {
        done(std::unexpected(text.error()));
        return;
      }
      auto value = json::parse(*text);
      if (!value) {
        done(std::unexpected(value.error().to_string()));
        return;
      }
      done(std::move(*value));
    });
  };
  if (core_->main_inline()) return run();
  if (!core_->post([run] { (void)run(); })) return std::unexpected(kExiting);
  return {};
}

Result<std::string> HostWebview::url() const { return AppHost(core_).webview_url(label_); }

// ---------------------------------------------------------------- builder

AppBuilder::AppBuilder() = default;

AppBuilder& AppBuilder::plugin(Plugin plugin) {
  plugins_.push_back(std::move(plugin));
  return *this;
}
AppBuilder& AppBuilder::on_menu_event(MenuEventHandler handler) {
  menu_handler_ = std::move(handler);
  return *this;
}
AppBuilder& AppBuilder::invoke_handler(CommandHandler handler) {
  command_handler_ = std::move(handler);
  return *this;
}
AppBuilder& AppBuilder::setup(SetupHandler handler) {
  setup_handler_ = std::move(handler);
  return *this;
}
AppBuilder& AppBuilder::on_run_event(RunEventHandler handler) {
  run_event_handler_ = std::move(handler);
  return *this;
}
AppBuilder& AppBuilder::windows(std::vector<WindowConfig> windows) {
  windows_ = std::move(windows);
  return *this;
}
AppBuilder& AppBuilder::access_list(AccessList list) {
  access_list_ = std::move(list);
  return *this;
}
AppBuilder& AppBuilder::launch(LaunchContext launch) {
  launch_ = std::move(launch);
  return *this;
}
AppBuilder& AppBuilder::options(HostOptions options) {
  options_ = std::move(options);
  return *this;
}

Result<App> AppBuilder::build(std::unique_ptr<Backend> backend) {
  if (!backend) return std::unexpected(Error("no backend to build the application on"));
  auto core = std::make_shared<HostCore>(std::move(backend), options_, launch_, access_list_);
  core->command_handler_ = command_handler_;
  core->setup_handler_ = setup_handler_;
  core->menu_handler_ = menu_handler_;
  core->run_event_handler_ = run_event_handler_;
  core->window_configs_ = windows_;
  core->plugins_ = plugins_;
  for (const auto& plugin : plugins_) {
    core->chrome_scripts_.insert(core->chrome_scripts_.end(), plugin.chrome_init_scripts.begin(),
                                 plugin.chrome_init_scripts.end());
  }
  AppHost host(core);
  for (auto& put : managed_) put(host);
  for (auto& plugin : core->plugins_) {
    if (plugin.initialize) {
      if (auto ok = plugin.initialize(host); !ok) {
        return std::unexpected("error while building the application: plugin " + plugin.name + ": " + ok.error());
      }
    }
  }
  return App(core);
}

Result<> App::start(RunEventHandler on_run_event) { return core_->start(std::move(on_run_event)); }

Result<int> App::run(RunEventHandler on_run_event) {
  if (auto started = start(std::move(on_run_event)); !started) return std::unexpected(started.error());
  auto core = core_;
  int code = core_->backend_->run_loop([core] { core->pump(); });
  return core_->phase_.load() == HostCore::Phase::Exited ? core_->exit_code_.load() : code;
}

std::size_t App::pump() { return core_->pump(); }

bool App::exited() const { return core_->phase_.load() == HostCore::Phase::Exited; }

int App::exit_code() const { return core_->exit_code_.load(); }

}  // namespace parvello::host
