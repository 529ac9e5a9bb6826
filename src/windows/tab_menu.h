// The native context menu of a tab: built from the tab's state, popped up in
// the calling window, its choice carried out by the tab workers.
#pragma once

#include <string>

#include "platform/host/app_host.h"
#include "src/tab_model/browser_state.h"

namespace parvello {

struct TabMenuState {
  bool pinned = false;
  bool muted = false;
  bool grouped = false;
  bool collapsed = false;
  bool several_tabs = false;
  bool not_last = false;
  bool next_window = false;
};

// The items, in order; a failing condition leaves its item out.
host::Menu tab_menu(const TabMenuState& tab);

// Looks for the tab in the calling window only; keeps the menu's target as
// the one `MenuContext` before the menu shows.
host::Result<> show_tab_menu(const host::AppHost& app, BrowserState& state, const std::string& window_label,
                             const std::string& tab_id);
// Carries out a "ctx-tab-" choice; a failure is logged.
runtime::Task<void> tab_menu_action_task(host::AppHost app, std::string item_id, std::string tab_id);

}  // namespace parvello
