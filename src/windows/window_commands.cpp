#include "src/windows/window_commands.h"

#include <functional>

#include "src/store/closed_tabs.h"
#include "src/tab_model/address.h"
#include "src/tab_model/page_ports.h"
#include "src/windows/browser_windows.h"
#include "src/tab_model/command_caller.h"
#include "src/windows/layout.h"
#include "src/windows/session.h"
#include "src/windows/startup.h"
#include "src/windows/tab_commands.h"
#include "src/windows/tab_snapshot.h"
#include "src/windows/tabs.h"

namespace parvello {

namespace {

using host::AppHost;
using host::Invocation;
using runtime::Task;

// The set_*_height and set_panel_width commands: the caller window's inset,
// laid out again.
template <Inset which>
Answered<void> set_inset(const AppHost& app, const Invocation& inv, double value) {
  auto caller = caller_of(app, inv);
  if (!caller) return std::unexpected(caller.error());
  set_window_inset(app, *caller->state, caller->window.label(), which, value);
  return {};
}

// Async commands: coroutines take everything they use as parameters.
// The new window's label.
Task<Answered<std::string>> create_window_task(AppHost app, WindowKind kind) {
  WindowRequest request{ProfileId{std::string(kDefaultProfile)}, std::nullopt, false, kind};
  co_return create_browser_window(app, request, {});
}

// A new tab showing `target` in the caller's window, in front or, with
// `background`, behind its active tab; `source` says where its address came
// from (tab_address.h). Not a coroutine: g++ 12 warns falsely about a record
// built inside a coroutine's frame.
Answered<TabView> create_tab(const AppHost& app, const Invocation& inv, const TabTarget& target,
                             std::optional<std::uint64_t> predecessor, bool background, AddressSource source) {
  auto caller = caller_of(app, inv);
  if (!caller) return std::unexpected(caller.error());
  BrowserState& state = *caller->state;
  const std::string& label = caller->window.label();
  const bool minimal = state.window_manager.with([&](const WindowManager& wm) {
    const WindowRecord* r = wm.find(label);
    return r && r->minimal;
  });
  if (minimal) return std::unexpected(std::string("this window does not take new tabs"));
  auto tab = background ? open_tab_behind(app, state, label, target, source)
                        : open_tab(app, state, label, target, false, source);
  if (!tab) return std::unexpected(tab.error());
  if (predecessor) {
    tab->predecessor_visit_id = *predecessor;
    state.strips.with([&](auto& strips) {
      if (TabRecord* t = find_tab(strip_for_window(strips, label), tab->id)) {
        t->predecessor_visit_id = *predecessor;
      }
    });
  }
  return tab_view(*tab);
}

}  // namespace

Task<Answered<std::string>> create_window_command(AppHost app, const Invocation&) {
  return create_window_task(std::move(app), WindowKind::Normal);
}

Task<Answered<std::string>> create_private_window_command(AppHost app, const Invocation&) {
  return create_window_task(std::move(app), WindowKind::Incognito);
}

Task<Answered<TabView>> create_tab_command(AppHost app, const Invocation& inv, std::optional<TypedText> url,
                                           std::optional<std::uint64_t> predecessor,
                                           std::optional<bool> background) {
  // Without text, the New Tab page.
  auto target = url ? typed_address_target(app, *url) : TabTarget::internal(InternalRoute::NewTab);
  if (!target) co_return std::unexpected(std::string("empty address"));
  co_return create_tab(app, inv, *target, predecessor, background.value_or(false), AddressSource::Browser);
}

Task<Answered<void>> open_stored_address_command(AppHost app, const Invocation& inv, StoredAddress url,
                                                 std::optional<std::string> tab_id,
                                                 std::optional<std::uint64_t> predecessor,
                                                 std::optional<bool> background, std::optional<bool> from_page) {
  auto target = stored_address_target(url);
  if (!target) co_return std::unexpected(std::move(target.error()));
  if (!tab_id) {
    // A page's link or popup shows in the new tab only once its document commits.
    const AddressSource source = from_page.value_or(false) ? AddressSource::Page : AddressSource::Browser;
    auto opened = create_tab(app, inv, *target, predecessor, background.value_or(false), source);
    if (!opened) co_return std::unexpected(std::move(opened.error()));
    co_return Answered<void>{};
  }
  auto state = state_of(app, inv);
  if (!state) co_return std::unexpected(state.error());
  if (auto window = tab_window_label(**state, *tab_id); !window) co_return std::unexpected(window.error());
  // A page the browser shows itself replaces the tab's page by closing it,
  // not by a load: the page is asked first, as a load asks it, and one that
  // keeps the user keeps the tab as it is; one that lets go is told it is
  // unloaded, as a load would tell it. The address is opened from the tab on
  // show: its question needs no showing.
  if (target->kind != TabTarget::Kind::Web) {
    auto content = content_webviews_of(app);
    if (content && content->ask_to_close) {
      if (!co_await content->ask_to_close(app, *tab_id, nullptr)) co_return Answered<void>{};
      if (content->let_go) content->let_go(app, *tab_id);
    }
  }
  co_return navigate_tab_to(app, **state, *tab_id, *target, true);
}

Task<Answered<void>> activate_tab_command(AppHost app, const Invocation& inv, std::string tab_id) {
  auto state = state_of(app, inv);
  if (!state) co_return std::unexpected(state.error());
  co_return activate_tab_in_window(app, **state, tab_id);
}

Task<Answered<void>> focus_tab_command(AppHost app, const Invocation& inv, std::string tab_id) {
  auto state = state_of(app, inv);
  if (!state) co_return std::unexpected(state.error());
  auto window_label = tab_window_label(**state, tab_id);
  if (!window_label) co_return std::unexpected(window_label.error());
  if (auto done = activate_tab_in_window(app, **state, tab_id); !done) co_return std::unexpected(done.error());
  if (auto window = app.find_window(*window_label)) {
    (void)window->unminimize();
    (void)window->show();
    (void)window->set_focus();
  }
  co_return Answered<void>{};
}

Task<Answered<bool>> set_tab_muted_command(AppHost app, const Invocation& inv, std::string tab_id, bool muted) {
  auto state = state_of(app, inv);
  if (!state) co_return std::unexpected(state.error());
  co_return mute_tab(app, **state, tab_id, muted);
}

Task<Answered<std::string>> browser_ui_ready_command(AppHost app, const Invocation& inv) {
  auto caller = caller_of(app, inv);
  if (!caller) co_return std::unexpected(caller.error());
  const std::shared_ptr<BrowserState> state = caller->state;
  const std::string label = caller->window.label();
  // A named callable: g++ 12 mishandles temporaries with captures inside co_await.
  std::function<StartupOutcome()> decide = [app, state, label] {
    // The window's first tabs come one by one; the file takes them at once.
    SessionSaveHold hold(app);
    return resolve_startup_tabs(app, *state, label);
  };
  auto decided = co_await app.spawn_blocking_task(decide);
  const StartupOutcome outcome = decided ? *decided : StartupOutcome::Existing;
  emit_tabs_changed(app, label);
  co_return std::string(startup_outcome_text(outcome));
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

void add_windows_commands(CommandHandlers& handlers) {
  // Sync: each answers inside the dispatcher's call on the main thread.
  handlers.add<"window_info">([](const AppHost& app, const Invocation& inv) -> Answered<WindowInfo> {
    auto caller = caller_of(app, inv);
    if (!caller) return std::unexpected(caller.error());
    return window_info(*caller->state, caller->window.label());
  });
  handlers.add<"get_tabs">([](const AppHost& app, const Invocation& inv) -> Answered<std::vector<TabView>> {
    auto caller = caller_of(app, inv);
    if (!caller) return std::unexpected(caller.error());
    return tab_views(window_tabs_snapshot(*caller->state, caller->window.label()));
  });
  handlers.add<"get_open_tabs">([](const AppHost& app, const Invocation& inv) -> Answered<std::vector<OpenTab>> {
    auto state = state_of(app, inv);
    if (!state) return std::unexpected(state.error());
    return open_tabs(**state);
  });
  handlers.add<"get_closed_tabs">([](const AppHost& app, const Invocation& inv) -> Answered<std::vector<ClosedTab>> {
    // Without the browser state there is no browser to have closed tabs.
    if (auto state = state_of(app, inv); !state) return std::unexpected(state.error());
    auto store = managed_store_of(app);
    if (!store) return std::vector<ClosedTab>{};
    return closed_tabs_snapshot(*store);
  });
  handlers.add<"set_chrome_height">(&set_inset<Inset::ChromeHeight>);
  handlers.add<"set_panel_width">(&set_inset<Inset::PanelWidth>);
  handlers.add<"set_find_height">(&set_inset<Inset::FindHeight>);
  handlers.add<"toggle_fullscreen">([](const AppHost& app, const Invocation& inv) -> Answered<bool> {
    auto caller = caller_of(app, inv);
    if (!caller) return std::unexpected(caller.error());
    return toggle_fullscreen(caller->window);
  });
  // Async: each runs as a task.
  handlers.add<"create_window">(&create_window_command);
  handlers.add<"create_private_window">(&create_private_window_command);
  handlers.add<"create_tab">(&create_tab_command);
  handlers.add<"open_stored_address">(&open_stored_address_command);
  handlers.add<"activate_tab">(&activate_tab_command);
  handlers.add<"focus_tab">(&focus_tab_command);
  handlers.add<"set_tab_muted">(&set_tab_muted_command);
  handlers.add<"browser_ui_ready">(&browser_ui_ready_command);
  add_tab_commands(handlers);
}

}  // namespace parvello
