// The `AppHost` facade: managed state, lookups, events, menus, dialogs,
// the runtime and clocks, all carried out by the core.
#include "platform/host/app_host.h"

#include "platform/fs/fs.h"
#include "platform/host/core.h"
#include "platform/host/host_detail.h"

namespace parvello::host {

using namespace detail;

// Carries out the application handle's calls on one shared core, so copies of a handle act on the
// same application. Managed state, the window and webview registry, and the listeners sit behind
// separate mutexes, held just for the lookup or change. Work for the engine or the system goes to
// the main thread in closures that own copies of the core pointer and the arguments, so they read
// nothing through the caller's references. Lookups give handles that hold a label, not the window
// itself, so a later request on one can still fail.
bool AppHost::manage_erased(std::type_index type, std::shared_ptr<void> value) const {
  std::lock_guard lock(core_->state_mutex_);
  // An entry already there is left alone and the answer is false, so the first value wins even
  // when two threads store the same type at once.
  return core_->state_.try_emplace(type, std::move(value)).second;
}

// The key is the type the value was stored under, which is what lets `try_state` cast the untyped
// pointer back. A type never stored gives null, and the caller shares ownership of what it gets,
// so it may use the value after the lock is gone.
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
  // Walks the order list rather than the map, so the handles come in that list's order. The result
  // is a snapshot: a webview may close before the caller uses its handle.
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
  // The address is copied into the result while the lock is still held, so a later navigation
  // cannot change it under the caller.
  return it->second.url;
}

Result<HostWindow> AppHost::create_window(const WindowConfig& config) const {
  auto core = core_;
  return core_->on_main_wait<HostWindow>([core, config] { return core->create_window_on_main(config); });
}

Result<HostWebview> AppHost::create_content_webview(const std::string& window_label,
                                                    ContentWebviewConfig config) const {
  auto core = core_;
  // Held through a shared pointer so the closure can be copied whatever the config contains, and
  // can still move the config out although its call operator is const. The move empties the
  // config, so the job can use it once.
  auto shared = std::make_shared<ContentWebviewConfig>(std::move(config));
  return core_->on_main_wait<HostWebview>(
      [core, window_label, shared] { return core->create_content_on_main(window_label, std::move(*shared)); });
}

Result<> AppHost::with_native_webview(const std::string& label, std::function<void(EngineWebview&)> job) const {
  {
    // The lock covers the check alone and is released before the post, which on the main thread
    // runs `job` at once; `job` may then take the registry lock itself.
    std::lock_guard lock(core_->registry_mutex_);
    auto it = core_->webviews_.find(label);
    if (it == core_->webviews_.end()) return std::unexpected(no_webview(label));
    if (it->second.kind != WebviewKind::Content) {
      return std::unexpected("webview `" + label + "` has no engine of its own");
    }
  }
  auto core = core_;
  if (!core_->post([core, label, job = std::move(job)] {
        // The engine is looked up again here because the webview may have closed since the check.
        // In that case `job` does not run although the caller was told of success: success means
        // posted, not done.
        if (EngineWebview* engine = core->backend_->engine(label)) job(*engine);
      })) {
    return std::unexpected(kExiting);
  }
  return {};
}

bool AppHost::post_to_main_thread(std::function<void()> job) const { return core_->post(std::move(job)); }

// False inside a task's step, so a post made there is queued instead of running in the middle of
// the step.
bool AppHost::on_main_thread() const { return core_->main_inline(); }

void AppHost::emit_event(const std::string& event, const json::Value& payload) const {
  // No target marks a broadcast. Native listeners hear this form and not the one with a target.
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
  // Erasing an id that is already gone does nothing, so a listener may be removed twice.
  core_->listeners_.erase(id);
}

Result<> AppHost::popup_menu(const std::string& window_label, const Menu& menu) const {
  auto core = core_;
  return core_->on_main_wait<void>([core, window_label, menu]() -> Result<> {
               {
                 // Checked inside the main-thread job that also shows the menu, so no other
                 // main-thread job can close the window between the two steps. The lock is dropped
                 // before the backend is called.
                 std::lock_guard lock(core->registry_mutex_);
                 if (!core->windows_.contains(window_label)) return std::unexpected(no_window(window_label));
               }
               return core->backend_->popup_menu(window_label, menu);
             });
}

void AppHost::show_dialog(const DialogOptions& options,
                          std::function<void(std::optional<std::vector<std::filesystem::path>>)> done) const {
  auto core = core_;
  // The closure is `mutable` so that it can move its own `done` on to the backend.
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

Result<std::string> AppHost::engine_version() const {
  return backend_call<std::string>(core_, [](Backend& b) -> Result<std::string> { return b.engine_version(); });
}

void AppHost::end_private_session(std::uint64_t session) const {
  post_to_main_thread([core = core_, session] { core->backend().end_private_session(session); });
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

bool AppHost::random_bytes(std::span<std::uint8_t> out) const { return core_->runtime_->app_random_bytes(out); }

// The reference points into the core and is valid only while some handle keeps the core alive. The
// same goes for the two accessors below.
const LaunchContext& AppHost::launch() const { return core_->launch_; }

const std::string& AppHost::app_origin() const { return core_->options_.app_origin; }

const std::string& AppHost::identifier() const { return core_->identifier_; }

std::filesystem::path AppHost::data_dir() const {
  // Tested first, so a folder given at launch wins with or without an identifier.
  if (core_->launch_.data_dir) return *core_->launch_.data_dir;
  // An application built without an identifier keeps its files where it runs.
  if (core_->identifier_.empty()) return ".";
  return fs::app_data_dir(core_->identifier_);
}

void AppHost::exit(int exit_code) const {
  // Always queued: the exit destroys unfinished tasks, so it must not run
  // inside one of them.
  auto core = core_;
  // `defer` rather than `post`, which would run the job at once on the main thread. The call
  // returns without waiting for the exit, so `exiting` may still be false just after it.
  core_->defer([core, exit_code] { core->begin_exit(exit_code); });
}

// Compares by order, so the phases after `Exiting` count too; a phase added to the enum has to be
// placed with that in mind.
bool AppHost::exiting() const { return core_->phase_.load() >= HostCore::Phase::Exiting; }

}  // namespace parvello::host
