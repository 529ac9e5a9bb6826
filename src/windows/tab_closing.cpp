#include "src/windows/tab_closing.h"

#include <algorithm>
#include <iterator>

#include "src/permission_engine/permission_hook.h"
#include "src/store/closed_tabs.h"
#include "src/store/store.h"
#include "src/tab_model/address.h"
#include "src/tab_model/app_handles.h"
#include "src/tab_model/page_ports.h"
#include "src/windows/saver_neighbours.h"
#include "src/windows/session.h"
#include "src/windows/tab_snapshot.h"
#include "src/windows/tabs.h"

namespace parvello {

namespace {

constexpr std::string_view kUnknownTab = "unknown tab id";
constexpr std::string_view kExiting = "the application is exiting";

std::vector<std::string> strip_ids(BrowserState& state, const std::string& window_label) {
  return state.strips.with([&](auto& strips) {
    std::vector<std::string> ids;
    for (const auto& t : strip_for_window(strips, window_label).tabs) ids.push_back(t.id);
    return ids;
  });
}

// The ids after `tab_id` in the window's strip, in order; none when it is
// the last or not in that strip.
std::vector<std::string> ids_right_of(BrowserState& state, const std::string& window_label,
                                      const std::string& tab_id) {
  auto ids = strip_ids(state, window_label);
  auto it = std::find(ids.begin(), ids.end(), tab_id);
  if (it == ids.end()) return {};
  return std::vector<std::string>(it + 1, ids.end());
}

// The label of the tab's content webview; none when no window holds it.
std::optional<std::string> tab_webview_label(BrowserState& state, const std::string& tab_id) {
  return state.strips.with([&](auto& strips) -> std::optional<std::string> {
    for (const auto& strip : strips) {
      for (const auto& t : strip.tabs) {
        if (t.id == tab_id) return t.label;
      }
    }
    return std::nullopt;
  });
}

// Runs inside the caller's strips lock.
std::optional<TakenTab> take_from_strip(WindowTabs& strip, const std::string& tab_id) {
  auto it = std::find_if(strip.tabs.begin(), strip.tabs.end(), [&](const TabRecord& t) { return t.id == tab_id; });
  if (it == strip.tabs.end()) return std::nullopt;
  TakenTab taken{std::move(*it), static_cast<std::size_t>(it - strip.tabs.begin()), false};
  taken.was_active = taken.tab.active || strip.active_tab == tab_id;
  strip.tabs.erase(it);
  return taken;
}

bool tab_is_active(BrowserState& state, const std::string& tab_id) {
  return state.strips.with([&](const std::vector<WindowTabs>& strips) {
    for (const auto& strip : strips) {
      for (const auto& t : strip.tabs) {
        if (t.id == tab_id) return t.active || strip.active_tab == tab_id;
      }
    }
    return false;
  });
}

// None for a tab that keeps no address: it has shown nothing yet.
std::optional<ClosedTab> closed_tab_of(const host::AppHost& app, const TabRecord& tab, std::size_t index) {
  std::optional<std::string> kept = kept_address(tab);
  if (!kept) return std::nullopt;
  ClosedTab closed;
  closed.url = StoredAddress::kept(address_to_save(app, std::move(*kept)));
  closed.title = address_to_save(app, tab.title);
  closed.index = index;
  closed.favicon = tab.favicon;
  closed.pinned = tab.pinned;
  if (!tab.key.empty()) closed.key = tab.key;
  return closed;
}

}  // namespace

void keep_tabs_of_closed_window(const host::AppHost& app, const std::vector<TabRecord>& tabs,
                                const std::vector<SessionTab>& staged) {
  auto store = managed_store_of(app);
  if (!store) return;
  std::vector<ClosedTab> closed;
  closed.reserve(tabs.size() + staged.size());
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    if (auto tab = closed_tab_of(app, tabs[i], i)) closed.push_back(std::move(*tab));
  }
  for (std::size_t i = 0; i < staged.size(); ++i) {
    std::optional<std::string> kept = kept_address(staged[i]);
    if (!kept) continue;
    ClosedTab tab;
    tab.url = StoredAddress::kept(address_to_save(app, std::move(*kept)));
    tab.title = address_to_save(app, staged[i].title.value_or(staged[i].url.text()));
    tab.index = i;
    tab.pinned = staged[i].pinned;
    tab.key = staged[i].key;
    closed.push_back(std::move(tab));
  }
  (void)record_closed_tabs(*store, std::move(closed));
}

std::optional<TakenTab> take_tab_out_of_strip(BrowserState& state, const std::string& window_label,
                                              const std::string& tab_id) {
  return state.strips.with([&](std::vector<WindowTabs>& strips) {
    return take_from_strip(strip_for_window(strips, window_label), tab_id);
  });
}

void let_tab_state_go(const host::AppHost& app, BrowserState& state, const TabRecord& tab) {
  drop_tab_permission_prompts(app, tab.id);
  state.view_sources.with([&](auto& sources) { sources.erase(tab.id); });
  clear_tab_ad_block_activity(tab.label);
}

runtime::Task<std::optional<TabLetGo>> ask_tab_to_close(host::AppHost app, std::shared_ptr<BrowserState> state,
                                                        std::string tab_id) {
  const std::optional<std::string> webview_label = tab_webview_label(*state, tab_id);
  auto content = content_webviews_of(app);
  if (webview_label && content && content->ask_to_close) {
    // The page's question shows with its tab: a tab closed from behind
    // comes to the front to ask.
    auto show = [app, state, tab_id] {
      if (!tab_is_active(*state, tab_id)) (void)activate_tab_in_window(app, *state, tab_id);
    };
    if (!co_await content->ask_to_close(app, *webview_label, show)) co_return std::nullopt;
  }
  co_return TabLetGo(std::move(tab_id));
}

void let_tab_page_go(const host::AppHost& app, const std::string& webview_label) {
  auto content = content_webviews_of(app);
  if (content && content->let_go) content->let_go(app, webview_label);
}

host::Result<> close_tab_in_window(const host::AppHost& app, BrowserState& state, const TabLetGo& let_go) {
  const std::string& tab_id = let_go.tab_id();
  auto window_label = tab_window_label(state, tab_id);
  if (!window_label) return std::unexpected(window_label.error());
  // An exit is no close: the exit saves the session with the tab in it, so
  // a close that has not taken its tab out by then leaves it there, out of
  // closed.json. Decided under the strips lock, which the exit's save takes
  // to copy the tabs, so the tab ends in exactly one of the two files.
  bool exiting = false;
  auto removed = state.strips.with([&](std::vector<WindowTabs>& strips) -> std::optional<TakenTab> {
    if ((exiting = app.exiting())) return std::nullopt;
    return take_from_strip(strip_for_window(strips, *window_label), tab_id);
  });
  if (exiting) return std::unexpected(std::string(kExiting));
  if (!removed) return std::unexpected(std::string(kUnknownTab));

  // closed.json takes the record before session.json lets the tab go (and,
  // when closed.json cannot be written, the session waits for it).
  if (window_keeps_records(state, *window_label)) {
    auto store = managed_store_of(app);
    if (auto closed = closed_tab_of(app, removed->tab, removed->index); store && closed) {
      (void)record_closed_tab(*store, std::move(*closed));
    }
  }
  // The page asked and let go: it is told it is unloaded, then its webview closes.
  let_tab_page_go(app, removed->tab.label);
  if (auto view = app.find_webview(removed->tab.label)) (void)view->close();
  let_tab_state_go(app, state, removed->tab);

  const auto left = strip_ids(state, *window_label);
  if (left.empty()) {
    auto opened =
        open_tab(app, state, *window_label, TabTarget::internal(InternalRoute::NewTab), false, AddressSource::Browser);
    if (!opened) return std::unexpected(opened.error());
    return {};
  }
  if (removed->was_active) return activate_tab_in_window(app, state, left.back());
  emit_tabs_changed(app, *window_label);
  save_session(app);
  return {};
}

runtime::Task<host::Result<>> close_tab_asking(host::AppHost app, std::shared_ptr<BrowserState> state,
                                               std::string tab_id) {
  const std::optional<TabLetGo> let_go = co_await ask_tab_to_close(app, state, std::move(tab_id));
  if (!let_go) co_return host::Result<>();
  co_return close_tab_in_window(app, *state, *let_go);
}

namespace {

// Closes the tabs left to right, each once its page lets it go; stops at
// the first failure.
runtime::Task<host::Result<>> close_tabs_asking(host::AppHost app, std::shared_ptr<BrowserState> state,
                                                std::vector<std::string> tab_ids) {
  for (auto& id : tab_ids) {
    const std::optional<TabLetGo> let_go = co_await ask_tab_to_close(app, state, std::move(id));
    if (!let_go) continue;
    if (auto closed = close_tab_in_window(app, *state, *let_go); !closed) co_return closed;
  }
  co_return host::Result<>();
}

}  // namespace

runtime::Task<host::Result<>> close_other_tabs(host::AppHost app, std::shared_ptr<BrowserState> state,
                                               std::string tab_id) {
  auto window_label = tab_window_label(*state, tab_id);
  if (!window_label) co_return std::unexpected(window_label.error());
  auto others = strip_ids(*state, *window_label);
  std::erase(others, tab_id);
  if (auto closed = co_await close_tabs_asking(app, state, std::move(others)); !closed) co_return closed;
  co_return activate_tab_in_window(app, *state, tab_id);
}

runtime::Task<host::Result<>> close_tabs_to_right(host::AppHost app, std::shared_ptr<BrowserState> state,
                                                  std::string tab_id) {
  auto window_label = tab_window_label(*state, tab_id);
  if (!window_label) co_return std::unexpected(window_label.error());
  co_return co_await close_tabs_asking(app, state, ids_right_of(*state, *window_label, tab_id));
}

runtime::Task<void> close_window_asking(host::AppHost app, std::shared_ptr<BrowserState> state,
                                        std::string window_label) {
  std::vector<TabLetGo> let_go;
  std::vector<std::string> asked;
  // Tabs that come while the pages are asked are asked too.
  for (;;) {
    std::vector<std::string> ids = strip_ids(*state, window_label);
    std::erase_if(ids, [&](const std::string& id) { return std::ranges::find(asked, id) != asked.end(); });
    if (ids.empty()) break;
    for (auto& id : ids) {
      asked.push_back(id);
      std::optional<TabLetGo> answer = co_await ask_tab_to_close(app, state, std::move(id));
      if (!answer) co_return;
      let_go.push_back(std::move(*answer));
    }
  }
  auto window = app.find_window(window_label);
  if (!window || app.exiting()) co_return;
  // The pages that are still the window's go with it (a tab moved to
  // another window meanwhile stays live there).
  const std::vector<std::string> in_window = strip_ids(*state, window_label);
  for (const auto& tab : let_go) {
    if (std::ranges::find(in_window, tab.tab_id()) == in_window.end()) continue;
    if (auto label = tab_webview_label(*state, tab.tab_id())) let_tab_page_go(app, *label);
  }
  (void)window->close();
}

void on_window_close(host::AppHost& app, const std::string& window_label) {
  auto state = app.try_state<BrowserState>();
  if (!state) {
    if (auto window = app.find_window(window_label)) (void)window->close();
    return;
  }
  app.spawn_task(close_window_asking(app, std::move(state), window_label));
}

host::Result<std::optional<TabRecord>> reopen_closed_tab(const host::AppHost& app, BrowserState& state,
                                                         const std::string& window_label) {
  auto store = managed_store_of(app);
  if (!store) return std::optional<TabRecord>();
  // Off the list (so a second reopen takes the next one), but closed.json
  // keeps the record until session.json holds the reopened tab, whatever
  // else is written meanwhile: the tab is in one of the two files at every
  // moment. An empty list changes nothing and writes nothing.
  auto taken = take_closed_tab_to_reopen(*store);
  if (!taken) return std::optional<TabRecord>();
  const ClosedTab& entry = taken->record;

  // A closed tab kept the address of a document it showed, as stored data:
  // one that names no page (a mailto: address, plain words) opens nothing and
  // says why. It leaves the list, as a reopened one does, so the next reopen
  // reaches the tab closed before it instead of meeting the same refusal. A
  // blank tab (the address a tab keeps for any about: page) opens blank.
  auto target = entry.url == kBlankPage ? TabTarget::web(std::string(kBlankPage)) : stored_address_target(entry.url);
  if (!target) {
    (void)let_go_reopened_tab(*store, taken->ticket);
    return std::unexpected(std::move(target.error()));
  }
  // The tab comes back under its key, so a session saved from here names it
  // as closed.json does.
  auto opened = add_tab(app, state, window_label, *target, false, AddressSource::Document, entry.key);
  if (!opened) {
    put_back_closed_tab(*store, taken->ticket);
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
  // From here a session save holds the tab (it stood in its strip before).
  mark_reopened_tab_placed(*store, taken->ticket);
  // A tab reopened where no session keeps it (a private window) leaves
  // nothing for the session to hold.
  if (!session_keeps_window(state, window_label)) (void)let_go_reopened_tab(*store, taken->ticket);
  emit_tabs_changed(app, window_label);
  save_session(app);
  return std::optional<TabRecord>(std::move(answer));
}

}  // namespace parvello
