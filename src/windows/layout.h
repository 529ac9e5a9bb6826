// Where content webviews sit in a browser window: the rectangle the
// interface leaves free (8 px margins, rounded corners), or two panes in
// split view.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "platform/host/app_host.h"
#include "src/tab_model/browser_state.h"

namespace parvello {

struct ContentBounds {
  double x = 8.0;
  double y = 8.0;
  double width = 1.0;
  double height = 1.0;
  double scale = 1.0;
  bool operator==(const ContentBounds&) const = default;
};

struct Insets {
  double chrome_height = 0.0;
  double panel_width = 0.0;
  double find_height = 0.0;
};

// Pure geometry, from the window's physical inner size and scale.
ContentBounds compute_content_bounds(host::PhysicalSize inner, double scale, const Insets& insets);
std::pair<host::Bounds, host::Bounds> compute_split_panes(const ContentBounds& single);
// round(scale * logical), half away from zero, saturated to 32 bits; NaN is 0.
std::int32_t to_physical(double scale, double logical);

ContentBounds content_bounds(const host::HostWindow& window, BrowserState& state, std::string_view label);
// Left: the active tab's webview label; right: the split partner's.
std::pair<std::optional<std::string>, std::optional<std::string>> split_pane_labels(const WindowTabs& strip);
// Moves and sizes the webview, then clips it to a rectangle with corners of
// 10 logical pixels, in physical pixels.
void place_content_webview(const host::HostWebview& webview, const host::Bounds& rect, double scale);
void layout_window(const host::AppHost& app, BrowserState& state, std::string_view label);

enum class Inset { ChromeHeight, PanelWidth, FindHeight };
// Stores max(value, 0) (NaN counts as 0) and lays the window out again.
void set_window_inset(const host::AppHost& app, BrowserState& state, std::string_view label, Inset which,
                      double value);
// Answers the state asked for.
host::Result<bool> toggle_fullscreen(const host::HostWindow& window);

}  // namespace parvello
