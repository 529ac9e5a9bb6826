/*
 * Computes where a window's content webviews go and puts them there. The insets the interface
 * reports are kept in the window's strip; a change of one, or a call to layout_window, combines
 * them with the window's size and scale into a rectangle in logical pixels. That rectangle is
 * given to each tab's webview, or cut in two for the active tab and its split partner. Physical
 * pixels come in only at the end, for the clip.
 */
#include "src/windows/layout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace parvello {

namespace {

constexpr double kMargin = 8.0;
constexpr double kCornerRadius = 10.0;

// The three values are copied in one visit to the strips, so they belong to the same moment.
Insets read_insets(BrowserState& state, std::string_view label) {
  return state.strips.with([&](auto& strips) {
    const WindowTabs& s = strip_for_window(strips, label);
    return Insets{s.chrome_height, s.panel_width, s.find_height};
  });
}

// A failed query does not stop the layout: the size falls back to its default and the scale to
// 1.0, which also keeps the later division away from zero.
std::pair<host::PhysicalSize, double> window_metrics(const host::HostWindow& window) {
  auto scale = window.scale_factor();
  auto inner = window.inner_size();
  return {inner ? *inner : host::PhysicalSize{}, scale ? *scale : 1.0};
}

}  // namespace

// The window size is physical and the insets are logical, so the size is divided by the scale
// first. For 1600 x 1000 at scale 2 with chrome 60, panel 100 and find 30, the window is 800 x 500
// and the result 684 x 394 at (8, 68). Panel and find height shorten the right and bottom without
// moving the origin. Each side is at least 1, however large the insets.
ContentBounds compute_content_bounds(host::PhysicalSize inner, double scale, const Insets& insets) {
  ContentBounds b;
  b.scale = scale;
  b.x = kMargin;
  b.y = insets.chrome_height + kMargin;
  b.width = std::max(inner.width / scale - insets.panel_width - 2 * kMargin, 1.0);
  b.height = std::max(inner.height / scale - insets.chrome_height - insets.find_height - 2 * kMargin, 1.0);
  return b;
}

// One margin separates the panes. From a width of 684 each gets (684 - 8) / 2 = 338: the left
// spans 8 to 346 and the right 354 to 692, where the single rectangle also ends.
std::pair<host::Bounds, host::Bounds> compute_split_panes(const ContentBounds& single) {
  const double half = std::max((single.width - kMargin) / 2, 1.0);
  return {host::Bounds{kMargin, single.y, half, single.height},
          host::Bounds{half + 2 * kMargin, single.y, half, single.height}};
}

std::int32_t to_physical(double scale, double logical) {
  const double v = std::round(scale * logical);
  // NaN fails both comparisons below and would reach the cast, which is undefined for NaN and for
  // values outside the 32-bit range. That is why all three tests come before it.
  if (std::isnan(v)) return 0;
  if (v >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
  if (v <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

ContentBounds content_bounds(const host::HostWindow& window, BrowserState& state, std::string_view label) {
  auto [inner, scale] = window_metrics(window);
  return compute_content_bounds(inner, scale, read_insets(state, label));
}

// A side is empty when no id is set or when the id names no tab of this strip; layout_window then
// places nothing in that pane.
std::pair<std::optional<std::string>, std::optional<std::string>> split_pane_labels(const WindowTabs& strip) {
  auto label_of = [&](const std::optional<std::string>& id) -> std::optional<std::string> {
    if (!id) return std::nullopt;
    for (const auto& t : strip.tabs) {
      if (t.id == *id) return t.label;
    }
    return std::nullopt;
  };
  return {label_of(strip.active_tab), label_of(strip.split_partner)};
}

void place_content_webview(const host::HostWebview& webview, const host::Bounds& rect, double scale) {
  (void)webview.set_bounds(rect);
  // The clip is relative to the webview, so it starts at 0,0 whatever the position of the
  // rectangle.
  const std::int32_t width = to_physical(scale, rect.width);
  const std::int32_t height = to_physical(scale, rect.height);
  // A small side can round to nothing, as 1 logical pixel does at scale 0.4; the bounds are then
  // set but no clip is.
  if (width <= 0 || height <= 0) return;
  const std::int32_t radius = to_physical(scale, kCornerRadius);
  (void)webview.set_clip(host::Bounds{0, 0, static_cast<double>(width), static_cast<double>(height)}, radius);
}

void layout_window(const host::AppHost& app, BrowserState& state, std::string_view label) {
  auto window = app.find_window(std::string(label));
  if (!window) return;
  // Only the window's own webviews: a tab's page that is still on its way
  // into this window (its record arrived first) is placed once it is here.
  auto find_here = [&](const std::string& l) -> std::optional<host::HostWebview> {
    auto view = app.find_webview(l);
    if (view && view->window_label() != label) return std::nullopt;
    return view;
  };
  const bool split = state.strips.with([&](auto& strips) { return strip_for_window(strips, label).split_view; });
  if (!split) {
    const ContentBounds b = content_bounds(*window, state, label);
    // Background tabs are placed along with the active one, so they already fit the window when
    // shown. The labels are copied out first, and the webviews are reached after the strips are
    // let go.
    auto labels = state.strips.with([&](auto& strips) {
      std::vector<std::string> out;
      for (const auto& t : strip_for_window(strips, label).tabs) out.push_back(t.label);
      return out;
    });
    for (const auto& l : labels) {
      if (auto view = find_here(l)) place_content_webview(*view, {b.x, b.y, b.width, b.height}, b.scale);
    }
    return;
  }
  const ContentBounds b = content_bounds(*window, state, label);
  // Only the two panes are placed in split view; the other tabs keep their rectangle until a
  // layout without split.
  auto [left, right] = state.strips.with([&](auto& strips) { return split_pane_labels(strip_for_window(strips, label)); });
  auto [left_pane, right_pane] = compute_split_panes(b);
  if (left) {
    if (auto view = find_here(*left)) place_content_webview(*view, left_pane, b.scale);
  }
  if (right) {
    if (auto view = find_here(*right)) place_content_webview(*view, right_pane, b.scale);
  }
}

void set_window_inset(const host::AppHost& app, BrowserState& state, std::string_view label, Inset which,
                      double value) {
  // NaN needs its own test because std::max(NaN, 0.0) returns NaN, which would then pass through
  // the same kind of max in compute_content_bounds.
  const double stored = std::isnan(value) ? 0.0 : std::max(value, 0.0);
  state.strips.with([&](auto& strips) {
    WindowTabs& s = strip_for_window(strips, label);
    switch (which) {
      case Inset::ChromeHeight: s.chrome_height = stored; break;
      case Inset::PanelWidth: s.panel_width = stored; break;
      case Inset::FindHeight: s.find_height = stored; break;
    }
  });
  // Runs once the strips are let go, since layout_window visits them again.
  layout_window(app, state, label);
}

host::Result<bool> toggle_fullscreen(const host::HostWindow& window) {
  auto now = window.is_fullscreen();
  if (!now) return std::unexpected(now.error());
  // The answer is the state requested, not read back from the window; a failed reading or a failed
  // request returns its error instead.
  const bool wanted = !*now;
  if (auto sent = window.set_fullscreen(wanted); !sent) return std::unexpected(sent.error());
  return wanted;
}

}  // namespace parvello
