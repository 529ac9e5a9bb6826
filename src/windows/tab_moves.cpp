#include "src/windows/tab_moves.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "src/windows/browser_windows.h"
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
    auto opened = open_tab(app, state, source_label, TabTarget::internal(InternalRoute::NewTab), false);
    if (!opened) return std::unexpected(opened.error());
    return {};
  }
  if (was_active) return activate_tab_in_window(app, state, *last);
  changed(app, source_label);
  return {};
}

// A move that failed after the tab left its strip gives the tab back to the
// source, released: its webview is gone, and activating it builds a new one.
template <class T>
host::Result<T> give_back(const host::AppHost& app, BrowserState& state, const std::string& source_label,
                          TakenTab taken, std::string error) {
  state.strips.with([&](auto& strips) {
    WindowTabs& strip = strip_for_window(strips, source_label);
    TabRecord tab = std::move(taken.tab);
    tab.released = true;
    tab.loading = false;
    tab.audio = false;
    tab.active = strip.active_tab == tab.id;
    const auto at = std::min(taken.index, strip.tabs.size());
    strip.tabs.insert(strip.tabs.begin() + static_cast<std::ptrdiff_t>(at), std::move(tab));
  });
  sort_tabs_pinned_first(state, source_label);
  changed(app, source_label);
  return std::unexpected(std::move(error));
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
  auto taken = take_tab_out_of_strip(state, *source, tab_id);
  if (!taken) return std::unexpected(std::string(kUnknownTab));
  close_tab_webview_and_prompts(app, taken->tab.label, tab_id);
  if (auto tidied = tidy_source(app, state, *source, taken->was_active); !tidied) {
    return give_back<void>(app, state, *source, std::move(*taken), tidied.error());
  }

  auto opened = open_tab(app, state, target_label, StoredAddress(taken->tab.url), false);
  if (!opened) return give_back<void>(app, state, *source, std::move(*taken), opened.error());
  const TabRecord& old = taken->tab;
  state.strips.with([&](auto& strips) {
    WindowTabs& strip = strip_for_window(strips, target_label);
    auto it = std::find_if(strip.tabs.begin(), strip.tabs.end(),
                           [&](const TabRecord& t) { return t.id == opened->id; });
    if (it == strip.tabs.end()) return;
    TabRecord tab = std::move(*it);
    strip.tabs.erase(it);
    tab.pinned = old.pinned;
    tab.muted = old.muted;
    if (!old.title.empty()) tab.title = old.title;
    const std::size_t n = strip.tabs.size();
    const auto p = static_cast<std::size_t>(
        std::count_if(strip.tabs.begin(), strip.tabs.end(), [](const TabRecord& t) { return t.pinned; }));
    const std::size_t at = std::max(p, std::min(index, n));
    strip.tabs.insert(strip.tabs.begin() + static_cast<std::ptrdiff_t>(at), std::move(tab));
  });
  if (old.muted && app.find_webview(opened->label)) set_webview_muted(app, opened->label, true);
  sort_tabs_pinned_first(state, target_label);
  changed(app, target_label);
  if (auto window = app.find_window(target_label)) (void)window->set_focus();
  return {};
}

host::Result<std::string> open_tab_in_new_window(const host::AppHost& app, BrowserState& state,
                                                 const std::string& tab_id) {
  auto source = tab_window_label(state, tab_id);
  if (!source) return std::unexpected(source.error());
  // The file goes from the tab in its old window to the tab waiting in the
  // new one (saved with the window's staged tabs until its interface is ready).
  SessionSaveHold hold(app);
  auto taken = take_tab_out_of_strip(state, *source, tab_id);
  if (!taken) return std::unexpected(std::string(kUnknownTab));
  close_tab_webview_and_prompts(app, taken->tab.label, tab_id);
  if (auto tidied = tidy_source(app, state, *source, taken->was_active); !tidied) {
    return give_back<std::string>(app, state, *source, std::move(*taken), tidied.error());
  }
  auto request = window_request_like(state, *source);
  if (!request) return give_back<std::string>(app, state, *source, std::move(*taken), request.error().message());
  SessionTab staged;
  staged.url = taken->tab.url;
  staged.title = taken->tab.title;
  staged.active = true;
  staged.pinned = taken->tab.pinned;
  staged.muted = taken->tab.muted;
  auto label = create_browser_window(app, *request, {staged});
  if (!label) return give_back<std::string>(app, state, *source, std::move(*taken), label.error());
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
