/*
 * Keeps one zoom factor per window strip and brings the window's live content webviews to it. A
 * zoom command steps the stored factor, then posts apply_window_zoom to the main thread, which
 * reads the factor again and sets it on each webview. A zoom step asked for inside a page changes
 * no factor here; it goes to the window's interface as a shortcut event.
 */
#include "src/browser/window_zoom.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "src/browser/content_tab.h"
#include "src/dispatch/event_emit.h"
#include "src/tab_model/app_handles.h"
#include "src/tab_model/command_caller.h"

namespace parvello {

namespace {

constexpr double kZoomStep = 1.1;

}  // namespace

void apply_window_zoom(const host::AppHost& app, BrowserState& state, const std::string& window_label) {
  struct Copy {
    double zoom;
    std::vector<std::string> labels;
  };
  // Factor and labels are copied out together, so the webview calls below run without holding the
  // strips.
  const Copy copy = state.strips.with([&](std::vector<WindowTabs>& strips) {
    const WindowTabs& strip = strip_for_window(strips, window_label);
    Copy c{strip.zoom, {}};
    for (const TabRecord& tab : strip.tabs) c.labels.push_back(tab.label);
    return c;
  });
  for (const std::string& label : copy.labels) {
    auto webview = app.find_webview(label);
    // Tabs without a live content webview are skipped, and a failed set_zoom is ignored so that
    // the remaining tabs still get the factor.
    if (webview && webview->kind() == host::WebviewKind::Content) (void)webview->set_zoom(copy.zoom);
  }
}

std::string_view zoom_shortcut_intent(host::ZoomStep step) {
  return step == host::ZoomStep::In ? "zoom-in" : "zoom-out";
}

void wire_zoom_requested(const host::AppHost& app, const std::string& tab_id, const std::string& built_in) {
  const WeakApp weak(app);
  (void)app.with_native_webview(tab_id, [weak, tab_id, built_in](host::EngineWebview& engine) {
    engine.on_zoom_requested([weak, tab_id, built_in](host::ZoomStep step) {
      auto app = weak.lock();
      if (!app) return;
      // The window is worked out when the step arrives, not when the handler is wired.
      send_event_to<"shortcut">(*app, content_tab::window_of_page(*app, tab_id, built_in),
                                std::string(zoom_shortcut_intent(step)));
    });
  });
}

std::optional<ZoomDirection> zoom_direction_from_text(std::string_view text) {
  if (text == "in") return ZoomDirection::In;
  if (text == "out") return ZoomDirection::Out;
  if (text == "reset") return ZoomDirection::Reset;
  return std::nullopt;
}

// Clamping comes before rounding: 4.7 stepped in gives 5.17, held at 5.0. Rounding also stops
// drift: 1.0 stepped out is stored as 0.91, and stepping in from there gives 1.001, which rounds
// back to 1.0. Reset ignores the current factor.
double next_zoom(double factor, ZoomDirection direction) {
  switch (direction) {
    case ZoomDirection::In:
      return std::round(std::min(kZoomMax, std::max(kZoomMin, factor * kZoomStep)) * 100.0) / 100.0;
    case ZoomDirection::Out:
      return std::round(std::min(kZoomMax, std::max(kZoomMin, factor / kZoomStep)) * 100.0) / 100.0;
    case ZoomDirection::Reset:
      break;
  }
  return 1.0;
}

Answered<double> get_zoom_command(const host::AppHost& app, const host::Invocation& inv) {
  auto state = state_of(app, inv);
  if (!state) return std::unexpected(state.error());
  const double zoom = (*state)->strips.with(
      [&](std::vector<WindowTabs>& strips) { return strip_for_window(strips, inv.window_label).zoom; });
  return zoom;
}

runtime::Task<Answered<double>> zoom_window_command(host::AppHost app, const host::Invocation& inv,
                                                    std::string direction) {
  auto state = state_of(app, inv);
  if (!state) co_return std::unexpected(state.error());
  // The dispatcher admits only the three names.
  const ZoomDirection step = zoom_direction_from_text(direction).value_or(ZoomDirection::Reset);
  // Read, compute and store under one hold, so no step of a concurrent call
  // is lost.
  const double zoom = (*state)->strips.with([&](std::vector<WindowTabs>& strips) {
    // The reference points into the guarded strips, so only the number leaves the lambda.
    WindowTabs& strip = strip_for_window(strips, inv.window_label);
    strip.zoom = next_zoom(strip.zoom, step);
    return strip.zoom;
  });
  // The webviews take the factor stored when the main thread gets to them,
  // so overlapping calls leave every one at the last stored factor.
  app.post_to_main_thread([app, state = *state, label = inv.window_label] { apply_window_zoom(app, *state, label); });
  // The caller gets the stored factor without waiting for the webviews to take it.
  co_return zoom;
}

}  // namespace parvello
