#include "src/windows/window_commands.h"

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

// Sync commands: answer inside the dispatcher's call.
using SyncBody = host::CommandResult (*)(const AppHost&, BrowserState&, Invocation&);

template <SyncBody body>
void run_sync(const AppHost& app, Invocation inv) {
  auto state = state_of(app, inv);
  if (!state) return reply(inv, std::unexpected(state.error()));
  reply(inv, body(app, **state, inv));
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
host::CommandResult set_inset(const AppHost& app, BrowserState& state, Invocation& inv) {
  auto window = caller_window(app, inv);
  if (!window) return std::unexpected(window.error());
  auto value = host::decode_command_arg<double>(inv, which == Inset::PanelWidth ? "width" : "height");
  if (!value) return std::unexpected(value.error());
  set_window_inset(app, state, window->label(), which, *value);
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
  auto label = create_browser_window(app, request, {});
  if (!label) co_return reply(inv, std::unexpected(label.error()));
  reply(inv, json::Value(*label));
}

Task<void> create_tab_task(AppHost app, Invocation inv) {
  auto state = state_of(app, inv);
  if (!state) co_return reply(inv, std::unexpected(state.error()));
  auto url = host::decode_command_arg<std::optional<std::string>>(inv, "url");
  if (!url) co_return reply(inv, std::unexpected(url.error()));
  auto predecessor = host::decode_command_arg<std::optional<std::uint64_t>>(inv, "predecessorVisitId");
  if (!predecessor) co_return reply(inv, std::unexpected(predecessor.error()));
  auto window = caller_window(app, inv);
  if (!window) co_return reply(inv, std::unexpected(window.error()));
  const bool minimal = (*state)->window_manager.with([&](const WindowManager& wm) {
    const WindowRecord* r = wm.find(window->label());
    return r && r->minimal;
  });
  if (minimal) co_return reply(inv, std::unexpected(std::string("this window does not take new tabs")));
  auto tab = open_tab(app, **state, window->label(), url->value_or("parvello//newtab"), false);
  if (!tab) co_return reply(inv, std::unexpected(tab.error()));
  if (*predecessor) {
    tab->predecessor_visit_id = *predecessor;
    (*state)->strips.with([&](auto& strips) {
      if (TabRecord* t = find_tab(strip_for_window(strips, window->label()), tab->id)) {
        t->predecessor_visit_id = *predecessor;
      }
    });
  }
  reply(inv, tab_json(*tab));
}

Task<void> activate_tab_task(AppHost app, Invocation inv) {
  auto state = state_of(app, inv);
  if (!state) co_return reply(inv, std::unexpected(state.error()));
  auto id = host::decode_command_arg<std::string>(inv, "tabId");
  if (!id) co_return reply(inv, std::unexpected(id.error()));
  auto done = activate_tab_in_window(app, **state, *id);
  if (!done) co_return reply(inv, std::unexpected(done.error()));
  reply(inv, json::Value());
}

Task<void> focus_tab_task(AppHost app, Invocation inv) {
  auto state = state_of(app, inv);
  if (!state) co_return reply(inv, std::unexpected(state.error()));
  auto id = host::decode_command_arg<std::string>(inv, "tabId");
  if (!id) co_return reply(inv, std::unexpected(id.error()));
  auto window_label = tab_window_label(**state, *id);
  if (!window_label) co_return reply(inv, std::unexpected(window_label.error()));
  if (auto done = activate_tab_in_window(app, **state, *id); !done) co_return reply(inv, std::unexpected(done.error()));
  if (auto window = app.find_window(*window_label)) {
    (void)window->unminimize();
    (void)window->show();
    (void)window->set_focus();
  }
  reply(inv, json::Value());
}

Task<void> set_tab_muted_task(AppHost app, Invocation inv) {
  auto state = state_of(app, inv);
  if (!state) co_return reply(inv, std::unexpected(state.error()));
  auto id = host::decode_command_arg<std::string>(inv, "tabId");
  if (!id) co_return reply(inv, std::unexpected(id.error()));
  auto muted = host::decode_command_arg<bool>(inv, "muted");
  if (!muted) co_return reply(inv, std::unexpected(muted.error()));
  auto done = mute_tab(app, **state, *id, *muted);
  if (!done) co_return reply(inv, std::unexpected(done.error()));
  reply(inv, json::Value(*done));
}

Task<void> browser_ui_ready_task(AppHost app, Invocation inv) {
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

}  // namespace

std::vector<WindowCommand> window_commands() {
  auto async = [](std::string_view name, auto task) { return WindowCommand{name, {}, task}; };
  auto sync = [](std::string_view name, auto handler) { return WindowCommand{name, handler, {}}; };
  return {
      sync("window_info", &run_sync<window_info>),
      sync("get_tabs", &run_sync<get_tabs>),
      sync("get_open_tabs", &run_sync<get_open_tabs>),
      sync("get_closed_tabs", &run_sync<get_closed_tabs>),
      sync("set_chrome_height", &run_sync<set_inset<Inset::ChromeHeight>>),
      sync("set_panel_width", &run_sync<set_inset<Inset::PanelWidth>>),
      sync("set_find_height", &run_sync<set_inset<Inset::FindHeight>>),
      sync("toggle_fullscreen", &run_sync<fullscreen>),
      async("create_window",
            [](AppHost app, Invocation inv) { return create_window_task(std::move(app), std::move(inv), WindowKind::Normal); }),
      async("create_private_window",
            [](AppHost app, Invocation inv) {
              return create_window_task(std::move(app), std::move(inv), WindowKind::Incognito);
            }),
      async("create_tab", &create_tab_task),
      async("activate_tab", &activate_tab_task),
      async("focus_tab", &focus_tab_task),
      async("set_tab_muted", &set_tab_muted_task),
      async("browser_ui_ready", &browser_ui_ready_task),
  };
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
