/*
 * Builds a tab's context menu, pops it up in a window and carries out the item chosen.
 * `show_tab_menu` reads the tab's flags under the strips lock, `tab_menu` turns them into items,
 * and the target is noted in `menu_context` before the popup. `tab_menu_action_task` awaits the
 * three closing choices itself and hands the other ids to `run_tab_menu_action`. The id strings
 * are the only tie between building and carrying out, so both sides must change together.
 */
#include "src/windows/tab_menu.h"

#include <limits>

#include "platform/log/log.h"
#include "src/windows/tab_closing.h"
#include "src/windows/tab_moves.h"
#include "src/windows/tab_state.h"
#include "src/windows/tabs.h"

namespace parvello {

namespace {

host::MenuItem item(std::string id, std::string text) { return host::MenuItem{std::move(id), std::move(text), true, std::nullopt, {}}; }
host::MenuItem separator() { return host::MenuItem{}; }

host::Result<> run_tab_menu_action(const host::AppHost& app, BrowserState& state, const std::string& item_id,
                                   const std::string& tab_id) {
  // Drops a worker's value, such as the new window's label, and keeps its error, so branches with
  // different result types can all return `Result<>`.
  auto ok = [](auto result) -> host::Result<> {
    if (!result) return std::unexpected(result.error());
    return {};
  };
  if (item_id == "ctx-tab-pin") return pin_tab(app, state, tab_id, true);
  if (item_id == "ctx-tab-unpin") return pin_tab(app, state, tab_id, false);
  if (item_id == "ctx-tab-mute") return ok(mute_tab(app, state, tab_id, true));
  if (item_id == "ctx-tab-unmute") return ok(mute_tab(app, state, tab_id, false));
  if (item_id == "ctx-tab-duplicate") return ok(duplicate_tab_record(app, state, tab_id));
  if (item_id == "ctx-tab-new-group") {
    return assign_tab_group(app, state, tab_id, std::nullopt, std::nullopt, std::nullopt, false);
  }
  if (item_id == "ctx-tab-remove-group") {
    return assign_tab_group(app, state, tab_id, std::nullopt, std::nullopt, std::nullopt, true);
  }
  // One id serves both wordings, "Expand group" and "Collapse group".
  if (item_id == "ctx-tab-toggle-group") return toggle_group_collapsed(app, state, tab_id);
  if (item_id == "ctx-tab-new-window") return ok(open_tab_in_new_window(app, state, tab_id));
  if (item_id == "ctx-tab-move-window") {
    // Source and target are looked up when the choice is carried out, not when the menu was built.
    // If either is gone by then, nothing moves and the result is a success.
    auto source = find_tab_window(state, tab_id);
    if (!source) return {};
    auto next = next_window_label(state, *source);
    if (!next) return {};
    // The largest index means the end of the strip: `arrival_index` cuts it to the tab count, so
    // in a target of 3 tabs it becomes 3.
    return move_tab_between_windows(app, state, tab_id, next->second, std::numeric_limits<std::size_t>::max());
  }
  // An id not listed above counts as success, so the caller logs nothing for it.
  return {};
}

}  // namespace

host::Menu tab_menu(const TabMenuState& tab) {
  host::Menu menu;
  auto& items = menu.items;
  items.push_back(item("ctx-tab-duplicate", "Duplicate"));
  // The id names the change wanted, not the present state: a pinned tab gets "ctx-tab-unpin",
  // which passes an explicit false.
  items.push_back(tab.pinned ? item("ctx-tab-unpin", "Unpin tab") : item("ctx-tab-pin", "Pin tab"));
  items.push_back(tab.muted ? item("ctx-tab-unmute", "Unmute site") : item("ctx-tab-mute", "Mute site"));
  items.push_back(tab.grouped ? item("ctx-tab-remove-group", "Remove from group")
                              : item("ctx-tab-new-group", "New tab group"));
  items.push_back(separator());
  if (tab.grouped) {
    items.push_back(item("ctx-tab-toggle-group", tab.collapsed ? "Expand group" : "Collapse group"));
  }
  if (tab.several_tabs) items.push_back(item("ctx-tab-close-others", "Close other tabs"));
  if (tab.not_last) items.push_back(item("ctx-tab-close-right", "Close tabs to the right"));
  items.push_back(item("ctx-tab-new-window", "Move tab to new window"));
  if (tab.next_window) items.push_back(item("ctx-tab-move-window", "Move tab to next window"));
  // The unconditional "Move tab to new window" item keeps the two separators from ever standing
  // next to each other.
  items.push_back(separator());
  items.push_back(item("ctx-tab-close", "Close tab"));
  return menu;
}

host::Result<> show_tab_menu(const host::AppHost& app, BrowserState& state, const std::string& window_label,
                             const std::string& tab_id) {
  // The flags are copied out, so the lock is not held while the menu is built and shown.
  auto read = state.strips.with([&](auto& strips) -> std::optional<TabMenuState> {
    WindowTabs& strip = strip_for_window(strips, window_label);
    for (std::size_t i = 0; i < strip.tabs.size(); ++i) {
      const TabRecord& t = strip.tabs[i];
      if (t.id != tab_id) continue;
      TabMenuState s;
      s.pinned = t.pinned;
      s.muted = t.muted;
      s.grouped = t.group_id.has_value();
      s.collapsed = t.group_collapsed;
      s.several_tabs = strip.tabs.size() > 1;
      // With 3 tabs, the one at 1 gives 2 < 3, true; the last, at 2, gives 3 < 3, false.
      s.not_last = i + 1 < strip.tabs.size();
      return s;
    }
    return std::nullopt;
  });
  if (!read) return std::unexpected("unknown tab id: " + tab_id);
  read->next_window = first_sharing_window(state, window_label).has_value();
  if (!app.find_window(window_label)) return std::unexpected("no window labelled `" + window_label + "`");
  const host::Menu menu = tab_menu(*read);
  // Written after both checks, so a refused call leaves the earlier context as it was.
  state.menu_context.with([&](auto& context) { context = MenuContext{window_label, tab_id, std::nullopt, std::nullopt}; });
  return app.popup_menu(window_label, menu);
}

// The parameters are taken by value because the coroutine may suspend in a close, and references
// could outlive the caller's strings.
runtime::Task<void> tab_menu_action_task(host::AppHost app, std::string item_id, std::string tab_id) {
  auto state = app.try_state<BrowserState>();
  if (!state) co_return;
  // The closes ask each page first, as the close commands do.
  host::Result<> done;
  if (item_id == "ctx-tab-close") done = co_await close_tab_asking(app, state, tab_id);
  else if (item_id == "ctx-tab-close-others") done = co_await close_other_tabs(app, state, tab_id);
  else if (item_id == "ctx-tab-close-right") done = co_await close_tabs_to_right(app, state, tab_id);
  else done = run_tab_menu_action(app, *state, item_id, tab_id);
  if (!done) log::log_line("parvello: tab menu `" + item_id + "` failed: " + done.error());
}

}  // namespace parvello
