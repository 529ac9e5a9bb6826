#include "platform/fs/fs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/fs/test_dir.h"

namespace parvello::fs {
namespace {

TEST(AppDataDir, FollowsXdgThenHomeThenWorkingDirectory) {
  struct Case {
    std::optional<std::string> xdg, home;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"/xdg/config", "/home/u", "/xdg/config/com.tabrinhold.parvello"},
      {std::nullopt, "/home/u", "/home/u/.config/com.tabrinhold.parvello"},
      {"", "/home/u", "/home/u/.config/com.tabrinhold.parvello"},
      // A relative XDG path is invalid and ignored.
      {"relative/config", "/home/u", "/home/u/.config/com.tabrinhold.parvello"},
      {"/xdg", std::nullopt, "/xdg/com.tabrinhold.parvello"},
      {std::nullopt, std::nullopt, "."},
      {"", "", "."},
      {"relative", std::nullopt, "."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(app_data_dir("com.tabrinhold.parvello", DataDirEnvironment{c.xdg, c.home}), std::filesystem::path(c.expected));
  }
}

TEST(AppDataDir, ReadsTheProcessEnvironment) {
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  const std::optional<std::string> restore = saved ? std::optional<std::string>(saved) : std::nullopt;
  ::setenv("XDG_CONFIG_HOME", "/tmp/parvello-xdg", 1);
  EXPECT_EQ(app_data_dir("com.tabrinhold.parvello"), std::filesystem::path("/tmp/parvello-xdg/com.tabrinhold.parvello"));
  ::unsetenv("XDG_CONFIG_HOME");
  // Without XDG_CONFIG_HOME the home folder decides (from HOME or the
  // passwd entry), so the folder always ends in .config/<identifier>.
  EXPECT_EQ(app_data_dir("com.tabrinhold.parvello").parent_path().filename(), ".config");
  if (restore) ::setenv("XDG_CONFIG_HOME", restore->c_str(), 1);
}

TEST(Files, WriteThenReadRoundTripsBytes) {
  testing::TestDir dir;
  const std::string bytes("a\0b\xFF\n", 5);
  ASSERT_TRUE(write_file_bytes(dir / "f.bin", bytes));
  EXPECT_EQ(read_file(dir / "f.bin").value(), bytes);
  // Truncates a longer file.
  ASSERT_TRUE(write_file_bytes(dir / "f.bin", "x"));
  EXPECT_EQ(read_file(dir / "f.bin").value(), "x");
  ASSERT_TRUE(write_file_bytes(dir / "empty", ""));
  EXPECT_EQ(read_file(dir / "empty").value(), "");
}

TEST(Files, FailuresCarryTheSystemError) {
  testing::TestDir dir;
  EXPECT_EQ(read_file(dir / "missing").error(), std::errc::no_such_file_or_directory);
  EXPECT_EQ(read_file(dir.path()).error(), std::errc::is_a_directory);
  EXPECT_EQ(write_file_bytes(dir / "no" / "such", "x").error(), std::errc::no_such_file_or_directory);
}

}  // namespace
}  // namespace parvello::fs
