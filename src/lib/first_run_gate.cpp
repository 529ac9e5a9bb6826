#include "src/lib/first_run_gate.h"

#include "context/app_context.h"
#include "src/dispatch/event_emit.h"
#include "src/dispatch/dispatcher.h"
#include "src/lib/store_wiring.h"
#include "src/store/settings.h"

namespace parvello {

namespace {

std::unexpected<std::string> failed(const std::string& text) { return std::unexpected(text); }

// The first run ends for this process even when its flag cannot be saved
// (the Store logs why and keeps it in memory): the browser windows start
// either way, and the flow shows again at the next start. The answer is the
// failed save's text.
std::expected<void, std::string> finish_setup(const host::AppHost& app, Store& store) {
  auto saved = mark_bui_complete(store);
  send_event<"bui-completed">(app);
  return saved;
}

// The framework places new windows itself; the first-run window is put in
// the middle of the first monitor instead.
void centre_on_monitor(const host::AppHost& app, const host::HostWindow& window, host::LogicalSize size) {
  auto monitors = app.monitors();
  if (!monitors || monitors->empty()) return;
  const host::Monitor& m = monitors->front();
  auto width = static_cast<std::int64_t>(size.width * m.scale_factor);
  auto height = static_cast<std::int64_t>(size.height * m.scale_factor);
  (void)window.set_position({static_cast<std::int32_t>(m.position.x + (std::int64_t{m.size.width} - width) / 2),
                             static_cast<std::int32_t>(m.position.y + (std::int64_t{m.size.height} - height) / 2)});
}

}  // namespace

host::WindowConfig setup_window_config() {
  host::WindowConfig config = main_window_config();
  config.label = "setup";
  config.title = "Welcome to Parvello";
  config.size = {900, 660};
  config.min_size = host::LogicalSize{760, 600};
  config.resizable = false;
  config.visible = true;
  config.decorations = true;
  return config;
}

host::Result<> run_first_run_gate(const host::AppHost& app, const host::HostWindow& main) {
  auto store = managed_store(app);
  if (store && store_bui_complete(*store)) return main.show();
  const host::WindowConfig config = setup_window_config();
  auto setup = app.create_window(config);
  if (!setup) return std::unexpected(setup.error());
  centre_on_monitor(app, *setup, config.size);
  // The handler lives in the window's own record, so it holds the
  // application weakly.
  setup->on_window_event([weak = std::weak_ptr<host::HostCore>(app.core())](const host::WindowEvent& event) {
    if (auto core = weak.lock()) on_setup_window_event(host::AppHost(core), event);
  });
  return {};
}

void on_setup_window_event(const host::AppHost& app, const host::WindowEvent& event) {
  if (event.kind != host::WindowEvent::Kind::Destroyed) return;
  if (auto store = managed_store(app)) (void)finish_setup(app, *store);
  if (auto main = app.find_window("main")) {
    (void)main->show();
    (void)main->set_focus();
  }
}

Answered<bool> bui_complete_command(const host::AppHost& app, const host::Invocation&) {
  auto store = managed_store(app, "bui_complete");
  if (!store) return failed(store.error());
  return store_bui_complete(**store);
}

Answered<void> complete_bui_command(const host::AppHost& app, const host::Invocation& invocation) {
  auto store = managed_store(app, "complete_bui");
  if (!store) return failed(store.error());
  auto caller = app.find_window(invocation.window_label);
  if (!caller) return failed("window not found: " + invocation.window_label);
  // An unsaved finish leaves the calling window where it is, so the flow can
  // say so; closing it then brings `main` forward.
  if (auto r = finish_setup(app, **store); !r) return failed(r.error());
  if (auto r = caller->hide(); !r) return failed(r.error());
  auto main = app.find_window("main");
  if (!main) return failed(std::string(kMainUnavailable));
  if (auto r = main->show(); !r) return failed(r.error());
  if (auto r = main->set_focus(); !r) return failed(r.error());
  if (auto r = caller->close(); !r) return failed(r.error());
  return {};
}

}  // namespace parvello
