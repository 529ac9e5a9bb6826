#include "src/windows/tab_closing.h"

#include <algorithm>
#include <iterator>

#include "src/permission_engine/permission_hook.h"
#include "src/store/closed_tabs.h"
#include "src/store/store.h"
#include "src/tab_model/app_handles.h"
#include "src/windows/session.h"
#include "src/windows/tab_snapshot.h"
#include "src/windows/tabs.h"

namespace parvello {

namespace {

constexpr std::string_view kUnknownTab = "unknown tab id";
constexpr std::string_view kNewTabAddress = "parvello//newtab";

std::vector<std::string> strip_ids(BrowserState& state, const std::string& window_label) {
  return state.strips.with([&](auto& strips) {
    std::vector<std::string> ids;
    for (const auto& t : strip_for_window(strips, window_label).tabs) ids.push_back(t.id);
    return ids;
  });
}

}  // namespace

std::optional<TakenTab> take_tab_out_of_strip(BrowserState& state, const std::string& window_label,
                                              const std::string& tab_id) {
  return state.strips.with([&](auto& strips) -> std::optional<TakenTab> {
    WindowTabs& strip = strip_for_window(strips, window_label);
    auto it = std::find_if(strip.tabs.begin(), strip.tabs.end(), [&](const TabRecord& t) { return t.id == tab_id; });
    if (it == strip.tabs.end()) return std::nullopt;
    TakenTab taken{std::move(*it), static_cast<std::size_t>(it - strip.tabs.begin()), false};
    taken.was_active = taken.tab.active || strip.active_tab == tab_id;
    strip.tabs.erase(it);
    return taken;
  });
}

void close_tab_webview_and_prompts(const host::AppHost& app, const std::string& webview_label,
                                   const std::string& tab_id) {
  if (auto view = app.find_webview(webview_label)) (void)view->close();
  drop_tab_permission_prompts(app, tab_id);
}

host::Result<> close_tab_in_window(const host::AppHost& app, BrowserState& state, const std::string& tab_id) {
  auto window_label = tab_window_label(state, tab_id);
  if (!window_label) return std::unexpected(window_label.error());
  auto removed = take_tab_out_of_strip(state, *window_label, tab_id);
  if (!removed) return std::unexpected(std::string(kUnknownTab));

  // closed.json takes the record before session.json lets the tab go (and,
  // when closed.json cannot be written, the session waits for it).
  if (window_keeps_records(state, *window_label)) {
    if (auto store = managed_store_of(app)) {
      ClosedTab closed;
      closed.url = address_to_save(app, removed->tab.url);
      closed.title = address_to_save(app, removed->tab.title);
      closed.index = removed->index;
      closed.favicon = removed->tab.favicon;
      closed.pinned = removed->tab.pinned;
      (void)record_closed_tab(*store, std::move(closed));
    }
  }
  close_tab_webview_and_prompts(app, removed->tab.label, tab_id);
  state.view_sources.with([&](auto& sources) { sources.erase(tab_id); });

  const auto left = strip_ids(state, *window_label);
  if (left.empty()) {
    auto opened = open_tab(app, state, *window_label, kNewTabAddress, false);
    if (!opened) return std::unexpected(opened.error());
    return {};
  }
  if (removed->was_active) return activate_tab_in_window(app, state, left.back());
  emit_tabs_changed(app, state, *window_label);
  save_session(app);
  return {};
}

host::Result<> close_other_tabs(const host::AppHost& app, BrowserState& state, const std::string& tab_id) {
  auto window_label = tab_window_label(state, tab_id);
  if (!window_label) return std::unexpected(window_label.error());
  auto others = strip_ids(state, *window_label);
  std::erase(others, tab_id);
  for (const auto& id : others) {
    if (auto closed = close_tab_in_window(app, state, id); !closed) return closed;
  }
  return activate_tab_in_window(app, state, tab_id);
}

host::Result<> close_tabs_to_right(const host::AppHost& app, BrowserState& state, const std::string& tab_id) {
  auto window_label = tab_window_label(state, tab_id);
  if (!window_label) return std::unexpected(window_label.error());
  auto ids = strip_ids(state, *window_label);
  auto it = std::find(ids.begin(), ids.end(), tab_id);
  std::vector<std::string> right;
  if (it != ids.end()) right.assign(it + 1, ids.end());
  for (const auto& id : right) {
    if (auto closed = close_tab_in_window(app, state, id); !closed) return closed;
  }
  return {};
}

host::Result<std::optional<TabRecord>> reopen_closed_tab(const host::AppHost& app, BrowserState& state,
                                                         const std::string& window_label) {
  auto store = managed_store_of(app);
  if (!store) return std::optional<TabRecord>();
  // Taken off the list in memory only (so a second reopen takes the next
  // one): closed.json keeps the record until session.json holds the reopened
  // tab, so a crash between the two writes leaves the tab in one of them.
  std::optional<ClosedTab> taken;
  (void)store->change_closed_tabs([&](std::vector<ClosedTab>& list, StoreEdit& edit) {
    if (list.empty()) {
      edit.save = true;  // the list is written also when there was nothing to take
    } else {
      taken = std::move(list.back());
      list.pop_back();
    }
  });
  if (!taken) return std::optional<TabRecord>();
  const ClosedTab entry = *taken;

  auto opened = add_tab(app, state, window_label, entry.url, false);
  if (!opened) {
    // A tab that cannot open keeps its record (closed.json still has it).
    (void)store->change_closed_tabs([&](std::vector<ClosedTab>& list, StoreEdit&) { list.push_back(entry); });
    return std::unexpected(opened.error());
  }

  TabRecord answer = *opened;
  state.strips.with([&](auto& strips) {
    WindowTabs& strip = strip_for_window(strips, window_label);
    auto it = std::find_if(strip.tabs.begin(), strip.tabs.end(), [&](const TabRecord& t) { return t.id == answer.id; });
    if (it == strip.tabs.end()) return;
    TabRecord tab = std::move(*it);
    strip.tabs.erase(it);
    tab.favicon = entry.favicon;
    tab.pinned = entry.pinned;
    const auto at = std::min<std::uint64_t>(entry.index, strip.tabs.size());
    strip.tabs.insert(strip.tabs.begin() + static_cast<std::ptrdiff_t>(at), std::move(tab));
  });
  answer.favicon = entry.favicon;
  answer.pinned = entry.pinned;
  sort_tabs_pinned_first(state, window_label);
  emit_tabs_changed(app, state, window_label);
  // The session's save writes closed.json without the record only once
  // session.json holds the tab; until then the file keeps it.
  save_session(app);
  return std::optional<TabRecord>(std::move(answer));
}

}  // namespace parvello
