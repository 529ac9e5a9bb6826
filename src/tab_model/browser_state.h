// The in-memory model of every browser window and its tabs: six parts, each
// behind its own mutex. No code holds two of them at once, and no webview,
// window, event or file call happens while one is held: copy, release, act.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "contract/addresses.h"
#include "contract/records/kept_source.h"
#include "platform/json/json.h"
#include "src/tab_model/tab_address.h"
#include "src/tab_model/tab_target.h"
#include "src/tab_model/window_manager.h"

namespace parvello {

struct AutofillField {
  std::string kind;
  std::string type;
  std::string name;
  bool operator==(const AutofillField&) const = default;
};

struct TabRecord {
  std::string id;
  // Names the tab across runs and files: made with the tab, kept through a
  // restore, a move and a close then reopen. Empty when none could be made.
  std::string key;
  std::string label;
  std::string title;
  // The address the tab is at or loading; what the interface shows and what
  // the session keeps are read from it by tab_address.h, which alone sets it
  // with `target` and `awaited`.
  std::string url;
  TabTarget target;
  // A web address the tab was sent to whose document has not committed yet.
  std::optional<AwaitedAddress> awaited;
  std::vector<TabTarget> target_history;
  std::uint64_t history_index = 0;
  std::optional<std::uint64_t> predecessor_visit_id;
  std::optional<std::string> favicon;
  std::vector<AutofillField> autofill;
  std::optional<std::string> group_id;
  std::optional<std::string> group_name;
  std::optional<std::string> group_color;
  bool group_collapsed = false;
  bool active = true;
  bool loading = false;
  bool pdf = false;
  bool pinned = false;
  bool audio = false;
  bool muted = false;
  bool released = false;
  // A navigation has started in the tab's webview and its document has not
  // yet replaced the one on screen.
  bool navigation_pending = false;
  std::uint64_t last_active_ms = 0;
};

// A tab in its saved form (session file, staged tabs).
struct SessionTab {
  StoredAddress url;
  std::optional<std::string> title;
  bool active = false;
  bool pinned = false;
  bool muted = false;
  std::optional<std::string> group_id;
  std::optional<std::string> group_name;
  std::optional<std::string> group_color;
  bool group_collapsed = false;
  // Not in the file: where the address of a tab waiting for its window came
  // from. A page's link (a link or popup window) has shown nothing yet, so
  // nothing keeps it before its document commits.
  AddressSource source = AddressSource::Document;
  // The tab's key (`TabRecord::key`); none in files written before tabs had keys.
  std::optional<std::string> key;
  bool operator==(const SessionTab&) const = default;

  static constexpr auto json_record() {
    return json::record<SessionTab>(
        "SessionTab", json::required("url", &SessionTab::url), json::field("title", &SessionTab::title),
        json::field("active", &SessionTab::active), json::field("pinned", &SessionTab::pinned),
        json::field("muted", &SessionTab::muted), json::field("group_id", &SessionTab::group_id),
        json::field("group_name", &SessionTab::group_name), json::field("group_color", &SessionTab::group_color),
        json::field("group_collapsed", &SessionTab::group_collapsed), json::field("key", &SessionTab::key));
  }
};

struct StagedTabs {
  std::string label;
  std::vector<SessionTab> tabs;
};

struct MenuContext {
  std::string window_label;
  std::string tab;
  std::optional<std::string> link_url;
  std::optional<std::string> selected_text;
};

struct WindowTabs {
  std::string label;
  std::vector<TabRecord> tabs;
  std::optional<std::string> active_tab;
  std::optional<std::string> split_partner;
  bool split_view = false;
  std::optional<std::string> dragged_tab;
  // The dragged tab (its id and window) this window's strip last saw enter,
  // when it was another window's: a drop on the strip belongs to it, even
  // once that window has ended its drag.
  std::optional<std::pair<std::string, std::string>> entered_drag;
  double chrome_height = 0.0;
  double panel_width = 0.0;
  double find_height = 0.0;
  double zoom = 1.0;
  std::string find_query;
  std::optional<std::string> find_tab;
  std::int32_t find_match_count = 0;
  std::int32_t find_current_match = 0;
  bool find_bar_open = false;
  bool find_case_sensitive = false;
  std::uint8_t find_support = 1;
  // Counts the find operations begun in the window: an answer is kept only
  // while no later operation has begun, as the later one speaks for the page.
  std::uint64_t find_round = 0;
};

// A value behind its own mutex.
template <class T>
struct Guarded {
  template <class F>
  decltype(auto) with(F&& f) {
    std::lock_guard lock(mutex);
    return std::forward<F>(f)(value);
  }
  std::mutex mutex;
  T value{};
};

struct BrowserState {
  BrowserState() = default;
  // Moved once into the managed state, before anyone can hold its locks.
  BrowserState(BrowserState&&) noexcept {}

  Guarded<std::vector<WindowTabs>> strips;
  Guarded<std::vector<StagedTabs>> staged_tabs;
  Guarded<std::uint64_t> tab_counter;
  Guarded<WindowManager> window_manager;
  Guarded<std::optional<MenuContext>> menu_context;
  // Page Source tabs by id: the markup each shows.
  Guarded<std::map<std::string, KeptSource>> view_sources;

  // Set while the start-up restore applies the session file: saves are skipped.
  std::atomic<bool> session_restoring{false};
  // Set by the first start-up decision of the process.
  std::atomic<bool> startup_decided{false};
};

// Runs inside a caller's strips lock: the window's strip, created when missing.
WindowTabs& strip_for_window(std::vector<WindowTabs>& strips, std::string_view label);
// Stable: pinned tabs first, each group keeping its order.
void sort_tabs_pinned_first(WindowTabs& strip);
TabRecord* find_tab(WindowTabs& strip, std::string_view id);

// Lookups, each under the strips lock alone.
std::vector<std::string> list_tab_ids(BrowserState& state);
std::optional<std::string> tab_url(BrowserState& state, std::string_view tab_id);
std::optional<std::string> find_tab_window(BrowserState& state, std::string_view tab_id);
// "unknown tab id: <id>" when no strip holds the tab.
std::expected<std::string, std::string> tab_window_label(BrowserState& state, std::string_view tab_id);
void stage_window_tabs(BrowserState& state, const std::string& label, std::vector<SessionTab> tabs);
void sort_tabs_pinned_first(BrowserState& state, std::string_view label);

// The window manager, under its own lock.
void register_main_window(BrowserState& state, const std::filesystem::path& data_dir);
// Reserves the window's label and session and registers it, in one hold of
// the lock. A window goes with `forget_window` (private_session.h), which
// also ends its private session when it was the last window of it.
std::expected<std::pair<std::string, SessionId>, WindowManagerError> admit_window(BrowserState& state,
                                                                                  const WindowRequest& request);
std::expected<WindowRequest, WindowManagerError> window_request_like(BrowserState& state, std::string_view label);
bool is_private_window(BrowserState& state, std::string_view label);
bool window_keeps_records(BrowserState& state, std::string_view label);
bool windows_share_tabs(const WindowManager& manager, std::string_view a, std::string_view b);
std::optional<std::string> first_sharing_window(BrowserState& state, std::string_view label);
std::optional<std::pair<std::string, std::string>> next_window_label(BrowserState& state, std::string_view label);
// True when a browser window has this label (the own-interface guard).
bool is_registered_browser_window(BrowserState& state, std::string_view label);

// Where a window's content keeps its data: the profile's folder for an
// ordinary session, its private session (in memory, dropped with the
// session's last window) for a private one.
struct WindowStorage {
  std::optional<std::filesystem::path> directory;
  std::optional<std::uint64_t> private_session;
  bool is_private() const { return private_session.has_value(); }
};
WindowStorage window_storage(BrowserState& state, std::string_view label);

}  // namespace parvello
