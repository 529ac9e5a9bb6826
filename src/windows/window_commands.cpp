#include "src/windows/window_commands.h"

#include <functional>

#include "src/store/closed_tabs.h"
#include "src/windows/browser_windows.h"
#include "src/windows/layout.h"
#include "src/windows/session.h"
#include "src/windows/startup.h"
#include "src/windows/tab_snapshot.h"
#include "src/windows/tabs.h"

namespace parvello {

namespace {

using host::AppHost;
using host::Invocation;
using runtime::Task;

void reply(Invocation& inv, host::CommandResult result) { host::answer_command(inv.resolver, std::move(result)); }

host::Result<std::shared_ptr<BrowserState>> state_of(const AppHost& app, const Invocation& inv) {
  return app.state<BrowserState>("state", inv.command);
}

host::Result<host::HostWindow> caller_window(const AppHost& app, const Invocation& inv) {
  auto window = app.find_window(inv.window_label);
  if (!window) return std::unexpected("window not found: " + inv.window_label);
  return *window;
}

// Sync commands answer inside the dispatcher's call.
template <class... Args>
using SyncBody = host::CommandResult (*)(const AppHost&, BrowserState&, Invocation&, Args...);

template <class... Args>
void run_sync(SyncBody<Args...> body, const AppHost& app, Invocation inv, Args... args) {
  auto state = state_of(app, inv);
  if (!state) return reply(inv, std::unexpected(state.error()));
  reply(inv, body(app, **state, inv, std::move(args)...));
}

host::CommandResult window_info(const AppHost& app, BrowserState& state, Invocation& inv) {
  auto window = caller_window(app, inv);
  if (!window) return std::unexpected(window.error());
  return window_info_json(state, window->label());
}

host::CommandResult get_tabs(const AppHost& app, BrowserState& state, Invocation& inv) {
  auto window = caller_window(app, inv);
  if (!window) return std::unexpected(window.error());
  return tabs_changed_payload(window_tabs_snapshot(state, window->label()));
}

host::CommandResult get_open_tabs(const AppHost&, BrowserState& state, Invocation&) { return open_tabs_json(state); }

host::CommandResult get_closed_tabs(const AppHost& app, BrowserState&, Invocation&) {
  auto store = managed_store_of(app);
  if (!store) return json::Value(json::Array{});
  return json::to_value(closed_tabs_snapshot(*store));
}

template <Inset which>
host::CommandResult set_inset(const AppHost& app, BrowserState& state, Invocation& inv, double value) {
  auto window = caller_window(app, inv);
  if (!window) return std::unexpected(window.error());
  set_window_inset(app, state, window->label(), which, value);
  return json::Value();
}

host::CommandResult fullscreen(const AppHost& app, BrowserState&, Invocation& inv) {
  auto window = caller_window(app, inv);
  if (!window) return std::unexpected(window.error());
  auto now = toggle_fullscreen(*window);
  if (!now) return std::unexpected(now.error());
  return json::Value(*now);
}

// Async commands: coroutines take everything they use as parameters.
Task<void> create_window_task(AppHost app, Invocation inv, WindowKind kind) {
  WindowRequest request{ProfileId{std::string(kDefaultProfile)}, std::nullopt, false, kind};
  auto label = create_requested_window(app, request);
  if (!label) co_return reply(inv, std::unexpected(label.error()));
  reply(inv, json::Value(*label));
}

}  // namespace

void window_info_command(const AppHost& app, Invocation inv) { run_sync(&window_info, app, std::move(inv)); }
void get_tabs_command(const AppHost& app, Invocation inv) { run_sync(&get_tabs, app, std::move(inv)); }
void get_open_tabs_command(const AppHost& app, Invocation inv) { run_sync(&get_open_tabs, app, std::move(inv)); }
void get_closed_tabs_command(const AppHost& app, Invocation inv) { run_sync(&get_closed_tabs, app, std::move(inv)); }
void set_chrome_height_command(const AppHost& app, Invocation inv, double height) {
  run_sync(&set_inset<Inset::ChromeHeight>, app, std::move(inv), height);
}
void set_panel_width_command(const AppHost& app, Invocation inv, double width) {
  run_sync(&set_inset<Inset::PanelWidth>, app, std::move(inv), width);
}
void set_find_height_command(const AppHost& app, Invocation inv, double height) {
  run_sync(&set_inset<Inset::FindHeight>, app, std::move(inv), height);
}
void toggle_fullscreen_command(const AppHost& app, Invocation inv) { run_sync(&fullscreen, app, std::move(inv)); }

Task<void> create_window_command(AppHost app, Invocation inv) {
  return create_window_task(std::move(app), std::move(inv), WindowKind::Normal);
}

Task<void> create_private_window_command(AppHost app, Invocation inv) {
  return create_window_task(std::move(app), std::move(inv), WindowKind::Incognito);
}

Task<void> create_tab_command(AppHost app, Invocation inv, std::optional<std::string> url,
                              std::optional<std::uint64_t> predecessor) {
  auto state = state_of(app, inv);
  if (!state) co_return reply(inv, std::unexpected(state.error()));
  auto window = caller_window(app, inv);
  if (!window) co_return reply(inv, std::unexpected(window.error()));
  const bool minimal = (*state)->window_manager.with([&](const WindowManager& wm) {
    const WindowRecord* r = wm.find(window->label());
    return r && r->minimal;
  });
  if (minimal) co_return reply(inv, std::unexpected(std::string("this window does not take new tabs")));
  auto tab = open_requested_tab(app, **state, window->label(), url.value_or("parvello//newtab"));
  if (!tab) co_return reply(inv, std::unexpected(tab.error()));
  if (predecessor) {
    tab->predecessor_visit_id = *predecessor;
    (*state)->strips.with([&](auto& strips) {
      if (TabRecord* t = find_tab(strip_for_window(strips, window->label()), tab->id)) {
        t->predecessor_visit_id = *predecessor;
      }
    });
  }
  reply(inv, tab_json(*tab));
}

Task<void> activate_tab_command(AppHost app, Invocation inv, std::string tab_id) {
  auto state = state_of(app, inv);
  if (!state) co_return reply(inv, std::unexpected(state.error()));
  auto done = activate_tab_in_window(app, **state, tab_id);
  if (!done) co_return reply(inv, std::unexpected(done.error()));
  reply(inv, json::Value());
}

Task<void> focus_tab_command(AppHost app, Invocation inv, std::string tab_id) {
  auto state = state_of(app, inv);
  if (!state) co_return reply(inv, std::unexpected(state.error()));
  auto window_label = tab_window_label(**state, tab_id);
  if (!window_label) co_return reply(inv, std::unexpected(window_label.error()));
  if (auto done = activate_tab_in_window(app, **state, tab_id); !done) co_return reply(inv, std::unexpected(done.error()));
  if (auto window = app.find_window(*window_label)) {
    (void)window->unminimize();
    (void)window->show();
    (void)window->set_focus();
  }
  reply(inv, json::Value());
}

Task<void> set_tab_muted_command(AppHost app, Invocation inv, std::string tab_id, bool muted) {
  auto state = state_of(app, inv);
  if (!state) co_return reply(inv, std::unexpected(state.error()));
  auto done = mute_tab(app, **state, tab_id, muted);
  if (!done) co_return reply(inv, std::unexpected(done.error()));
  reply(inv, json::Value(*done));
}

Task<void> browser_ui_ready_command(AppHost app, Invocation inv) {
  auto state = state_of(app, inv);
  if (!state) co_return reply(inv, std::unexpected(state.error()));
  auto window = caller_window(app, inv);
  if (!window) co_return reply(inv, std::unexpected(window.error()));
  const std::string label = window->label();
  // A named callable: g++ 12 mishandles temporaries with captures inside co_await.
  std::function<StartupOutcome()> decide = [app, state = *state, label] {
    return resolve_startup_tabs(app, *state, label);
  };
  auto decided = co_await app.spawn_blocking_task(decide);
  const StartupOutcome outcome = decided ? *decided : StartupOutcome::Existing;
  emit_tabs_changed(app, **state, label);
  reply(inv, json::Value(startup_outcome_text(outcome)));
}

void setup_browser_windows(const host::AppHost& app, const std::filesystem::path& data_dir) {
  auto state = app.try_state<BrowserState>();
  if (!state) return;
  register_main_window(*state, data_dir);
  if (auto main = app.find_window(std::string(kMainWindowLabel))) watch_browser_window(app, *main);
}

void save_session_on_exit(const host::AppHost& app, const host::RunEvent& event) {
  if (event.kind == host::RunEvent::Kind::ExitRequested || event.kind == host::RunEvent::Kind::Exit) save_session(app);
}

}  // namespace parvello
