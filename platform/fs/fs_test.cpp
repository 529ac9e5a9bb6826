#include "platform/fs/fs.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/fs/test_dir.h"
#include "platform/fs/test_results.h"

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
  EXPECT_EQ(testing::failure_of(read_file(dir / "missing")), testing::failure(std::errc::no_such_file_or_directory));
  EXPECT_EQ(testing::failure_of(read_file(dir.path())), testing::failure(std::errc::is_a_directory));
  EXPECT_EQ(testing::failure_of(write_file_bytes(dir / "no" / "such", "x")),
            testing::failure(std::errc::no_such_file_or_directory));
}

// A pipe planted at a data file's name would hold the start up for ever,
// and a device would be read without end.
TEST(Files, APipeOrADeviceIsNoFileToRead) {
  testing::TestDir dir;
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", dir / "device");
  std::filesystem::create_symlink(dir / "pipe", dir / "link-to-pipe");
  for (const char* name : {"pipe", "device", "link-to-pipe"}) {
    EXPECT_EQ(testing::failure_of(read_file(dir / name)), testing::failure(not_a_regular_file())) << name;
  }
}

TEST(Files, MoveWithoutReplacingLeavesWhatIsThere) {
  testing::TestDir dir;
  ASSERT_TRUE(write_file_bytes(dir / "done", "download"));
  ASSERT_TRUE(write_file_bytes(dir / "taken", "the user's"));
  std::filesystem::create_symlink(dir / "taken", dir / "link");
  std::filesystem::create_symlink(dir / "nowhere", dir / "dangling");
  for (const char* name : {"taken", "link", "dangling"}) {
    EXPECT_EQ(testing::failure_of(move_without_replacing(dir / "done", dir / name)),
              testing::failure(std::errc::file_exists))
        << name;
  }
  EXPECT_EQ(read_file(dir / "taken").value_or("(no file)"), "the user's");
  EXPECT_FALSE(std::filesystem::exists(dir / "nowhere"));
  EXPECT_EQ(testing::failure_of(move_without_replacing(dir / "done", dir / "free")), "succeeded");
  EXPECT_EQ(read_file(dir / "free").value_or("(no file)"), "download");
  EXPECT_FALSE(std::filesystem::exists(dir / "done"));
  EXPECT_EQ(testing::failure_of(move_without_replacing(dir / "done", dir / "again")),
            testing::failure(std::errc::no_such_file_or_directory));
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
  EXPECT_EQ(testing::failure_of(replace_file_contents(d / "loop-a", "x", ".t.part")),
            testing::failure(std::errc::too_many_symbolic_link_levels));
  std::filesystem::create_directories(d / "folder.html" / "inside");
  EXPECT_FALSE(replace_file_contents(d / "folder.html", "x", ".t.part").has_value());
  EXPECT_TRUE(std::filesystem::is_directory(d / "folder.html" / "inside"));
  ASSERT_TRUE(write_file_bytes(d / "page.html", "old").has_value());
  ASSERT_TRUE(write_file_bytes(d / "page.html.t.part", "someone else's").has_value());
  EXPECT_EQ(testing::failure_of(replace_file_contents(d / "page.html", "new", ".t.part")),
            testing::failure(std::errc::file_exists));
  EXPECT_EQ(read_file(d / "page.html").value_or(""), "old");
  EXPECT_EQ(read_file(d / "page.html.t.part").value_or(""), "someone else's");
  EXPECT_EQ(names_in(d), (std::vector<std::string>{"folder.html", "loop-a", "loop-b", "page.html",
                                                   "page.html.t.part"}));
}

// Only a file is replaced: a folder, a pipe, a socket or a device node at the
// path (or at the end of a link) is refused with its own sentence and stays.
TEST(ReplaceFileContents, WhatIsNotAFileIsRefusedAndLeftAlone) {
  testing::TestDir dir;
  const auto& d = dir.path();
  std::filesystem::create_directories(d / "folder");
  ASSERT_EQ(::mkfifo((d / "pipe").c_str(), 0600), 0);
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string sock_path = (d / "sock").string();
  ASSERT_LT(sock_path.size(), sizeof addr.sun_path);
  std::copy(sock_path.begin(), sock_path.end(), addr.sun_path);
  ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
  // A device node of the test's own (the "full" device; mknod needs root).
  const bool device = ::mknod((d / "full").c_str(), S_IFCHR | 0666, ::makedev(1, 7)) == 0;
  std::filesystem::create_symlink("pipe", d / "to-pipe");
  const struct {
    const char* name;
    NotAFile kind;
    const char* text;
  } cases[] = {
      {"folder", NotAFile::Folder, "the path is a folder, not a file"},
      {"pipe", NotAFile::Pipe, "the path is a pipe, not a file"},
      {"to-pipe", NotAFile::Pipe, "the path is a pipe, not a file"},
      {"sock", NotAFile::Socket, "the path is a socket, not a file"},
      {"full", NotAFile::Device, "the path is a device, not a file"},
  };
  for (const auto& c : cases) {
    if (std::string_view(c.name) == "full" && !device) continue;
    SCOPED_TRACE(c.name);
    const auto type_before = std::filesystem::symlink_status(d / c.name).type();
    auto replaced = replace_file_contents(d / c.name, "x", ".t.part");
    ASSERT_FALSE(replaced.has_value());
    EXPECT_EQ(replaced.error(), make_error_code(c.kind));
    EXPECT_EQ(replaced.error().message(), c.text);
    EXPECT_EQ(std::filesystem::symlink_status(d / c.name).type(), type_before);
  }
  ::close(sock);
  EXPECT_TRUE(std::filesystem::is_empty(d / "folder"));
  for (const auto& e : std::filesystem::directory_iterator(d)) {
    EXPECT_FALSE(e.path().filename().string().ends_with(".t.part")) << e.path();
  }
}

// The last resort of a save on a full disk writes the program's file where
// it lies: a file that has another name (a hard link left by a backup made
// with links) is not written, as the other name would change too.
TEST(RewriteFileInPlace, WritesOnlyAFileWithNoOtherName) {
  testing::TestDir dir;
  const auto& d = dir.path();
  ASSERT_TRUE(write_file_bytes(d / "run.json", "old and longer"));
  ASSERT_TRUE(rewrite_file_in_place(d / "run.json", "new"));
  EXPECT_EQ(read_file(d / "run.json").value(), "new");

  std::filesystem::create_hard_link(d / "run.json", d / "snapshot-run.json");
  EXPECT_EQ(rewrite_file_in_place(d / "run.json", "newer").error(), std::errc::too_many_links);
  EXPECT_EQ(read_file(d / "snapshot-run.json").value(), "new");
  EXPECT_EQ(read_file(d / "run.json").value(), "new");
}

// A link to a writable file in a folder the user may not write to: the file
// is written where it lies (no temporary file can be made beside it).
TEST(ReplaceFileContents, AFileInAFolderClosedToTheUserIsWrittenInPlace) {
  testing::TestDir dir;
  const auto& d = dir.path();
  ::chmod(d.c_str(), 0755);
  std::filesystem::create_directories(d / "closed");
  ASSERT_TRUE(write_file_bytes(d / "closed" / "file.json", "old content").has_value());
  ::chmod((d / "closed" / "file.json").c_str(), 0666);
  ::chmod((d / "closed").c_str(), 0555);
  std::filesystem::create_symlink(d / "closed" / "file.json", d / "link.json");
  auto write = [&] { return replace_file_contents(d / "link.json", "new", ".t.part").has_value(); };
  bool written = false;
  if (::geteuid() == 0) {
    // Root may write anywhere: the user is played by "nobody".
    const pid_t child = ::fork();
    if (child == 0) {
      const bool dropped = ::setgid(65534) == 0 && ::setuid(65534) == 0;
      ::_exit(dropped && write() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    written = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  } else {
    written = write();
  }
  ::chmod((d / "closed").c_str(), 0755);
  EXPECT_TRUE(written);
  EXPECT_EQ(read_file(d / "closed" / "file.json").value_or(""), "new");
  EXPECT_TRUE(std::filesystem::is_symlink(d / "link.json"));
  EXPECT_EQ(std::filesystem::directory_iterator(d / "closed")->path().filename(), "file.json");
}

}  // namespace
}  // namespace parvello::fs
