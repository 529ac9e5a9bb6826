/*
 * Finds the window that now holds a page's tab, forwards two tab actions to the application's
 * table, and leaves follow-up work to the async runtime.
 */
#include "src/browser/content_tab.h"

namespace parvello::content_tab {

using host::AppHost;

void detach(const AppHost& app, std::function<void()> job) {
  // The job is passed as a parameter because the coroutine frame keeps parameters; a capture would
  // die with this temporary lambda.
  app.spawn_task([](std::function<void()> work) -> runtime::Task<void> {
    work();
    co_return;
  }(std::move(job)));
}

std::shared_ptr<BrowserState> browser_state_or_null(const AppHost& app) { return app.try_state<BrowserState>(); }

std::string window_of_page(const AppHost& app, std::string_view label, const std::string& built_in) {
  auto state = app.try_state<BrowserState>();
  // Without a managed state there are no strips to search, so the build window answers here too.
  if (!state) return built_in;
  return find_tab_window(*state, label).value_or(built_in);
}

void emit_tabs_changed_for_tab(const AppHost& app, std::string_view label) {
  tab_actions_of(app).emit_tabs_changed_for_tab(app, label);
}

host::Result<> navigate_tab_to(const AppHost& app, BrowserState& state, const std::string& tab_id,
                               const TabTarget& target, bool record) {
  return tab_actions_of(app).navigate_tab_to(app, state, tab_id, target, record);
}

}  // namespace parvello::content_tab
