/*
 * Checks the layout geometry, the rounding to physical pixels and the lookup of pane labels
 * against values worked out by hand, without needing a window.
 */
#include "src/windows/layout.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace parvello {
namespace {

TEST(Layout, ContentBounds) {
  struct Case {
    host::PhysicalSize inner;
    double scale;
    Insets insets;
    ContentBounds expected;
  };
  // The second case is the first with 1.5 times the pixels and gives the same logical rectangle.
  // In the third the panel is wider than the window, 300 - 400 - 16, so the width stops at 1.
  const Case cases[] = {
      {{1200, 800}, 1.0, {90, 0, 0}, {8, 98, 1184, 694, 1.0}},
      {{1800, 1200}, 1.5, {90, 0, 0}, {8, 98, 1184, 694, 1.5}},
      {{300, 600}, 1.0, {0, 400, 0}, {8, 8, 1, 584, 1.0}},
      {{0, 0}, 1.0, {0, 0, 0}, {8, 8, 1, 1, 1.0}},
      {{1000, 700}, 1.0, {50, 100, 40}, {8, 58, 884, 594, 1.0}},
  };
  for (const auto& c : cases) EXPECT_EQ(compute_content_bounds(c.inner, c.scale, c.insets), c.expected);
}

TEST(Layout, SplitPanesShareTheRectangle) {
  // The single rectangle is 984 wide: (984 - 8) / 2 = 488 for each pane.
  auto [left, right] = compute_split_panes(compute_content_bounds({1000, 700}, 1.0, {}));
  EXPECT_EQ(left, (host::Bounds{8, 8, 488, 684}));
  EXPECT_EQ(right, (host::Bounds{504, 8, 488, 684}));
  EXPECT_EQ(right.x + right.width, 992);
}

TEST(Layout, PhysicalRounding) {
  EXPECT_EQ(to_physical(1.5, 1184), 1776);
  EXPECT_EQ(to_physical(1.5, 694), 1041);
  EXPECT_EQ(to_physical(1.5, 10), 15);
  EXPECT_EQ(to_physical(1.25, 10), 13);  // 12.5 rounds away from zero
  EXPECT_EQ(to_physical(1.0, std::nan("")), 0);
  EXPECT_EQ(to_physical(1.0, 1e12), std::numeric_limits<std::int32_t>::max());
  // A side that rounds to 0 is the case in which place_content_webview sets no clip.
  EXPECT_EQ(to_physical(0.1, 1), 0);
}

TEST(Layout, SplitPaneLabels) {
  WindowTabs strip;
  TabRecord a;
  a.id = a.label = "tab-1";
  strip.tabs.push_back(a);
  strip.active_tab = "tab-1";
  EXPECT_EQ(split_pane_labels(strip), std::pair(std::optional<std::string>("tab-1"), std::optional<std::string>()));
  // This id belongs to no tab in the strip, so it gives no label rather than a wrong one.
  strip.split_partner = "tab-9";
  strip.active_tab = std::nullopt;
  EXPECT_EQ(split_pane_labels(strip), std::pair(std::optional<std::string>(), std::optional<std::string>()));
}

}  // namespace
}  // namespace parvello
