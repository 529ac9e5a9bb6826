// The window and webview handles: requests and reads on the main thread.
#include "platform/host/app_host.h"

#include "platform/host/core.h"
#include "platform/host/host_detail.h"

namespace parvello::host {

using namespace detail;

// The one path for requests that change the window. Called from a task or another thread, success
// means queued, not carried out.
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
// Closes without asking window_close_handler_, which is why that handler can call it without being
// asked again.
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

// Reads need the value, so they wait for the main thread through backend_call instead of just
// queueing. This returns a PhysicalSize while set_size takes a LogicalSize, so a size read here
// must be converted before it is set again.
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

// Does nothing if the window is no longer registered. A handler added while an event is being
// delivered gets only the next one, since window_event works on a copy, and handlers go away with
// the window's record.
void HostWindow::on_window_event(std::function<void(const WindowEvent&)> handler) const {
  std::lock_guard lock(core_->registry_mutex_);
  if (auto it = core_->windows_.find(label_); it != core_->windows_.end()) {
    it->second.handlers.push_back(std::move(handler));
  }
}

// Follows webview_order_, so a webview moved into this window comes last. The list is empty for an
// unknown window.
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
  // An empty label means that the webview is no longer registered.
  return it == core_->webviews_.end() ? std::string() : it->second.window;
}

WebviewKind HostWebview::kind() const {
  std::lock_guard lock(core_->registry_mutex_);
  auto it = core_->webviews_.find(label_);
  // A webview that is gone reads as Content, the kind that gets no events and may call no
  // commands.
  return it == core_->webviews_.end() ? WebviewKind::Content : it->second.kind;
}

Result<> HostWebview::request(WebviewRequest request) const { return core_->webview_request(label_, std::move(request)); }
Result<> HostWebview::show() const { return request(vreq(WebviewRequest::Kind::Show)); }
Result<> HostWebview::hide() const { return request(vreq(WebviewRequest::Kind::Hide)); }
Result<> HostWebview::set_focus() const { return request(vreq(WebviewRequest::Kind::Focus)); }
// The record and the page's listeners are removed only after the backend has closed the webview.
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
// Sends two separate requests, so the change is not atomic: Bounds{0, 80, 800, 520} first moves
// the webview to 0, 80 and then sizes it to 800 by 520. If the move fails the size is not sent; if
// the size fails the move stands.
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
// The recorded address changes only once the backend has accepted the request.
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
// Waits for the main thread, unlike the requests above, so the caller learns whether the move
// succeeded. The closure copies the core and the label and does not depend on this handle.
Result<> HostWebview::move_to_window(const std::string& window_label) const {
  auto core = core_;
  auto label = label_;
  return core_->on_main_wait<void>([core, label, window_label] { return core->move_content_on_main(label, window_label); });
}

// Runs the script without reporting its value. On the main thread a backend failure is returned;
// from elsewhere success only means that the script was queued.
Result<> HostWebview::eval(const std::string& script) const {
  auto core = core_;
  auto label = label_;
  {
    // The lock is released before the script runs, so calls that come back into the core during it
    // do not meet a held registry lock.
    std::lock_guard lock(core_->registry_mutex_);
    if (!core_->webviews_.contains(label_)) return std::unexpected(no_webview(label_));
  }
  if (core_->main_inline()) return core_->backend_->eval_script(label_, script, nullptr);
  if (!core_->post([core, label, script] { (void)core->backend_->eval_script(label, script, nullptr); })) {
    return std::unexpected(kExiting);
  }
  return {};
}

// Takes the script's result as JSON text and hands `done` the parsed value. An error returned from
// here at once, for an unknown webview or a closed queue, does not reach `done`.
Result<> HostWebview::eval_with_result(const std::string& script,
                                       std::function<void(Result<json::Value>)> done) const {
  {
    std::lock_guard lock(core_->registry_mutex_);
    if (!core_->webviews_.contains(label_)) return std::unexpected(no_webview(label_));
  }
  auto core = core_;
  auto label = label_;
  auto run = [core, label, script, done = std::move(done)]() -> Result<> {
    // The inner callback copies `done`, because it may be called after the job that started the
    // script is gone.
    return core->backend_->eval_script(label, script, [done](Result<std::string> text) {
      if (!text) {
        done(std::unexpected(text.error()));
        return;
      }
      // The text `[1,2]` arrives as an array with two numbers; text that is no valid JSON arrives
      // as an error with the parser's message.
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

// Like eval_with_result, but passes the backend's text on unparsed.
Result<> HostWebview::eval_with_result_text(const std::string& script,
                                            std::function<void(Result<std::string>)> done) const {
  {
    std::lock_guard lock(core_->registry_mutex_);
    if (!core_->webviews_.contains(label_)) return std::unexpected(no_webview(label_));
  }
  // On the main thread a failure to start the script is the return value, and `done` is not called
  // here.
  if (core_->main_inline()) return core_->backend_->eval_script(label_, script, std::move(done));
  auto core = core_;
  auto label = label_;
  if (!core_->post([core, label, script, done = std::move(done)] {
        // The caller has already been told of success by now, so a failure to start can only be
        // reported through `done`. eval_script gets a copy, which leaves this one usable.
        if (auto ran = core->backend_->eval_script(label, script, done); !ran) done(std::unexpected(ran.error()));
      })) {
    return std::unexpected(kExiting);
  }
  return {};
}

Result<std::string> HostWebview::url() const { return AppHost(core_).webview_url(label_); }

}  // namespace parvello::host
