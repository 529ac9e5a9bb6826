#include "platform/fs/fs.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <string>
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

TEST(Files, IdentityTellsAReplacedFileApart) {
  testing::TestDir dir;
  ASSERT_TRUE(write_file_bytes(dir / "f", "one"));
  const auto first = regular_file_identity(dir / "f");
  ASSERT_TRUE(first);
  ASSERT_TRUE(write_file_bytes(dir / "f", "grown"));
  EXPECT_EQ(regular_file_identity(dir / "f"), first);
  // Another file under the same name, while the first still exists.
  std::filesystem::rename(dir / "f", dir / "kept");
  ASSERT_TRUE(write_file_bytes(dir / "f", "other"));
  EXPECT_NE(regular_file_identity(dir / "f"), first);
  std::filesystem::create_symlink(dir / "kept", dir / "link");
  EXPECT_EQ(regular_file_identity(dir / "link"), std::nullopt);
  EXPECT_EQ(regular_file_identity(dir.path()), std::nullopt);
  EXPECT_EQ(regular_file_identity(dir / "missing"), std::nullopt);
  EXPECT_EQ(regular_file_identity(""), std::nullopt);
}

std::filesystem::perms mode_of(const std::filesystem::path& p) {
  return std::filesystem::status(p).permissions() & std::filesystem::perms::mask;
}

std::vector<std::string> names_in(const std::filesystem::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// A file the user chose is replaced whole, through its links, with its mode.
TEST(ReplaceFileContents, WritesThroughLinksAndKeepsTheMode) {
  using std::filesystem::perms;
  testing::TestDir dir;
  const auto& d = dir.path();
  const mode_t umask_before = ::umask(027);
  struct Case {
    const char* name;
    const char* target;  // the file that must hold the bytes
    perms mode;          // its mode afterwards
  };
  // private.html 0600, open.html 0755; link.html -> private.html (relative);
  // chain.html -> /abs/link.html; dangling.html -> sub/made.html; new.html.
  ASSERT_TRUE(write_file_bytes(d / "private.html", "old").has_value());
  std::filesystem::permissions(d / "private.html", perms::owner_read | perms::owner_write);
  ASSERT_TRUE(write_file_bytes(d / "open.html", "old").has_value());
  std::filesystem::permissions(d / "open.html", perms::owner_all | perms::group_read | perms::group_exec |
                                                    perms::others_read | perms::others_exec);
  std::filesystem::create_directory(d / "sub");
  std::filesystem::create_symlink("private.html", d / "link.html");
  std::filesystem::create_symlink(d / "link.html", d / "chain.html");
  std::filesystem::create_symlink("sub/made.html", d / "dangling.html");
  const perms owner_rw = perms::owner_read | perms::owner_write;
  const Case cases[] = {
      {"private.html", "private.html", owner_rw},
      {"open.html", "open.html", perms::owner_all | perms::group_read | perms::group_exec | perms::others_read |
                                     perms::others_exec},
      {"link.html", "private.html", owner_rw},
      {"chain.html", "private.html", owner_rw},
      {"dangling.html", "sub/made.html", owner_rw | perms::group_read},  // new: 0666 less the umask 027
      {"new.html", "new.html", owner_rw | perms::group_read},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = std::string("<p>") + c.name + "</p>";
    ASSERT_TRUE(replace_file_contents(d / c.name, bytes, ".t1.part").has_value());
    EXPECT_EQ(read_file(d / c.target).value_or(""), bytes);
    EXPECT_EQ(mode_of(d / c.target), c.mode);
  }
  ::umask(umask_before);
  // The links are links still, pointing where they did.
  EXPECT_EQ(std::filesystem::read_symlink(d / "link.html"), "private.html");
  EXPECT_EQ(std::filesystem::read_symlink(d / "chain.html"), d / "link.html");
  EXPECT_EQ(std::filesystem::read_symlink(d / "dangling.html"), "sub/made.html");
  // No temporary file is left anywhere.
  EXPECT_EQ(names_in(d), (std::vector<std::string>{"chain.html", "dangling.html", "link.html", "new.html",
                                                   "open.html", "private.html", "sub"}));
  EXPECT_EQ(names_in(d / "sub"), std::vector<std::string>{"made.html"});
}

TEST(ReplaceFileContents, FailuresLeaveTheTargetAsItWas) {
  testing::TestDir dir;
  const auto& d = dir.path();
  // A link loop, a folder in the way, a temporary name already taken.
  std::filesystem::create_symlink("loop-b", d / "loop-a");
  std::filesystem::create_symlink("loop-a", d / "loop-b");
  EXPECT_EQ(replace_file_contents(d / "loop-a", "x", ".t.part").error(),
            std::make_error_code(std::errc::too_many_symbolic_link_levels));
  std::filesystem::create_directories(d / "folder.html" / "inside");
  EXPECT_FALSE(replace_file_contents(d / "folder.html", "x", ".t.part").has_value());
  EXPECT_TRUE(std::filesystem::is_directory(d / "folder.html" / "inside"));
  ASSERT_TRUE(write_file_bytes(d / "page.html", "old").has_value());
  ASSERT_TRUE(write_file_bytes(d / "page.html.t.part", "someone else's").has_value());
  EXPECT_EQ(replace_file_contents(d / "page.html", "new", ".t.part").error(),
            std::make_error_code(std::errc::file_exists));
  EXPECT_EQ(read_file(d / "page.html").value_or(""), "old");
  EXPECT_EQ(read_file(d / "page.html.t.part").value_or(""), "someone else's");
  EXPECT_EQ(names_in(d), (std::vector<std::string>{"folder.html", "loop-a", "loop-b", "page.html",
                                                   "page.html.t.part"}));
}

}  // namespace
}  // namespace parvello::fs
