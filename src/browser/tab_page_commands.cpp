#include "src/browser/tab_page_commands.h"

#include <optional>
#include <vector>

#include "platform/log/log.h"
#include "src/browser/content_webview.h"
#include "src/store/settings.h"
#include "src/browser/content_tab.h"
#include "src/browser/leave_question.h"
#include "src/tab_model/app_handles.h"
#include "src/tab_model/command_caller.h"

namespace parvello {

namespace {

using host::AppHost;
using host::Invocation;
using runtime::Task;

std::string unknown_tab(const std::string& tab_id) { return "unknown tab id: " + tab_id; }

// The tab's window and webview label, after the two lookup steps.
struct TabAt {
  std::string window_label;
  std::string label;
};

host::Result<TabAt> look_up_tab(BrowserState& state, const std::string& tab_id) {
  auto window_label = tab_window_label(state, tab_id);
  if (!window_label) return std::unexpected(window_label.error());
  auto label = tab_webview_lookup(state, *window_label, tab_id);
  if (!label) return std::unexpected(label.error());
  return TabAt{*window_label, *label};
}

bool is_live(const AppHost& app, const std::string& label) {
  auto webview = app.find_webview(label);
  return webview && webview->kind() == host::WebviewKind::Content;
}

// Posts one engine call; the posting's failure is the answer. What the
// engine says later is only logged.
host::Result<> post_engine_call(const AppHost& app, const std::string& label, const char* what,
                                host::Result<> (host::EngineWebview::*call)()) {
  return app.with_native_webview(label, [what, call](host::EngineWebview& engine) {
    if (auto done = (engine.*call)(); !done) log::log_line(std::string("parvello: could not ") + what + ": " + done.error());
  });
}

// The state and the tab; the failure is the answer.
struct Resolved {
  std::shared_ptr<BrowserState> state;
  TabAt tab;
};

host::Result<Resolved> resolve(const AppHost& app, const Invocation& inv, const std::string& tab_id) {
  auto state = state_of(app, inv);
  if (!state) return std::unexpected(state.error());
  auto tab = look_up_tab(**state, tab_id);
  if (!tab) return std::unexpected(tab.error());
  return Resolved{*state, *tab};
}

}  // namespace

host::Result<std::string> tab_webview_lookup(BrowserState& state, const std::string& window_label,
                                             const std::string& tab_id) {
  auto label = state.strips.with([&](std::vector<WindowTabs>& strips) -> std::optional<std::string> {
    const TabRecord* tab = find_tab(strip_for_window(strips, window_label), tab_id);
    return tab ? std::optional(tab->label) : std::nullopt;
  });
  if (!label) return std::unexpected(unknown_tab(tab_id));
  return *label;
}

host::Result<> go_in_history(const AppHost& app, BrowserState& state, const std::string& tab_id, int step) {
  auto tab = look_up_tab(state, tab_id);
  if (!tab) return std::unexpected(tab.error());
  if (is_live(app, tab->label)) {
    // The page's own session history decides.
    return post_engine_call(app, tab->label, step < 0 ? "go back" : "go forward",
                            step < 0 ? &host::EngineWebview::go_back : &host::EngineWebview::go_forward);
  }
  auto target = state.strips.with([&](std::vector<WindowTabs>& strips) -> std::optional<TabTarget> {
    TabRecord* t = find_tab(strip_for_window(strips, tab->window_label), tab_id);
    if (!t) return std::nullopt;
    const auto position = static_cast<std::int64_t>(t->history_index) + step;
    if (position < 0 || position >= static_cast<std::int64_t>(t->target_history.size())) return std::nullopt;
    t->history_index = static_cast<std::uint64_t>(position);
    return t->target_history[t->history_index];
  });
  if (!target) return {};
  return content_tab::navigate_tab_to(app, state, tab_id, *target, true);
}

bool replaces_page_by_closing(const TabTarget& target) { return target.kind != TabTarget::Kind::Web; }

namespace {

// Typed text or the home page to the tab. A page the browser shows itself
// replaces the tab's page by closing it rather than by a load, so the page
// is first asked whether it may go, as a load asks it: a page that keeps
// the user keeps the tab as it is; one that lets go is told it is unloaded,
// as a load would tell it.
Task<Answered<void>> navigate_asking(AppHost app, std::shared_ptr<BrowserState> state, std::string tab_id,
                                     TypedText input) {
  const std::optional<TabTarget> target = typed_target(app, input);
  if (target && replaces_page_by_closing(*target)) {
    // The typed text is for the tab on show: its question needs no showing.
    if (!co_await page_lets_tab_close(app, tab_id, nullptr)) co_return Answered<void>{};
    let_page_go(app, tab_id);
  }
  co_return navigate_tab_to_input(app, *state, tab_id, input);
}

}  // namespace

Task<Answered<void>> navigate_tab_command(AppHost app, const Invocation& inv, std::string tab_id, TypedText url) {
  auto state = state_of(app, inv);
  if (!state) co_return std::unexpected(state.error());
  co_return co_await navigate_asking(app, *state, std::move(tab_id), std::move(url));
}

Task<Answered<void>> go_home_command(AppHost app, const Invocation& inv, std::string tab_id) {
  auto state = state_of(app, inv);
  if (!state) co_return std::unexpected(state.error());
  std::optional<std::string> home;
  if (auto store = managed_store_of(app)) home = read_setting(*store, &SettingsFile::homepage);
  co_return co_await navigate_asking(app, *state, std::move(tab_id), TypedText::home_page(home.value_or("parvello//newtab")));
}

Task<Answered<void>> stop_tab_command(AppHost app, const Invocation& inv, std::string tab_id) {
  auto found = resolve(app, inv, tab_id);
  if (!found) co_return std::unexpected(found.error());
  if (is_live(app, found->tab.label)) (void)post_engine_call(app, found->tab.label, "stop a page", &host::EngineWebview::stop);
  const bool changed = found->state->strips.with([&](std::vector<WindowTabs>& strips) {
    for (WindowTabs& strip : strips) {
      for (TabRecord& t : strip.tabs) {
        if (t.label != found->tab.label) continue;
        const bool was = t.loading;
        t.loading = false;
        return was;
      }
    }
    return false;
  });
  if (changed) content_tab::emit_tabs_changed_for_tab(app, found->tab.label);
  co_return Answered<void>{};
}

Task<Answered<void>> reload_tab_command(AppHost app, const Invocation& inv, std::string tab_id) {
  auto found = resolve(app, inv, tab_id);
  if (!found) co_return std::unexpected(found.error());
  auto failed_url = found->state->strips.with([&](std::vector<WindowTabs>& strips) -> std::optional<std::string> {
    const TabRecord* t = find_tab(strip_for_window(strips, found->tab.window_label), tab_id);
    if (!t || t->target.kind != TabTarget::Kind::Failed) return std::nullopt;
    return t->target.text;
  });
  // The failed address is the tab's own, stored from its page: never typed text.
  if (failed_url) {
    auto target = resolve_stored_address(StoredAddress::kept(std::move(*failed_url)));
    if (!target) co_return std::unexpected(std::string("empty address"));
    co_return content_tab::navigate_tab_to(app, *found->state, tab_id, *target, true);
  }
  if (!is_live(app, found->tab.label)) {
    // A released tab stays released; an internal page stays as it is.
    content_tab::emit_tabs_changed_for_tab(app, found->tab.label);
    co_return Answered<void>{};
  }
  co_return post_engine_call(app, found->tab.label, "reload a page", &host::EngineWebview::reload);
}

Task<Answered<void>> go_back_command(AppHost app, const Invocation& inv, std::string tab_id) {
  auto state = state_of(app, inv);
  if (!state) co_return std::unexpected(state.error());
  co_return go_in_history(app, **state, tab_id, -1);
}

Task<Answered<void>> go_forward_command(AppHost app, const Invocation& inv, std::string tab_id) {
  auto state = state_of(app, inv);
  if (!state) co_return std::unexpected(state.error());
  co_return go_in_history(app, **state, tab_id, 1);
}

Task<Answered<void>> print_tab_command(AppHost app, const Invocation& inv, std::string tab_id) {
  auto found = resolve(app, inv, tab_id);
  if (!found) co_return std::unexpected(found.error());
  if (!is_live(app, found->tab.label)) co_return std::unexpected(std::string("this page cannot be printed"));
  co_return post_engine_call(app, found->tab.label, "print a page", &host::EngineWebview::print);
}

Task<Answered<void>> toggle_devtools_command(AppHost app, const Invocation& inv, std::string tab_id) {
  auto found = resolve(app, inv, tab_id);
  if (!found) co_return std::unexpected(found.error());
  if (!is_live(app, found->tab.label)) {
    co_return std::unexpected(std::string("this page has nothing to inspect"));
  }
  // The engine cannot tell whether its tools are open, so every toggle opens
  // them (an open tools window comes to the front).
  (void)post_engine_call(app, found->tab.label, "open the developer tools", &host::EngineWebview::open_devtools);
  co_return Answered<void>{};
}

}  // namespace parvello
