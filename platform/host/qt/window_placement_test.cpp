#include "platform/host/qt/window_placement.h"

#include <gtest/gtest.h>

namespace parvello::host::qt {
namespace {

TEST(WindowPlacement, TheMinimumSizeYieldsToASmallerScreenDownToItsFloor) {
  const QSize wanted(1100, 720);
  const QSize floor(640, 480);
  const struct {
    QSize free;
    QSize minimum;
  } cases[] = {
      {{1920, 1080}, {1100, 720}},  // room enough: as configured
      {{1100, 720}, {1100, 720}},
      {{1024, 768}, {1024, 720}},   // narrower: the screen's width
      {{1280, 700}, {1100, 700}},   // lower: the screen's height
      {{800, 600}, {800, 600}},
      {{500, 400}, {640, 480}},     // smaller than the floor: the floor
  };
  for (const auto& c : cases) {
    EXPECT_EQ(minimum_on_screen(wanted, floor, c.free), c.minimum) << c.free.width() << "x" << c.free.height();
  }
  // Without a floor it yields all the way.
  EXPECT_EQ(minimum_on_screen(wanted, QSize(0, 0), QSize(500, 400)), QSize(500, 400));
}

}  // namespace
}  // namespace parvello::host::qt
