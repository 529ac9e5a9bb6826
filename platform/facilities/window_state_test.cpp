/*
 * Checks the window-state functions directly, without a running application. The file tests go
 * through a real temporary directory, comparing exact bytes on the way out and parsed entries on
 * the way in, and they expect an unusable file to give no entries while staying on disk. The
 * placement test touches no file: it feeds kept rectangles and monitor layouts to
 * `fit_on_monitors` and compares the results in logical pixels.
 */
#include "platform/facilities/window_state.h"

#include <gtest/gtest.h>

#include "platform/fs/fs.h"
#include "platform/fs/test_dir.h"

namespace parvello::facilities {
namespace {

TEST(WindowState, WritesThePrettyLayoutAndReadsItBack) {
  fs::testing::TestDir dir;
  auto path = dir.path() / ".window-state.json";
  // "main" gives every member a value, with negative and differing places so that swapped members
  // would show. "setup" gives only its size, and its defaults must still be written out, because
  // reading requires all ten members.
  WindowStates states{{"main", {1100, 720, -5, 10, 3, 4, true, true, true, false}}, {"setup", {900, 660}}};
  write_window_states(path, states);
  // A byte-for-byte comparison: it fixes the member order, the two-space indent and the absence of
  // a newline after the last brace.
  EXPECT_EQ(fs::read_file(path).value_or(""),
            "{\n  \"main\": {\n    \"width\": 1100,\n    \"height\": 720,\n    \"x\": -5,\n    \"y\": 10,\n"
            "    \"prev_x\": 3,\n    \"prev_y\": 4,\n    \"maximized\": true,\n    \"visible\": true,\n"
            "    \"decorated\": true,\n    \"fullscreen\": false\n  },\n  \"setup\": {\n    \"width\": 900,\n"
            "    \"height\": 660,\n    \"x\": 0,\n    \"y\": 0,\n    \"prev_x\": 0,\n    \"prev_y\": 0,\n"
            "    \"maximized\": false,\n    \"visible\": true,\n    \"decorated\": true,\n    \"fullscreen\": false\n"
            "  }\n}");
  EXPECT_EQ(read_window_states(path), states);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / ".window-state.json.tmp"));
  // Unknown members are skipped, the extremes of each type come back.
  ASSERT_TRUE(fs::write_file_bytes(path, "{\"w\": {\"width\": 4294967295, \"height\": 0, \"x\": -2147483648, "
                                         "\"y\": 2147483647, \"prev_x\": 0, \"prev_y\": 0, \"maximized\": false, "
                                         "\"visible\": false, \"decorated\": false, \"fullscreen\": true, \"z\": []}}"));
  // 4294967295 is the largest 32-bit unsigned value, and the two places are the limits of a signed
  // 32-bit one. The booleans are the reverse of their defaults except `maximized`, so a member
  // left unread would be noticed.
  EXPECT_EQ(read_window_states(path),
            (WindowStates{{"w", {4294967295u, 0, INT32_MIN, INT32_MAX, 0, 0, false, false, false, true}}}));
}

// Reading is strict about form and type. A byte order mark, a top-level array, a missing member,
// -1 for an unsigned size, 1.0 for an integer, 0 for a boolean, or 2147483648 (one past the signed
// maximum) each leave no entries. Values are not clamped or converted.
TEST(WindowState, DamagedOrForeignFilesReadAsEmpty) {
  const char* bad[] = {
      "",
      "   ",
      "\xEF\xBB\xBF{}",
      "[1,2]",
      "{\"main\": {\"width\": 1}}",
      "{\"main\": {\"width\": -1, \"height\": 1, \"x\": 0, \"y\": 0, \"prev_x\": 0, \"prev_y\": 0, "
      "\"maximized\": false, \"visible\": true, \"decorated\": true, \"fullscreen\": false}}",
      "{\"main\": 3}",
      "{\"main\": {\"width\": 1.0, \"height\": 1, \"x\": 0, \"y\": 0, \"prev_x\": 0, \"prev_y\": 0, "
      "\"maximized\": false, \"visible\": true, \"decorated\": true, \"fullscreen\": false}}",
      "{\"main\": {\"width\": 1, \"height\": 1, \"x\": 2147483648, \"y\": 0, \"prev_x\": 0, \"prev_y\": 0, "
      "\"maximized\": false, \"visible\": true, \"decorated\": true, \"fullscreen\": false}}",
      "{\"main\": {\"width\": 1, \"height\": 1, \"x\": 0, \"y\": 0, \"prev_x\": 0, \"prev_y\": 0, "
      "\"maximized\": 0, \"visible\": true, \"decorated\": true, \"fullscreen\": false}}",
      "{\"main\": {}, ",
      "\xFF\xFE",
  };
  for (const char* bytes : bad) {
    fs::testing::TestDir dir;
    auto path = dir.path() / ".window-state.json";
    ASSERT_TRUE(fs::write_file_bytes(path, bytes));
    EXPECT_TRUE(read_window_states(path).empty()) << bytes;
    EXPECT_EQ(fs::read_file(path).value_or("<gone>"), bytes);  // never removed by reading
  }
  EXPECT_TRUE(read_window_states("/nonexistent/.window-state.json").empty());
}

// The size is cut to the work area first, then the place is moved until the window fits.
TEST(WindowState, AWindowComesBackInsideTheWorkAreaOfAMonitor) {
  // A 1280 x 800 screen whose panel takes the top 30 px, and a 1920 x 1080
  // one to its right.
  const std::vector<host::Monitor> monitors{
      {{0, 0}, {1280, 800}, 1.0, host::PhysicalRect{{0, 30}, {1280, 770}}},
      {{1280, 0}, {1920, 1080}, 1.0, std::nullopt},
  };
  // Matters only in the two "on no screen" cases; elsewhere the kept place is the starting point.
  const host::LogicalPosition placed{90, 40};
  const struct {
    const char* what;
    host::Bounds kept;
    host::Bounds fitted;
  } cases[] = {
      {"inside: as it was", {100, 100, 800, 600}, {100, 100, 800, 600}},
      {"larger than the screen: the work area", {0, 0, 1600, 1000}, {0, 30, 1280, 770}},
      {"over its right and bottom edges: moved in", {600, 300, 1100, 720}, {180, 80, 1100, 720}},
      {"under the panel: moved down", {50, 0, 640, 480}, {50, 30, 640, 480}},
      {"mostly on the second screen: wholly on it", {1200, 10, 1100, 720}, {1280, 10, 1100, 720}},
      {"on no screen: where it was placed, on the primary", {50000, 50000, 1000, 700}, {90, 40, 1000, 700}},
      {"on no screen and large: the primary's work area", {-9000, 0, 3000, 2000}, {0, 30, 1280, 770}},
  };
  // Over the edges: 600 + 1100 passes 1280, so x becomes 1280 - 1100 = 180, and the work area ends
  // at 30 + 770 = 800, so y becomes 800 - 720 = 80. Mostly on the second: 1200 to 2300 has 80 px
  // on the first screen and 1020 on the second, so x moves to 1280.
  for (const auto& c : cases) EXPECT_EQ(fit_on_monitors(c.kept, placed, monitors), c.fitted) << c.what;
  // A monitor at scale 2 holds half as many logical pixels as it has.
  const std::vector<host::Monitor> hidpi{{{0, 0}, {2560, 1600}, 2.0, host::PhysicalRect{{0, 60}, {2560, 1540}}}};
  // The work area is divided by the scale before fitting: 2560 / 2 = 1280 wide, 1540 / 2 = 770
  // high, starting at 60 / 2 = 30.
  EXPECT_EQ(fit_on_monitors({0, 0, 2200, 1440}, placed, hidpi), (host::Bounds{0, 30, 1280, 770}));
  EXPECT_EQ(fit_on_monitors({1, 2, 3, 4}, placed, {}), (host::Bounds{1, 2, 3, 4}));
}

}  // namespace
}  // namespace parvello::facilities
