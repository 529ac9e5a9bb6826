// Opening, navigating and activating tabs, with their webviews kept in step:
// built when a web tab needs one, navigated, shown, hidden, focused, muted,
// or closed when the tab shows one of the browser's own pages. After every
// change: release the lock, send `tabs-changed`, save the session.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/app_host.h"
#include "src/store/store.h"
#include "src/tab_model/address.h"
#include "src/tab_model/app_handles.h"
#include "src/tab_model/browser_state.h"
#include "src/tab_model/page_ports.h"

namespace parvello {

// Adds an active tab at the end of the window's strip. With `defer` set, a
// web tab gets its webview only when it is first activated. A tab opens a
// target the browser chose, or an address it stored (never read as typed
// text: typed text becomes a target through `typed_address_target` first).
// `source` says where a web address came from, which decides when the tab
// shows and keeps it (tab_address.h). `prepare` runs on the new record
// before the tab is in the strip.
host::Result<TabRecord> open_tab(const host::AppHost& app, BrowserState& state, const std::string& window_label,
                                 const TabTarget& target, bool defer, AddressSource source,
                                 const PrepareTab& prepare = {});
host::Result<TabRecord> open_tab(const host::AppHost& app, BrowserState& state, const std::string& window_label,
                                 const StoredAddress& address, bool defer, AddressSource source);
// Adds a tab at the end of the window's strip behind the active one, which
// stays as it is: a web tab's page loads out of sight.
host::Result<TabRecord> open_tab_behind(const host::AppHost& app, BrowserState& state,
                                        const std::string& window_label, const TabTarget& target,
                                        AddressSource source);
// The same tab, neither announced nor saved: the caller finishes the change.
host::Result<TabRecord> add_tab(const host::AppHost& app, BrowserState& state, const std::string& window_label,
                                const TabTarget& target, bool defer, AddressSource source,
                                const std::optional<std::string>& key = std::nullopt);
host::Result<TabRecord> add_tab(const host::AppHost& app, BrowserState& state, const std::string& window_label,
                                const StoredAddress& address, bool defer, AddressSource source);
// What typed text opens, with the profile's search engine.
std::optional<TabTarget> typed_address_target(const host::AppHost& app, const TypedText& text);
// The record of a new active tab sent to `target` from `source`, as
// `add_tab` puts it in a strip with a new key of its own (or the `key` given
// to `add_tab`); `loading` when its webview loads it now.
TabRecord new_tab_record(const std::string& id, const TabTarget& target, std::uint64_t now, bool loading,
                         AddressSource source);

// Sets target, url, title and loading; with `record`, also the predecessor
// visit and the back/forward list. Runs inside the caller's strips lock.
host::Result<> apply_tab_target(WindowTabs& strip, std::string_view tab_id, const TabTarget& target, bool record,
                                Store* store);
host::Result<> navigate_tab_to(const host::AppHost& app, BrowserState& state, const std::string& tab_id,
                               const TabTarget& target, bool record);
host::Result<> activate_tab_in_window(const host::AppHost& app, BrowserState& state, const std::string& tab_id);
// The same activation, neither announced nor saved: for a caller that
// finishes a larger change (a restore) and announces it once. Gives the
// tab's window.
host::Result<std::string> show_tab_in_window(const host::AppHost& app, BrowserState& state, const std::string& tab_id);
// The activation of a restore (the session's tabs, a new window's staged
// tabs): the tab comes to the front only while its window shows none, so a
// tab the user made or chose while the restore ran keeps the front. True
// when it was shown.
host::Result<bool> show_restored_tab(const host::AppHost& app, BrowserState& state, const std::string& tab_id);
// Opens the window's What's New tab, or finds the one it has, and brings it
// to the front only while the window shows no tab or shows `restored_front`
// (the tab a restore itself put there): a tab the user is on or made keeps
// the front. Failures are logged.
void open_whats_new_tab(const host::AppHost& app, BrowserState& state, const std::string& window_label,
                        const std::optional<std::string>& restored_front);

void set_tab_loading(const host::AppHost& app, BrowserState& state, std::string_view webview_label, bool loading);
void set_tab_audio(const host::AppHost& app, BrowserState& state, std::string_view webview_label, bool audio);
// Posts the mute to the webview's engine; a failure there is logged.
void set_webview_muted(const host::AppHost& app, const std::string& webview_label, bool muted);
// Keeps the tab's audio flag in step with its page; once per content webview.
void watch_tab_audio(const host::AppHost& app, const std::string& webview_label);
// Sets the tab's mute flag and its webview's; answers the flag asked for.
host::Result<bool> mute_tab(const host::AppHost& app, BrowserState& state, const std::string& tab_id, bool muted);

}  // namespace parvello
