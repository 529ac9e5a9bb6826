#include "src/browser/autofill_switch.h"

#include <string>
#include <vector>

#include "src/tab_model/browser_state.h"
#include "src/tab_model/page_ports.h"

namespace parvello {

std::string autofill_switch_script(bool enabled) {
  return std::string("window.__parvelloSetAutofill && window.__parvelloSetAutofill(") + (enabled ? "true" : "false") +
         ");";
}

void apply_autofill_to_open_tabs(const host::AppHost& app, bool enabled) {
  auto state = app.try_state<BrowserState>();
  if (!state) return;
  const std::vector<std::string> labels = state->strips.with([](std::vector<WindowTabs>& strips) {
    std::vector<std::string> out;
    for (const WindowTabs& strip : strips) {
      for (const TabRecord& tab : strip.tabs) out.push_back(tab.label);
    }
    return out;
  });
  const std::string script = autofill_switch_script(enabled);
  for (const std::string& label : labels) {
    // A released or not yet loaded tab has no page to tell.
    if (auto webview = app.find_webview(label)) (void)webview->eval(script);
    const bool emptied = state->strips.with([&](std::vector<WindowTabs>& strips) {
      for (WindowTabs& strip : strips) {
        for (TabRecord& tab : strip.tabs) {
          if (tab.label != label) continue;
          const bool had = !tab.autofill.empty();
          tab.autofill.clear();
          return had;
        }
      }
      return false;
    });
    if (emptied) tab_actions_of(app).emit_tabs_changed_for_tab(app, label);
  }
}

}  // namespace parvello
