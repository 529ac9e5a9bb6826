/*
 * Changes what a tab keeps while its page stays put, and makes copies of tabs. Each operation
 * finds the window that holds the tab, then looks the tab up again inside the strips hold, because
 * it may have gone in between. Pinning, grouping and collapsing report from that hold whether
 * anything changed, and without a change no list is sent and no session saved. Duplicating opens a
 * new tab through add_tab and then moves it into place.
 */
#include "src/windows/tab_state.h"

#include <algorithm>

#include "src/windows/session.h"
#include "src/windows/tab_snapshot.h"
#include "src/windows/tabs.h"

namespace parvello {

namespace {

constexpr std::string_view kUnknownTab = "unknown tab id";

// Callers finish sorting and moving first, since the list is read from the strips when it is sent.
void changed(const host::AppHost& app, std::string_view window_label) {
  emit_tabs_changed(app, window_label);
  save_session(app);
}

}  // namespace

host::Result<> pin_tab(const host::AppHost& app, BrowserState& state, const std::string& tab_id, bool pinned) {
  auto window_label = tab_window_label(state, tab_id);
  if (!window_label) return std::unexpected(window_label.error());
  const bool did = state.strips.with([&](auto& strips) {
    TabRecord* t = find_tab(strip_for_window(strips, *window_label), tab_id);
    // Setting the value the tab already has ends as a success without an event.
    if (!t || t->pinned == pinned) return false;
    t->pinned = pinned;
    return true;
  });
  if (!did) return {};
  // The flag alone moves nothing; the sort puts the tab into its zone.
  sort_tabs_pinned_first(state, *window_label);
  changed(app, *window_label);
  return {};
}

host::Result<> assign_tab_group(const host::AppHost& app, BrowserState& state, const std::string& tab_id,
                                std::optional<std::string> group_id, std::optional<std::string> group_name,
                                std::optional<std::string> group_color, bool remove) {
  auto window_label = tab_window_label(state, tab_id);
  if (!window_label) return std::unexpected(window_label.error());
  const bool did = state.strips.with([&](auto& strips) {
    TabRecord* t = find_tab(strip_for_window(strips, *window_label), tab_id);
    if (!t) return false;
    // With `remove` these stay empty, so the assignments below clear the group.
    std::optional<std::string> id, name, color;
    if (!remove) {
      id = group_id.value_or("group-" + tab_id);
      name = group_name.value_or("Tab group");
      color = group_color.value_or("blue");
    }
    // Compared before the moves below, which overwrite the old values and give the new ones away.
    const bool differs = t->group_id != id || t->group_name != name || t->group_color != color;
    t->group_id = std::move(id);
    t->group_name = std::move(name);
    t->group_color = std::move(color);
    return differs;
  });
  if (!did) return {};
  changed(app, *window_label);
  return {};
}

host::Result<> toggle_group_collapsed(const host::AppHost& app, BrowserState& state, const std::string& tab_id) {
  auto window_label = tab_window_label(state, tab_id);
  if (!window_label) return std::unexpected(window_label.error());
  const bool did = state.strips.with([&](auto& strips) {
    WindowTabs& strip = strip_for_window(strips, *window_label);
    TabRecord* t = find_tab(strip, tab_id);
    if (!t || !t->group_id) return false;
    const std::string group = *t->group_id;
    // Taken once before the loop, which also reaches this tab. If this tab is open and another
    // member is collapsed, both end up collapsed.
    const bool collapsed = !t->group_collapsed;
    for (auto& member : strip.tabs) {
      if (member.group_id == group) member.group_collapsed = collapsed;
    }
    return true;
  });
  if (!did) return {};
  changed(app, *window_label);
  return {};
}

host::Result<TabRecord> duplicate_tab_record(const host::AppHost& app, BrowserState& state,
                                             const std::string& tab_id) {
  auto window_label = tab_window_label(state, tab_id);
  if (!window_label) return std::unexpected(window_label.error());
  struct Source {
    std::string url;
    AddressSource from = AddressSource::Document;
    bool pinned = false;
    bool muted = false;
    std::size_t index = 0;
  };
  // Copies out what the new tab needs, because add_tab takes the strips itself and must run after
  // this hold ends.
  auto source = state.strips.with([&](auto& strips) -> std::optional<Source> {
    WindowTabs& strip = strip_for_window(strips, *window_label);
    for (std::size_t i = 0; i < strip.tabs.size(); ++i) {
      const TabRecord& t = strip.tabs[i];
      if (t.id == tab_id) return Source{t.url, address_source_of(t), t.pinned, t.muted, i};
    }
    return std::nullopt;
  });
  if (!source) return std::unexpected(std::string(kUnknownTab));

  // add_tab puts the tab last and sends no list, so the interface first sees it in its final
  // place.
  auto opened = add_tab(app, state, *window_label, StoredAddress::kept(source->url), false, source->from);
  if (!opened) return std::unexpected(opened.error());
  TabRecord copy = std::move(*opened);
  copy.pinned = source->pinned;
  copy.muted = source->muted;
  state.strips.with([&](auto& strips) {
    WindowTabs& strip = strip_for_window(strips, *window_label);
    auto it = std::find_if(strip.tabs.begin(), strip.tabs.end(), [&](const TabRecord& t) { return t.id == copy.id; });
    if (it == strip.tabs.end()) return;
    // Moved out before the erase, which destroys the element and makes `it` invalid.
    TabRecord tab = std::move(*it);
    strip.tabs.erase(it);
    tab.pinned = source->pinned;
    tab.muted = source->muted;
    // The index dates from before the build. A source at 2 gives 3, but if only one other tab is
    // left by now, the insert goes to 1.
    const auto at = std::min(source->index + 1, strip.tabs.size());
    strip.tabs.insert(strip.tabs.begin() + static_cast<std::ptrdiff_t>(at), std::move(tab));
  });
  // The flag in the record does not reach the engine by itself.
  if (source->muted && app.find_webview(copy.label)) set_webview_muted(app, copy.label, true);
  sort_tabs_pinned_first(state, *window_label);
  changed(app, *window_label);
  return copy;
}

}  // namespace parvello
