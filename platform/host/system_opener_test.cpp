#include "platform/host/system_opener.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include "tests/support/test_paths.h"

namespace parvello::host {
namespace {

TEST(SystemOpener, StartsProgramsFromAnArgumentList) {
  auto dir = std::filesystem::path(PARVELLO_ARTIFACTS_DIR) / "system-opener";
  std::filesystem::create_directories(dir);
  // A name a shell would split or expand stays one argument.
  auto target = dir / "a b; $(x) 'c'";
  std::filesystem::remove(target);
  ASSERT_TRUE(spawn_detached({"touch", target.string()}));
  for (int i = 0; i < 500 && !std::filesystem::exists(target); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(std::filesystem::exists(target));
  EXPECT_FALSE(spawn_detached({"parvello-no-such-program"}));
  EXPECT_FALSE(spawn_detached({}));
}

TEST(SystemOpener, CommandsKeepTargetsAsData) {
  EXPECT_EQ(open_command("https://example.org/?a=1&b=2").value(),
            (std::vector<std::string>{"xdg-open", "https://example.org/?a=1&b=2"}));
  EXPECT_FALSE(open_command("--help"));
  EXPECT_FALSE(open_command(""));
  EXPECT_EQ(file_url("/tmp/a b/it's.txt"), "file:///tmp/a%20b/it%27s.txt");
  auto reveal = reveal_command("/tmp/x'y.zip");
  EXPECT_EQ(reveal[0], "gdbus");
  EXPECT_EQ(reveal[9], "['file:///tmp/x%27y.zip']");
}

}  // namespace
}  // namespace parvello::host
