// The window-state facility in a running application on the headless backend.
#include <gtest/gtest.h>

#include "platform/facilities/window_state.h"
#include "platform/fs/fs.h"
#include "platform/fs/test_dir.h"
#include "platform/host/headless/headless_session.h"

namespace parvello::facilities {
namespace {

using host::headless::HeadlessSession;

// Builds a session whose only window is 1100 x 720 and answers to the label "main". The session is
// returned unstarted. Two sessions on the same `dir` act as two runs of the application, the
// second reading what the first wrote at exit.
std::unique_ptr<HeadlessSession> session_in(const std::filesystem::path& dir,
                                            std::optional<std::vector<host::Monitor>> monitors = std::nullopt) {
  host::headless::SessionOptions options;
  options.data_dir = dir;
  auto session = std::make_unique<HeadlessSession>(
      [](const host::LaunchContext&) -> host::Result<host::AppBuilder> {
        host::AppBuilder builder;
        builder.plugin(window_state_plugin({}));
        host::WindowConfig main;
        main.size = {1100, 720};
        // The window is configured hidden while a kept entry says visible, so a restored
        // visibility would show up in the tests.
        main.visible = false;
        builder.windows({main});
        builder.setup([](host::AppHost&) -> host::Result<> { return {}; });
        return builder;
      },
      options);
  // The monitors have to be in place before `start()`, because an entry is fitted to them when its
  // window is created.
  if (monitors) session->set_monitors(std::move(*monitors));
  return session;
}

TEST(WindowStatePlugin, GeometryComesBackButNeverVisibility) {
  fs::testing::TestDir dir;
  {
    auto s = session_in(dir.path());
    ASSERT_TRUE(s->start());
    auto main = s->host().find_window("main");
    ASSERT_TRUE(main);
    ASSERT_TRUE(main->set_position({40, 60}));
    ASSERT_TRUE(main->set_size({1280, 800}));
    // The window has its size and place before it goes full screen; it
    // comes back at them.
    s->settle();
    ASSERT_TRUE(main->set_fullscreen(true));
    s->settle();
    ASSERT_TRUE(s->exit(0));
  }
  auto states = read_window_states(dir.path() / ".window-state.json");
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states[0].first, "main");
  // The entry says visible although the window is configured hidden, and not full screen although
  // the window ended that way. The place is in both x, y and prev_x, prev_y because the window was
  // not maximized.
  EXPECT_EQ(states[0].second, (WindowGeometry{1280, 800, 40, 60, 40, 60, false, true, true, false}));

  // This session stands for the next run. Its configured size is still 1100 x 720, so 1280 x 800
  // can only come from the file.
  auto s = session_in(dir.path());
  ASSERT_TRUE(s->start());
  const auto* w = s->backend().window("main");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->size, (host::LogicalSize{1280, 800}));
  EXPECT_EQ(w->position, (host::PhysicalPosition{40, 60}));
  // The entry holds visible true, but the default flags leave out `kStateVisible`, so the
  // configured false stands.
  EXPECT_FALSE(w->visible);
  EXPECT_FALSE(w->fullscreen);
}

TEST(WindowStatePlugin, OffScreenPositionIsNotRestoredAndMaximizedUsesThePreviousPlace) {
  fs::testing::TestDir dir;
  // No monitor holds any of a rectangle at 50000, 50000, so the window stays where it was placed,
  // here 0, 0. Its size is still restored, since 1000 x 700 fits the screen.
  write_window_states(dir.path() / ".window-state.json",
                      {{"main", {1000, 700, 50000, 50000, 50000, 50000, false, true, true, false}}});
  {
    auto s = session_in(dir.path());
    ASSERT_TRUE(s->start());
    const auto* w = s->backend().window("main");
    EXPECT_EQ(w->position, (host::PhysicalPosition{0, 0}));
    EXPECT_EQ(w->size, (host::LogicalSize{1000, 700}));
  }
  // For a maximized entry, x and y (-8, -8) describe the maximized window, while prev_x and prev_y
  // (100, 120) hold its place before that. The previous place is the one restored, so
  // un-maximizing has a sensible position to return to.
  write_window_states(dir.path() / ".window-state.json",
                      {{"main", {1000, 700, -8, -8, 100, 120, true, true, true, false}}});
  auto s = session_in(dir.path());
  ASSERT_TRUE(s->start());
  const auto* w = s->backend().window("main");
  EXPECT_EQ(w->position, (host::PhysicalPosition{100, 120}));
  EXPECT_TRUE(w->maximized);
}

TEST(WindowStatePlugin, ADamagedFileIsKeptThenReplacedWholeAtExit) {
  fs::testing::TestDir dir;
  // JSON cut off in the middle of a value. It reads as no entries, so the window opens as
  // configured, and the width of 1100 found after exit comes from the configuration.
  const std::string damaged = "{\"main\": {\"width\": ";
  ASSERT_TRUE(fs::write_file_bytes(dir.path() / ".window-state.json", damaged));
  {
    auto s = session_in(dir.path());
    ASSERT_TRUE(s->start());
    // The file is written at the exit event, and the unusable one is copied aside just before it
    // is replaced.
    ASSERT_TRUE(s->exit(0));
  }
  auto states = read_window_states(dir.path() / ".window-state.json");
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states[0].second.width, 1100u);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / ".window-state.json.tmp"));
  std::vector<std::string> copies;
  // The copy's name ends in a time the test can't know, so files are matched by prefix. Gathering
  // every match lets the comparison below check both that there is exactly one copy and that its
  // bytes are unchanged.
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    if (e.path().filename().string().starts_with(".window-state.json.corrupt-")) {
      copies.push_back(fs::read_file(e.path()).value_or(""));
    }
  }
  EXPECT_EQ(copies, std::vector<std::string>{damaged});
}

TEST(WindowStatePlugin, SizeAndPlaceAreKeptInLogicalPixelsAcrossScales) {
  fs::testing::TestDir dir;
  // The fields are position, size, scale and an optional work area; without one, the whole monitor
  // counts.
  const std::vector<host::Monitor> scale_two{{{0, 0}, {2560, 1600}, 2.0, std::nullopt}};
  {
    auto s = session_in(dir.path(), scale_two);
    ASSERT_TRUE(s->start());
    auto main = s->host().find_window("main");
    ASSERT_TRUE(main);
    // The configured size is logical: 1100 x 720 at scale 2 is 2200 x 1440 physical pixels.
    ASSERT_EQ(main->inner_size(), (host::PhysicalSize{2200, 1440}));
    ASSERT_TRUE(main->set_position({200, 100}));
    s->settle();
    ASSERT_TRUE(s->exit(0));
  }
  auto states = read_window_states(dir.path() / ".window-state.json");
  ASSERT_EQ(states.size(), 1u);
  // Size and place are both divided by the scale: 2200 / 2 = 1100 and 1440 / 2 = 720, then 200 / 2
  // = 100 and 100 / 2 = 50.
  EXPECT_EQ(states[0].second, (WindowGeometry{1100, 720, 100, 50, 100, 50, false, true, true, false}));

  // The next run at scale 1 on a 1280 x 800 screen gets the same window.
  auto s = session_in(dir.path(), std::vector<host::Monitor>{{{0, 0}, {1280, 800}, 1.0, std::nullopt}});
  ASSERT_TRUE(s->start());
  const auto* w = s->backend().window("main");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->size, (host::LogicalSize{1100, 720}));
  // At scale 1, logical 100, 50 is also physical 100, 50. The window then spans 100 to 1200 across
  // and 50 to 770 down, which fits 1280 x 800, so the fitting moves nothing.
  EXPECT_EQ(w->position, (host::PhysicalPosition{100, 50}));
}

TEST(WindowStatePlugin, AWindowLargerThanItsScreenComesBackInsideTheWorkArea) {
  fs::testing::TestDir dir;
  write_window_states(dir.path() / ".window-state.json",
                      {{"main", {2200, 1440, 300, 200, 300, 200, false, true, true, false}}});
  // The work area starts 24 px down and is 776 px high. The kept 2200 x 1440 is cut to 1280 x 776,
  // and a window that fills the area can only sit at its origin, so 300, 200 becomes 0, 24.
  auto s = session_in(dir.path(),
                      std::vector<host::Monitor>{{{0, 0}, {1280, 800}, 1.0, host::PhysicalRect{{0, 24}, {1280, 776}}}});
  ASSERT_TRUE(s->start());
  const auto* w = s->backend().window("main");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->size, (host::LogicalSize{1280, 776}));
  EXPECT_EQ(w->position, (host::PhysicalPosition{0, 24}));
}

TEST(WindowStatePlugin, AFullScreenWindowKeepsTheEntryItHadBefore) {
  fs::testing::TestDir dir;
  {
    auto s = session_in(dir.path());
    ASSERT_TRUE(s->start());
    auto main = s->host().find_window("main");
    ASSERT_TRUE(main);
    ASSERT_TRUE(main->set_size({1200, 760}));
    // Lets the entry take in 1200 x 760 before full screen freezes it.
    s->settle();
    // Full screen covers the monitor until the window ends.
    ASSERT_TRUE(main->set_fullscreen(true));
    // Gives the full-screen window the size of a whole monitor. If that size reached the entry,
    // the next run would open a normal window as large as the screen.
    ASSERT_TRUE(main->set_size({1920, 1080}));
    s->settle();
    ASSERT_TRUE(s->exit(0));
  }
  auto states = read_window_states(dir.path() / ".window-state.json");
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states[0].second.width, 1200u);
  EXPECT_EQ(states[0].second.height, 760u);
  EXPECT_FALSE(states[0].second.fullscreen);
}

}  // namespace
}  // namespace parvello::facilities
