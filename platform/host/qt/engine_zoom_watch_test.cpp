#include "platform/host/qt/engine_zoom_watch.h"

#include <gtest/gtest.h>

namespace parvello::host::qt {
namespace {

// Each step the engine takes for a turn is one step of the window's level,
// in or out as the factor went, however the browser's own levels lie.
TEST(EngineZoomWatch, EachOfTheEnginesStepsIsOneStep) {
  EngineZoomWatch watch;
  watch.set(1.21);
  watch.wheel_sent(1.21);
  EXPECT_EQ(watch.seen(1.21), 0) << "the page took the turn";
  EXPECT_EQ(watch.seen(1.31), 1);
  EXPECT_EQ(watch.seen(1.31), 0) << "seen once";
  // The browser's step meanwhile: the next is the engine's from there.
  watch.set(1.33);
  EXPECT_EQ(watch.seen(1.3300000000000001), 0) << "the engine gives the factor back to its last digits";
  EXPECT_EQ(watch.seen(1.23), -1);
  EXPECT_EQ(watch.seen(1.43), 2) << "two steps between two looks";
}

// Only a turn of the wheel makes a change the engine's: not the browser's
// own factors, nor the engine's setting of a new document's.
TEST(EngineZoomWatch, NoTurnNoStep) {
  EngineZoomWatch watch;
  EXPECT_FALSE(watch.watching());
  watch.set(1.46);
  EXPECT_EQ(watch.seen(1.0), 0) << "before any turn";
  watch.wheel_sent(1.46);
  EXPECT_TRUE(watch.watching());
  // A later turn while the first may still change the factor keeps the
  // factor known before it.
  watch.wheel_sent(1.56);
  EXPECT_EQ(watch.seen(1.56), 1);
  watch.new_document();
  EXPECT_FALSE(watch.watching());
  EXPECT_EQ(watch.seen(1.0), 0) << "a new document's factor";
  watch.wheel_sent(1.46);
  EXPECT_EQ(watch.seen(1.36), -1);
}

}  // namespace
}  // namespace parvello::host::qt
