#include "src/lib/first_run_gate.h"

#include "context/app_context.h"
#include "src/lib/dispatcher.h"
#include "src/lib/settings_flags.h"

namespace parvello {

namespace {

host::CommandResult failed(const std::string& text) { return std::unexpected(text); }

void finish_setup(const host::AppHost& app, SettingsFlags& flags) {
  flags.mark_bui_complete();
  app.emit_event(std::string(kBuiCompletedEvent), json::Value());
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
  auto flags = app.try_state<SettingsFlags>();
  if (flags && flags->bui_complete()) return main.show();
  auto setup = app.create_window(setup_window_config());
  if (!setup) return std::unexpected(setup.error());
  setup->on_window_event([app](const host::WindowEvent& event) { on_setup_window_event(app, event); });
  return {};
}

void on_setup_window_event(const host::AppHost& app, const host::WindowEvent& event) {
  if (event.kind != host::WindowEvent::Kind::Destroyed) return;
  if (auto flags = app.try_state<SettingsFlags>()) finish_setup(app, *flags);
  if (auto main = app.find_window("main")) {
    (void)main->show();
    (void)main->set_focus();
  }
}

void bui_complete_command(const host::AppHost& app, host::Invocation invocation) {
  auto flags = app.state<SettingsFlags>("store", "bui_complete");
  if (!flags) return answer(invocation, failed(flags.error()));
  answer(invocation, json::Value((*flags)->bui_complete()));
}

void complete_bui_command(const host::AppHost& app, host::Invocation invocation) {
  auto flags = app.state<SettingsFlags>("store", "complete_bui");
  if (!flags) return answer(invocation, failed(flags.error()));
  auto caller = app.find_window(invocation.window_label);
  if (!caller) return answer(invocation, failed("window not found: " + invocation.window_label));
  finish_setup(app, **flags);
  if (auto r = caller->hide(); !r) return answer(invocation, failed(r.error()));
  auto main = app.find_window("main");
  if (!main) return answer(invocation, failed(std::string(kMainUnavailable)));
  if (auto r = main->show(); !r) return answer(invocation, failed(r.error()));
  if (auto r = main->set_focus(); !r) return answer(invocation, failed(r.error()));
  if (auto r = caller->close(); !r) return answer(invocation, failed(r.error()));
  answer(invocation, json::Value());
}

}  // namespace parvello
