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

namespace {

// The closing procedure proper, once the session without the tab is saved.
host::Result<> close_tab_now(const host::AppHost& app, BrowserState& state, const std::string& tab_id) {
  auto window_label = tab_window_label(state, tab_id);
  if (!window_label) return std::unexpected(window_label.error());
  auto removed = take_tab_out_of_strip(state, *window_label, tab_id);
  if (!removed) return std::unexpected(std::string(kUnknownTab));

  if (window_keeps_records(state, *window_label)) {
    if (auto store = managed_store_of(app)) {
      ClosedTab closed;
      closed.url = removed->tab.url;
      closed.title = removed->tab.title;
      closed.index = removed->index;
      closed.favicon = removed->tab.favicon;
      closed.pinned = removed->tab.pinned;
      record_closed_tab(*store, std::move(closed));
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

// Saves the session as it will be once the `leaving` tabs are closed: an
// emptied window shows a New Tab page, a lost active mark goes to `active`
// or else to the last tab. A window the session leaves out needs no save.
host::Result<> save_session_without(const host::AppHost& app, BrowserState& state, const std::string& window_label,
                                    const std::vector<std::string>& leaving, std::optional<std::string> active) {
  if (!window_in_session(state, window_label)) return {};
  const auto new_tab = typed_address_target(app, kNewTabAddress);
  const std::uint64_t now = app.now_unix_ms();
  return save_session_as(app, [&](std::vector<WindowTabs>& strips) {
    WindowTabs& strip = strip_for_window(strips, window_label);
    bool lost_active = false;
    std::erase_if(strip.tabs, [&](const TabRecord& t) {
      const bool leaves = std::find(leaving.begin(), leaving.end(), t.id) != leaving.end();
      if (leaves && (t.active || strip.active_tab == t.id)) lost_active = true;
      return leaves;
    });
    if (strip.tabs.empty()) {
      if (new_tab) strip.tabs.push_back(new_tab_record(std::string(), *new_tab, now, false));
    } else if (active) {
      for (auto& t : strip.tabs) t.active = t.id == *active;
    } else if (lost_active) {
      strip.tabs.back().active = true;
    }
  });
}

}  // namespace

host::Result<> close_tab_in_window(const host::AppHost& app, BrowserState& state, const std::string& tab_id) {
  auto window_label = tab_window_label(state, tab_id);
  if (!window_label) return std::unexpected(window_label.error());
  if (auto saved = save_session_without(app, state, *window_label, {tab_id}, std::nullopt); !saved) return saved;
  return close_tab_now(app, state, tab_id);
}

host::Result<> close_other_tabs(const host::AppHost& app, BrowserState& state, const std::string& tab_id) {
  auto window_label = tab_window_label(state, tab_id);
  if (!window_label) return std::unexpected(window_label.error());
  auto others = strip_ids(state, *window_label);
  std::erase(others, tab_id);
  if (!others.empty()) {
    if (auto saved = save_session_without(app, state, *window_label, others, tab_id); !saved) return saved;
  }
  for (const auto& id : others) {
    if (auto closed = close_tab_now(app, state, id); !closed) return closed;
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
  if (!right.empty()) {
    if (auto saved = save_session_without(app, state, *window_label, right, std::nullopt); !saved) return saved;
  }
  for (const auto& id : right) {
    if (auto closed = close_tab_now(app, state, id); !closed) return closed;
  }
  return {};
}

host::Result<std::optional<TabRecord>> reopen_closed_tab(const host::AppHost& app, BrowserState& state,
                                                         const std::string& window_label) {
  auto store = managed_store_of(app);
  if (!store) return std::optional<TabRecord>();
  // Taken off the list in memory only (so a second reopen takes the next
  // one): closed.json keeps the record until session.json holds the reopened
  // tab, and a crash between the two writes leaves the tab in one of them.
  auto taken = store->change_closed_tabs([](std::vector<ClosedTab>& list, StoreEdit& edit) {
    std::optional<ClosedTab> last;
    if (list.empty()) {
      edit.save = true;  // the list is written also when there was nothing to take
    } else {
      last = std::move(list.back());
      list.pop_back();
    }
    return last;
  });
  if (!taken) return std::unexpected(taken.error().message());
  if (!*taken) return std::optional<TabRecord>();
  const ClosedTab entry = **taken;

  const StripBefore before = strip_before(state, window_label);
  auto opened = add_tab(app, state, window_label, entry.url, false);
  if (!opened) {
    // A tab that cannot open keeps its record.
    (void)store->change_closed_tabs([&](std::vector<ClosedTab>& list, StoreEdit& edit) {
      list.push_back(entry);
      edit.save = true;
    });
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
  // Only once the session holds the tab does closed.json let its record go.
  // When session.json cannot be written, a window the session keeps closes
  // the tab again and the record goes back on the list (the file kept it).
  auto saved_session = save_session_or_error(app);
  if (!saved_session && window_in_session(state, window_label)) {
    undo_strip_change(app, state, before, {answer.id});
    (void)store->change_closed_tabs([&](std::vector<ClosedTab>& list, StoreEdit&) { list.push_back(entry); });
    return std::unexpected(saved_session.error());
  }
  emit_tabs_changed(app, state, window_label);
  if (saved_session) {
    auto saved = store->change_closed_tabs([](std::vector<ClosedTab>&, StoreEdit& edit) { edit.save = true; });
    // A failed write puts the list back as the file holds it, record
    // included; the tab is open, so the list in memory goes on without it.
    if (!saved) {
      (void)store->change_closed_tabs([&](std::vector<ClosedTab>& list, StoreEdit&) {
        if (auto it = std::find(list.rbegin(), list.rend(), entry); it != list.rend()) list.erase(std::next(it).base());
      });
    }
  }
  return std::optional<TabRecord>(std::move(answer));
}

}  // namespace parvello
