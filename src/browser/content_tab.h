// What the content webview's files share about the tab behind a webview: the
// tab found by its webview label, the two tab actions they call most (reached,
// like every other, through `tab_actions_of`), and the work a hook or an
// engine handler leaves to the async runtime.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/host/app_host.h"
#include "src/tab_model/browser_state.h"
#include "src/tab_model/page_ports.h"

// A namespace of its own: windows has functions of the same names.
namespace parvello::content_tab {

// Work that follows a hook's answer runs detached on the async runtime.
void detach(const host::AppHost& app, std::function<void()> job);

// The managed browser state, or null before the application placed it.
std::shared_ptr<BrowserState> browser_state_or_null(const host::AppHost& app);

void emit_tabs_changed_for_tab(const host::AppHost& app, std::string_view label);

// The window whose strip holds the tab with this webview label now: a tab
// moved to another window takes its live page along, and the page's hooks
// and reports follow it there. `built_in`, the window the webview was built
// in, when no window holds the tab.
std::string window_of_page(const host::AppHost& app, std::string_view label, const std::string& built_in);

host::Result<> navigate_tab_to(const host::AppHost& app, BrowserState& state, const std::string& tab_id,
                               const TabTarget& target, bool record);

// Runs f(TabRecord&) on the first tab with this webview label in any
// window, under the strips lock; none when no window holds it.
template <class F>
auto with_tab_by_label(BrowserState& state, std::string_view label, F&& f)
    -> std::optional<decltype(f(std::declval<TabRecord&>()))> {
  return state.strips.with([&](std::vector<WindowTabs>& strips) -> std::optional<decltype(f(std::declval<TabRecord&>()))> {
    for (WindowTabs& strip : strips) {
      for (TabRecord& tab : strip.tabs) {
        if (tab.label == label) return f(tab);
      }
    }
    return std::nullopt;
  });
}

}  // namespace parvello::content_tab
