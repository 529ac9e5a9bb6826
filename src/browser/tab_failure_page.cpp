/*
 * Puts a failure page in a tab, either when the engine reports a load that failed or when the
 * address the tab was sent to is refused. Both paths end in mark_tab_load_failed, which navigates
 * the tab to a failed target made of its stored address and the kind of failure. Tabs arrive here
 * by webview label, and each step looks the tab up afresh because it may have closed since the
 * event.
 */
#include "src/browser/tab_failure_page.h"

#include <optional>
#include <variant>
#include <vector>

#include "platform/log/log.h"
#include "platform/url/url.h"
#include "src/browser/content_tab.h"
#include "src/tab_model/app_handles.h"

namespace parvello {

namespace {

using host::AppHost;
using content_tab::detach;
using content_tab::navigate_tab_to;
using content_tab::browser_state_or_null;
using content_tab::with_tab_by_label;

}  // namespace

void mark_tab_load_failed(const AppHost& app, BrowserState& state, const std::string& window_label,
                          const std::string& tab_id, LoadFailure kind) {
  // Despite its name, tab_id holds the webview label; find_tab and navigate_tab_to need the
  // record's own id, so it is translated first.
  const std::optional<std::string> id = state.strips.with([&](std::vector<WindowTabs>& strips) {
    for (const TabRecord& tab : strip_for_window(strips, window_label).tabs) {
      if (tab.label == tab_id) return std::optional(tab.id);
    }
    return std::optional<std::string>();
  });
  if (!id) return;  // closed meanwhile
  const std::string address = state.strips.with([&](std::vector<WindowTabs>& strips) {
    const TabRecord* tab = find_tab(strip_for_window(strips, window_label), *id);
    return tab ? tab->url : std::string();
  });
  (void)navigate_tab_to(app, state, *id, TabTarget::failed(address, kind), false);
}

void show_refusal(const AppHost& app, BrowserState& state, const std::string& window_label,
                  const std::string& tab_id, const std::string& refused) {
  const bool asked = with_tab_by_label(state, tab_id, [&](TabRecord& tab) {
                       if (tab.target.kind != TabTarget::Kind::Web) return false;
                       auto wanted = url::parse(tab.url);
                       return wanted && wanted->href() == refused;
                     }).value_or(false);
  if (asked) mark_tab_load_failed(app, state, window_label, tab_id, LoadFailure::Refused);
}

void wire_navigation_completed(const AppHost& app, const std::string& tab_id, const std::string& built_in) {
  const WeakApp weak(app);
  (void)app.with_native_webview(tab_id, [weak, tab_id, built_in](host::EngineWebview& engine) {
    // The handler outlives this call, so it holds the app weakly and copies both strings.
    engine.on_navigation_completed([weak, tab_id, built_in](const host::NavigationCompleted& event) {
      auto outcome = classify_navigation_completed(event.success, event.web_error_status);
      if (!outcome) return;
      if (auto* line = std::get_if<load_status::Unclassified>(&*outcome)) return log::log_line(line->log);
      auto* kind = std::get_if<LoadFailure>(&*outcome);
      auto app = weak.lock();
      if (!kind || !app) return;
      detach(*app, [app = *app, window_label = content_tab::window_of_page(*app, tab_id, built_in), tab_id,
                    kind = *kind] {
        // The browser state is fetched only when the detached work runs, and may be gone by then.
        if (auto state = browser_state_or_null(app)) mark_tab_load_failed(app, *state, window_label, tab_id, kind);
      });
    });
  });
}

}  // namespace parvello
