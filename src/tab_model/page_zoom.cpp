/*
 * Resolves a page's zoom by falling through from window to settings to none.
 */
#include "src/tab_model/page_zoom.h"

#include "src/store/settings.h"
#include "src/tab_model/app_handles.h"

namespace parvello {

std::optional<double> window_page_zoom(const host::AppHost& app, BrowserState& state, std::string_view window_label) {
  const double window_zoom =
      state.strips.with([&](std::vector<WindowTabs>& strips) { return strip_for_window(strips, window_label).zoom; });
  if (window_zoom != 1.0) return window_zoom;
  if (auto store = managed_store_of(app)) {
    // With the window at 1.0, a default of 1.25 gives 1.25; without a store this step is skipped.
    if (const double zoom = read_setting(*store, &SettingsFile::default_zoom); zoom != 1.0) return zoom;
  }
  return std::nullopt;
}

}  // namespace parvello
