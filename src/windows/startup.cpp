#include "src/windows/startup.h"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "context/app_context.h"
#include "src/run_state/run_record.h"
#include "src/store/closed_tabs.h"
#include "src/store/settings.h"
#include "src/windows/browser_windows.h"
#include "src/windows/page_content.h"
#include "src/windows/session.h"
#include "src/windows/tab_snapshot.h"
#include "src/windows/tabs.h"

namespace parvello {

std::string_view startup_outcome_text(StartupOutcome outcome) {
  switch (outcome) {
    case StartupOutcome::Restored: return "restored";
    case StartupOutcome::Staged: return "staged";
    case StartupOutcome::Fresh: return "fresh";
    case StartupOutcome::Existing: break;
  }
  return "existing";
}

std::vector<SessionTab> keep_restorable_tabs(const std::vector<SessionTab>& tabs) {
  std::vector<SessionTab> kept;
  for (const auto& tab : tabs) {
    if (!is_restorable_address(tab.url)) continue;
    SessionTab copy = tab;
    copy.active = false;
    kept.push_back(std::move(copy));
  }
  return kept;
}

std::vector<std::vector<SessionTab>> restorable_windows(const SessionFile& file) {
  std::vector<std::vector<SessionTab>> windows;
  for (const auto& w : file.windows) {
    auto kept = keep_restorable_tabs(w.tabs);
    if (!kept.empty()) windows.push_back(std::move(kept));
  }
  if (windows.empty()) {
    auto kept = keep_restorable_tabs(file.tabs);
    if (!kept.empty()) windows.push_back(std::move(kept));
  }
  return windows;
}

namespace {

void apply_session_tab(TabRecord& tab, const SessionTab& saved) {
  if (saved.title) tab.title = *saved.title;
  tab.pinned = saved.pinned;
  tab.muted = saved.muted;
  tab.group_id = saved.group_id;
  tab.group_name = saved.group_name;
  tab.group_color = saved.group_color;
  tab.group_collapsed = saved.group_collapsed;
  if (saved.key) tab.key = *saved.key;
}

std::optional<std::string> previous_version(const host::AppHost& app) {
  auto handle = app.try_state<RunStateHandle>();
  if (!handle) return std::nullopt;
  return previous_run_record(*handle).version;
}

// The saved tabs at the end of the window's strip, in one step and without
// webviews (each gets its page when first activated), with their saved
// fields; none is active yet, and nothing is announced or saved: a long
// strip costs one pass, not one whole-strip event per tab. A saved address
// is stored, never typed: one that names no page comes back as the refusal
// page at that address, which loads nothing and keeps it, and a blank one
// is left out. Gives the ids in creation order.
std::vector<std::string> place_saved_tabs(const host::AppHost& app, BrowserState& state,
                                          const std::string& window_label, const std::vector<SessionTab>& tabs) {
  if (!app.find_window(window_label)) return {};
  std::vector<std::pair<const SessionTab*, TabTarget>> opened;
  opened.reserve(tabs.size());
  for (const auto& saved : tabs) {
    if (auto target = resolve_stored_address(saved.url)) opened.emplace_back(&saved, std::move(*target));
  }
  if (opened.empty()) return {};
  const std::uint64_t first = state.tab_counter.with([&](std::uint64_t& c) {
    const std::uint64_t base = c + 1;
    c += opened.size();
    return base;
  });
  const std::uint64_t now = app.now_unix_ms();
  std::vector<TabRecord> records;
  records.reserve(opened.size());
  std::vector<std::string> ids;
  ids.reserve(opened.size());
  for (std::size_t i = 0; i < opened.size(); ++i) {
    ids.push_back("tab-" + std::to_string(first + i));
    TabRecord record = new_tab_record(ids.back(), opened[i].second, now, false, opened[i].first->source);
    record.active = false;
    apply_session_tab(record, *opened[i].first);
    records.push_back(std::move(record));
  }
  state.strips.with([&](auto& strips) {
    WindowTabs& strip = strip_for_window(strips, window_label);
    strip.tabs.insert(strip.tabs.end(), std::make_move_iterator(records.begin()),
                      std::make_move_iterator(records.end()));
  });
  return ids;
}

// Mutes the webview of the first tab at each muted saved address, where that
// tab has one; one pass over the strip, however many tabs are muted.
void mute_saved_tabs(const host::AppHost& app, BrowserState& state, const std::string& window_label,
                     const std::vector<SessionTab>& tabs) {
  if (std::none_of(tabs.begin(), tabs.end(), [](const SessionTab& t) { return t.muted; })) return;
  auto first_label = state.strips.with([&](auto& strips) {
    std::unordered_map<std::string, std::string> labels;
    for (const auto& t : strip_for_window(strips, window_label).tabs) labels.try_emplace(t.url, t.label);
    return labels;
  });
  for (const auto& saved : tabs) {
    if (!saved.muted) continue;
    auto it = first_label.find(saved.url.text());
    if (it != first_label.end() && app.find_webview(it->second)) set_webview_muted(app, it->second, true);
  }
}

// What a restore did in a window: whether it opened a tab, and the tab it
// brought to the front, if it took the front.
struct Restored {
  bool opened = false;
  std::optional<std::string> in_front;
};

Restored restore_into_window(const host::AppHost& app, BrowserState& state, const std::string& window_label,
                             const std::vector<SessionTab>& tabs);

// Opens the session the start found; the first window goes into the caller's.
Restored restore_session(const host::AppHost& app, BrowserState& state, const std::string& window_label) {
  auto windows = take_start_session(app);
  if (windows.empty()) return {};
  Restored restored = restore_into_window(app, state, window_label, windows.front());
  for (std::size_t i = 1; i < windows.size(); ++i) {
    WindowRequest request{ProfileId{std::string(kDefaultProfile)}, std::nullopt, false, WindowKind::Normal};
    // Staged as the window is made, so they wait before its interface can ask.
    if (create_browser_window(app, request, std::move(windows[i]), {}, WindowFocus::Leave)) restored.opened = true;
  }
  return restored;
}

// A tab the restored session holds is open, whatever closed.json says (a
// close or a reopen ended between its two writes): its closed record goes,
// before any save, so it is never open and listed as closed at once.
void let_go_closed_tabs_restored(Store& store, BrowserState& state) {
  std::unordered_set<std::string> keys;
  for (const auto& window : collect_session(state)) {
    for (const auto& tab : window.tabs) {
      if (tab.key) keys.insert(*tab.key);
    }
  }
  (void)let_go_closed_tabs_open_again(store, keys);
}

}  // namespace

namespace {

Restored restore_into_window(const host::AppHost& app, BrowserState& state, const std::string& window_label,
                             const std::vector<SessionTab>& tabs) {
  std::size_t p = tabs.empty() ? 0 : tabs.size() - 1;
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    if (tabs[i].active) {
      p = i;
      break;
    }
  }
  const std::vector<std::string> created = place_saved_tabs(app, state, window_label, tabs);
  if (created.empty()) return {};
  sort_tabs_pinned_first(state, window_label);
  mute_saved_tabs(app, state, window_label, tabs);
  // A tab the user made or chose meanwhile stays in front.
  const std::string& front = created[std::min(p, created.size() - 1)];
  const auto shown = show_restored_tab(app, state, front);
  // One save for the whole strip (none while the start's restore runs); the
  // one announcement is `browser_ui_ready`'s, right after.
  save_session(app);
  return {true, shown && *shown ? std::optional(front) : std::nullopt};
}

}  // namespace

bool restore_tabs_into_window(const host::AppHost& app, BrowserState& state, const std::string& window_label,
                              const std::vector<SessionTab>& tabs) {
  return restore_into_window(app, state, window_label, tabs).opened;
}

StartupOutcome resolve_startup_tabs(const host::AppHost& app, BrowserState& state, const std::string& window_label) {
  auto staged = state.staged_tabs.with([&](auto& list) -> std::optional<std::vector<SessionTab>> {
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& s) { return s.label == window_label; });
    if (it == list.end()) return std::nullopt;
    auto tabs = std::move(it->tabs);
    list.erase(it);
    return tabs;
  });
  if (staged) {
    (void)restore_tabs_into_window(app, state, window_label, *staged);
    return StartupOutcome::Staged;
  }

  // Only a window whose tabs the session keeps takes the start-up decision:
  // the saved session opened in a private window would be saved nowhere.
  const bool first = session_keeps_window(state, window_label) && !state.startup_decided.exchange(true);
  const auto previous = previous_version(app);
  const bool changed = first && previous && *previous != kAppVersion;

  Restored restored;
  auto store = managed_store_of(app);
  const bool restore_wanted = first && store && read_setting(*store, &SettingsFile::startup) == StartupMode::Restore;
  if (restore_wanted && !state.session_restoring.exchange(true)) {
    restored = restore_session(app, state, window_label);
    if (restored.opened) let_go_closed_tabs_restored(*store, state);
    state.session_restoring.store(false);
  } else if (first) {
    // Not restored: saves from now on write the open windows alone.
    (void)take_start_session(app);
  }
  if (restored.opened) {
    // Announced once, by the command that asked, when it answers. It takes
    // the front from the tab the restore put there, never from the user's.
    if (changed) open_whats_new_tab(app, state, window_label, restored.in_front);
    return StartupOutcome::Restored;
  }
  if (!window_tabs_snapshot(state, window_label).empty()) {
    // The window's tabs are the user's: the notes wait behind them.
    if (changed) open_whats_new_tab(app, state, window_label, std::nullopt);
    return StartupOutcome::Existing;
  }
  if (changed) {
    open_whats_new_tab(app, state, window_label, std::nullopt);
    return StartupOutcome::Fresh;
  }
  (void)open_tab(app, state, window_label, TabTarget::internal(InternalRoute::NewTab), false, AddressSource::Browser);
  return StartupOutcome::Fresh;
}

}  // namespace parvello
