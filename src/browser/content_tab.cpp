#include "src/browser/content_tab.h"

namespace parvello::content_tab {

using host::AppHost;

void detach(const AppHost& app, std::function<void()> job) {
  app.spawn_task([](std::function<void()> work) -> runtime::Task<void> {
    work();
    co_return;
  }(std::move(job)));
}

std::shared_ptr<BrowserState> state_of(const AppHost& app) { return app.try_state<BrowserState>(); }

void emit_tabs_changed_for_tab(const AppHost& app, BrowserState& state, std::string_view label) {
  if (auto actions = tab_actions_of(app); actions && actions->emit_tabs_changed_for_tab) {
    actions->emit_tabs_changed_for_tab(app, state, label);
  }
}

host::Result<> navigate_tab_to(const AppHost& app, BrowserState& state, const std::string& tab_id,
                               const TabTarget& target, bool record) {
  auto actions = tab_actions_of(app);
  if (!actions || !actions->navigate_tab_to) return std::unexpected(std::string("no tabs in this application"));
  return actions->navigate_tab_to(app, state, tab_id, target, record);
}

}  // namespace parvello::content_tab
