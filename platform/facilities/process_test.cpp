/*
 * Runs the process helpers against the real system, using a small shell script as the program to
 * start.
 */
#include "platform/facilities/process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/fs/fs.h"
#include "platform/fs/test_dir.h"

namespace parvello::facilities {
namespace {

namespace sfs = std::filesystem;

TEST(Process, RunningExecutableIsThisTest) {
  auto exe = running_executable_path();
  ASSERT_TRUE(exe) << exe.error();
  EXPECT_EQ(exe->filename(), "facilities_test");
}

TEST(Process, SpawnDetachedStartsTheProgramOrSaysWhyNot) {
  fs::testing::TestDir dir;
  const auto marker = dir / "ran";
  const auto script = dir / "program";
  // The script writes its argument count to the marker, which proves both that it ran and what it
  // was given.
  ASSERT_TRUE(fs::write_file_bytes(script, "#!/bin/sh\necho \"$#\" > '" + marker.string() + "'\n"));
  sfs::permissions(script, sfs::perms::owner_all);
  ASSERT_TRUE(spawn_detached(script));
  // The start does not wait, so this polls for up to 200 × 20 ms = 4 s. It waits for content
  // because the shell creates the file before echo fills it.
  for (int i = 0; i < 200 && fs::read_file(marker).value_or("").empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(fs::read_file(marker).value_or(""), "0\n");  // no arguments

  sfs::permissions(script, sfs::perms::owner_read | sfs::perms::owner_write);
  auto refused = spawn_detached(script);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Permission denied");
  refused = spawn_detached(dir / "missing");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "No such file or directory");
}

}  // namespace
}  // namespace parvello::facilities
