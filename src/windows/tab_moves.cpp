#include "src/windows/tab_moves.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "src/permission_engine/permission_hook.h"
#include "src/tab_model/page_zoom.h"
#include "src/windows/browser_windows.h"
#include "src/windows/layout.h"
#include "src/windows/session.h"
#include "src/windows/tab_closing.h"
#include "src/windows/tab_snapshot.h"
#include "src/windows/tabs.h"

namespace parvello {

namespace {

constexpr std::string_view kUnknownTab = "unknown tab id";

void changed(const host::AppHost& app, std::string_view window_label) {
  emit_tabs_changed(app, window_label);
  save_session(app);
}

// After a tab left the source strip: an emptied window gets a New Tab page,
// a lost active tab passes its mark to the last tab.
host::Result<> tidy_source(const host::AppHost& app, BrowserState& state, const std::string& source_label,
                           bool was_active) {
  const auto last = state.strips.with([&](auto& strips) -> std::optional<std::string> {
    const WindowTabs& strip = strip_for_window(strips, source_label);
    if (strip.tabs.empty()) return std::nullopt;
    return strip.tabs.back().id;
  });
  if (!last) {
    auto opened =
        open_tab(app, state, source_label, TabTarget::internal(InternalRoute::NewTab), false, AddressSource::Browser);
    if (!opened) return std::unexpected(opened.error());
    return {};
  }
  if (was_active) return activate_tab_in_window(app, state, *last);
  changed(app, source_label);
  return {};
}

// Where a tab carried into a strip goes: the gap `index` among the strip's
// tabs, never before its pinned ones (a pinned tab joins their end once the
// strip is sorted).
std::size_t arrival_index(const WindowTabs& strip, std::size_t index) {
  const std::size_t n = strip.tabs.size();
  const auto p = static_cast<std::size_t>(
      std::count_if(strip.tabs.begin(), strip.tabs.end(), [](const TabRecord& t) { return t.pinned; }));
  return std::max(p, std::min(index, n));
}

// Moves the tab's record from one strip to another in one hold of the lock,
// so that at no moment does no window hold the tab (a report of its page
// always finds its window). It arrives in the background; none when the
// source no longer holds it.
std::optional<TakenTab> transfer_tab_record(BrowserState& state, const std::string& tab_id,
                                            const std::string& source_label, const std::string& target_label,
                                            std::size_t index) {
  return state.strips.with([&](auto& strips) -> std::optional<TakenTab> {
    WindowTabs& source = strip_for_window(strips, source_label);
    auto it = std::find_if(source.tabs.begin(), source.tabs.end(), [&](const TabRecord& t) { return t.id == tab_id; });
    if (it == source.tabs.end()) return std::nullopt;
    TakenTab taken{*it, static_cast<std::size_t>(it - source.tabs.begin()), it->active || source.active_tab == tab_id};
    TabRecord tab = std::move(*it);
    source.tabs.erase(it);
    tab.active = false;
    // A group belongs to the strip it was made in: the tab leaves it.
    tab.group_id.reset();
    tab.group_name.reset();
    tab.group_color.reset();
    tab.group_collapsed = false;
    WindowTabs& target = strip_for_window(strips, target_label);
    const std::size_t at = arrival_index(target, index);
    target.tabs.insert(target.tabs.begin() + static_cast<std::ptrdiff_t>(at), std::move(tab));
    return taken;
  });
}

// A move that failed after the tab left its strip gives it back to the
// source where it stood, as it was (its page, if it has one, never left).
void give_back(const host::AppHost& app, BrowserState& state, const std::string& tab_id,
               const std::string& source_label, const TakenTab& taken) {
  state.strips.with([&](auto& strips) {
    TabRecord tab = taken.tab;
    for (auto& strip : strips) {
      auto it = std::find_if(strip.tabs.begin(), strip.tabs.end(), [&](const TabRecord& t) { return t.id == tab_id; });
      if (it == strip.tabs.end()) continue;
      tab = std::move(*it);
      strip.tabs.erase(it);
      break;
    }
    WindowTabs& source = strip_for_window(strips, source_label);
    tab.active = source.active_tab == tab.id;
    const auto at = std::min(taken.index, source.tabs.size());
    source.tabs.insert(source.tabs.begin() + static_cast<std::ptrdiff_t>(at), std::move(tab));
  });
  sort_tabs_pinned_first(state, source_label);
  changed(app, source_label);
}

// The one way a tab changes windows: its record moves to the target strip
// and its live page, if it has one, moves with it (the engine's view changes
// windows: document, history, typed text, scroll position and sound stay,
// nothing reloads), takes the target window's zoom, and becomes the target's
// active tab; the source is tidied. A tab without a live page (one not yet
// loaded, or released) builds its page in the target when it is shown there.
// The record is in the target strip already (`transfer_tab_record`); it goes
// back to the source when the page cannot follow.
host::Result<> carry_tab(const host::AppHost& app, BrowserState& state, const std::string& tab_id,
                         const std::string& source_label, const std::string& target_label, const TakenTab& taken) {
  if (auto view = app.find_webview(taken.tab.label); view && view->kind() == host::WebviewKind::Content) {
    if (auto moved = view->move_to_window(target_label); !moved) {
      give_back(app, state, tab_id, source_label, taken);
      return std::unexpected(moved.error());
    }
    (void)view->set_zoom(window_page_zoom(app, state, target_label).value_or(1.0));
  }
  // Its waiting permission questions were the source window's to show.
  drop_tab_permission_prompts(app, tab_id);
  sort_tabs_pinned_first(state, target_label);
  if (auto tidied = tidy_source(app, state, source_label, taken.was_active); !tidied) return tidied;
  if (auto shown = activate_tab_in_window(app, state, tab_id); !shown) return shown;
  // Split view in the target places the page in its pane.
  layout_window(app, state, target_label);
  if (auto window = app.find_window(target_label)) (void)window->set_focus();
  return {};
}

}  // namespace

bool reorder_tab_record(WindowTabs& strip, std::string_view tab_id, std::size_t index) {
  auto it = std::find_if(strip.tabs.begin(), strip.tabs.end(), [&](const TabRecord& t) { return t.id == tab_id; });
  if (it == strip.tabs.end()) return false;
  const auto i = static_cast<std::size_t>(it - strip.tabs.begin());
  const auto p = static_cast<std::size_t>(
      std::count_if(strip.tabs.begin(), strip.tabs.end(), [](const TabRecord& t) { return t.pinned; }));
  const std::size_t n = strip.tabs.size();
  std::size_t t = index;
  if (i < t) --t;
  t = std::min(t, n - 1);
  if (i < p) {
    t = std::min(t, p - 1);
  } else {
    t = std::max(t, p);
  }
  TabRecord tab = std::move(*it);
  strip.tabs.erase(it);
  strip.tabs.insert(strip.tabs.begin() + static_cast<std::ptrdiff_t>(t), std::move(tab));
  return true;
}

host::Result<> move_tab_within_window(const host::AppHost& app, BrowserState& state, const std::string& tab_id,
                                      std::size_t index) {
  auto window_label = tab_window_label(state, tab_id);
  if (!window_label) return std::unexpected(window_label.error());
  const bool found = state.strips.with(
      [&](auto& strips) { return reorder_tab_record(strip_for_window(strips, *window_label), tab_id, index); });
  if (!found) return std::unexpected("unknown tab id: " + tab_id);
  sort_tabs_pinned_first(state, *window_label);
  changed(app, *window_label);
  return {};
}

host::Result<> move_tab_between_windows(const host::AppHost& app, BrowserState& state, const std::string& tab_id,
                                        const std::string& target_label, std::size_t index) {
  auto source = tab_window_label(state, tab_id);
  if (!source) return std::unexpected(source.error());
  if (*source == target_label) return move_tab_within_window(app, state, tab_id, index);
  if (!app.find_window(target_label)) return std::unexpected("no window labelled `" + target_label + "`");
  const bool share = state.window_manager.with(
      [&](const WindowManager& wm) { return windows_share_tabs(wm, *source, target_label); });
  if (!share) {
    return std::unexpected("`" + target_label + "` cannot receive a tab from `" + *source +
                           "`: a different profile, or one of them is private");
  }
  // No write shows the tab in neither window: the file goes from the tab in
  // its old window to the tab in its new one (or, after a failure, back).
  SessionSaveHold hold(app);
  auto taken = transfer_tab_record(state, tab_id, *source, target_label, index);
  if (!taken) return std::unexpected(std::string(kUnknownTab));
  return carry_tab(app, state, tab_id, *source, target_label, *taken);
}

host::Result<std::string> open_tab_in_new_window(const host::AppHost& app, BrowserState& state,
                                                 const std::string& tab_id) {
  auto source = tab_window_label(state, tab_id);
  if (!source) return std::unexpected(source.error());
  auto request = window_request_like(state, *source);
  if (!request) return std::unexpected(request.error().message());
  SessionSaveHold hold(app);
  // The tab stands in the new window's strip before the window is built, so
  // its interface finds its first tab there when it comes up; an empty entry
  // of staged tabs says that its first tabs are decided (no start-up restore
  // and no New Tab page of its own).
  std::optional<TakenTab> taken;
  auto label = create_browser_window(app, *request, {}, [&](const std::string& new_label) {
    taken = transfer_tab_record(state, tab_id, *source, new_label, 0);
    // A tab gone meanwhile leaves the window to open its own New Tab page.
    if (taken) stage_window_tabs(state, new_label, {});
  });
  if (!label) {
    if (taken) give_back(app, state, tab_id, *source, *taken);
    return std::unexpected(label.error());
  }
  if (!taken) return std::unexpected(std::string(kUnknownTab));
  if (auto carried = carry_tab(app, state, tab_id, *source, *label, *taken); !carried) {
    return std::unexpected(carried.error());
  }
  return *label;
}

void begin_tab_drag(BrowserState& state, const std::string& window_label, const std::string& tab_id) {
  state.strips.with([&](auto& strips) {
    WindowTabs& strip = strip_for_window(strips, window_label);
    if (find_tab(strip, tab_id)) strip.dragged_tab = tab_id;
  });
}

void end_tab_drag(BrowserState& state, const std::string& window_label) {
  state.strips.with([&](auto& strips) { strip_for_window(strips, window_label).dragged_tab.reset(); });
}

std::optional<PendingTabDrag> pending_drag_for_window(BrowserState& state, const std::string& window_label) {
  auto drag = state.strips.with([&](auto& strips) -> std::optional<PendingTabDrag> {
    for (auto& strip : strips) {
      if (!strip.dragged_tab) continue;
      PendingTabDrag d;
      d.tab_id = *strip.dragged_tab;
      d.source_window = strip.label;
      if (const TabRecord* t = find_tab(strip, d.tab_id)) d.title = t->title;
      return d;
    }
    return std::nullopt;
  });
  if (!drag) return std::nullopt;
  drag->acceptable = drag->source_window == window_label ||
                     state.window_manager.with([&](const WindowManager& wm) {
                       return windows_share_tabs(wm, drag->source_window, window_label);
                     });
  return drag;
}

std::optional<PendingTabDrag> drag_entering_window(BrowserState& state, const std::string& window_label) {
  auto drag = pending_drag_for_window(state, window_label);
  state.strips.with([&](auto& strips) {
    auto& entered = strip_for_window(strips, window_label).entered_drag;
    entered.reset();
    if (drag && drag->source_window != window_label) entered.emplace(drag->tab_id, drag->source_window);
  });
  return drag;
}

host::Result<bool> drop_tab_into_window(const host::AppHost& app, BrowserState& state,
                                        const std::string& window_label, std::size_t index) {
  auto entered = state.strips.with(
      [&](auto& strips) { return std::exchange(strip_for_window(strips, window_label).entered_drag, std::nullopt); });
  std::optional<PendingTabDrag> drag;
  if (entered) {
    drag = PendingTabDrag{entered->first, entered->second, {}, false};
    drag->acceptable = state.window_manager.with(
        [&](const WindowManager& wm) { return windows_share_tabs(wm, drag->source_window, window_label); });
  } else {
    drag = pending_drag_for_window(state, window_label);
  }
  if (!drag || drag->source_window == window_label) return false;
  if (!drag->acceptable) {
    return std::unexpected("a tab cannot move from `" + drag->source_window + "` into `" + window_label +
                           "`: a different profile, or one of them is private");
  }
  auto moved = move_tab_between_windows(app, state, drag->tab_id, window_label, index);
  if (!moved) return std::unexpected(moved.error());
  return true;
}

}  // namespace parvello
