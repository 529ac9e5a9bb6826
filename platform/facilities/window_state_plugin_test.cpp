// The window-state facility in a running application on the headless backend.
#include <gtest/gtest.h>

#include "platform/facilities/window_state.h"
#include "platform/fs/fs.h"
#include "platform/fs/test_dir.h"
#include "platform/host/headless/headless_session.h"

namespace parvello::facilities {
namespace {

using host::headless::HeadlessSession;

std::unique_ptr<HeadlessSession> session_in(const std::filesystem::path& dir) {
  host::headless::SessionOptions options;
  options.data_dir = dir;
  return std::make_unique<HeadlessSession>(
      [](const host::LaunchContext&) -> host::Result<host::AppBuilder> {
        host::AppBuilder builder;
        builder.plugin(window_state_plugin({}));
        host::WindowConfig main;
        main.size = {1100, 720};
        main.visible = false;
        builder.windows({main});
        builder.setup([](host::AppHost&) -> host::Result<> { return {}; });
        return builder;
      },
      options);
}

TEST(WindowStatePlugin, GeometryComesBackButNeverVisibility) {
  fs::testing::TestDir dir;
  {
    auto s = session_in(dir.path());
    ASSERT_TRUE(s->start());
    auto main = s->host().find_window("main");
    ASSERT_TRUE(main);
    ASSERT_TRUE(main->set_size({1280, 800}));
    ASSERT_TRUE(main->set_position({40, 60}));
    ASSERT_TRUE(main->set_fullscreen(true));
    s->settle();
    ASSERT_TRUE(s->exit(0));
  }
  auto states = read_window_states(dir.path() / ".window-state.json");
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states[0].first, "main");
  EXPECT_EQ(states[0].second, (WindowGeometry{1280, 800, 40, 60, 40, 60, false, true, true, false}));

  auto s = session_in(dir.path());
  ASSERT_TRUE(s->start());
  const auto* w = s->backend().window("main");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->size, (host::LogicalSize{1280, 800}));
  EXPECT_EQ(w->position, (host::PhysicalPosition{40, 60}));
  EXPECT_FALSE(w->visible);
  EXPECT_FALSE(w->fullscreen);
}

TEST(WindowStatePlugin, OffScreenPositionIsNotRestoredAndMaximizedUsesThePreviousPlace) {
  fs::testing::TestDir dir;
  write_window_states(dir.path() / ".window-state.json",
                      {{"main", {1000, 700, 50000, 50000, 50000, 50000, false, true, true, false}}});
  {
    auto s = session_in(dir.path());
    ASSERT_TRUE(s->start());
    const auto* w = s->backend().window("main");
    EXPECT_EQ(w->position, (host::PhysicalPosition{0, 0}));
    EXPECT_EQ(w->size, (host::LogicalSize{1000, 700}));
  }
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
  const std::string damaged = "{\"main\": {\"width\": ";
  ASSERT_TRUE(fs::write_file_bytes(dir.path() / ".window-state.json", damaged));
  {
    auto s = session_in(dir.path());
    ASSERT_TRUE(s->start());
    ASSERT_TRUE(s->exit(0));
  }
  auto states = read_window_states(dir.path() / ".window-state.json");
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states[0].second.width, 1100u);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / ".window-state.json.tmp"));
  std::vector<std::string> copies;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    if (e.path().filename().string().starts_with(".window-state.json.corrupt-")) {
      copies.push_back(fs::read_file(e.path()).value_or(""));
    }
  }
  EXPECT_EQ(copies, std::vector<std::string>{damaged});
}

}  // namespace
}  // namespace parvello::facilities
