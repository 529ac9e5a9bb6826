/*
 * Runs as the builder's menu handler: it empties the `BrowserState` slot first, then looks at the
 * item id.
 */
#include "src/lib/menu_events.h"

#include "src/tab_model/browser_state.h"
#include "src/windows/tab_menu.h"

namespace parvello {

void on_menu_event(host::AppHost& app, const std::string& item_id) {
  auto state = app.try_state<BrowserState>();
  if (!state) return;
  // Reading and clearing share one `with` call, because a moved-from optional still counts as
  // filled.
  auto context = state->menu_context.with([](std::optional<MenuContext>& kept) {
    auto taken = std::move(kept);
    kept.reset();
    return taken;
  });
  if (!context) return;
  if (item_id.starts_with("ctx-tab-")) {
    app.spawn_task(tab_menu_action_task(app, item_id, context->tab));
    return;
  }
  // The page menu's "ctx-" choices belong to page content.
}

}  // namespace parvello
