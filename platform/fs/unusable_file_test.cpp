/*
 * Runs UnusableFile and the write_json_atomic overload that takes one against real files: a file
 * marked unusable must have its bytes set aside before the first overwrite, and the write is
 * refused when that copy fails. The fixture's tests mark a file, then write or ask for the copy
 * directly, and check the results, the bytes and the folder listing. Two tests use a small tmpfs
 * to produce full and read-only disks, and are skipped when it cannot be mounted. The last test
 * covers the cleanup of leftover temporary files.
 */
#include "platform/fs/unusable_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/fs/fs.h"
#include "platform/fs/small_disk.h"
#include "platform/fs/stale_temp_files.h"
#include "platform/fs/test_dir.h"
#include "platform/fs/write_json_atomic.h"

namespace parvello::fs {
namespace {

using testing::TestDir;

std::vector<std::string> names_in(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  // Lists only the folder's own entries, without descending. The iteration order is unspecified,
  // so the names are sorted before they are compared with fixed lists.
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

class UnusableFileTest : public ::testing::Test {
 protected:
  // The fixed time becomes the suffix of the kept copy, so the tests can name it exactly:
  // session.json.corrupt-1700000000123.
  clock::ScopedClock clock_{std::make_shared<clock::ManualClock>(1'700'000'000'123)};
};

TEST_F(UnusableFileTest, KeepsTheExactBytesOnceBeforeTheFirstOverwrite) {
  TestDir dir;
  // The explicit length is needed because the text has a NUL inside: 12 characters up to the
  // bracket, then 0x00 and 0xff, then the literal's own terminator make 15. Without it the string
  // would end after the bracket.
  const std::string damaged("{\"windows\":[\x00\xff", 15);
  ASSERT_TRUE(write_file_bytes(dir / "session.json", damaged));
  UnusableFile kept(dir / "session.json");
  kept.mark_unusable();
  ASSERT_EQ(write_json_atomic(take_write_ticket(kept.path()), "{\"a\":1}", kept).value(), WriteOutcome::Written);
  EXPECT_EQ(read_file(dir / "session.json.corrupt-1700000000123").value(), damaged);
  EXPECT_EQ(read_file(kept.path()).value(), "{\"a\":1}");
  EXPECT_FALSE(kept.pending());
  // Later writes replace the file alone.
  ASSERT_TRUE(write_json_atomic(take_write_ticket(kept.path()), "{\"a\":2}", kept));
  // The clock has not moved, so a second copy would have needed another name, as with the -1
  // suffix below. Two names therefore show that only one copy was made.
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"session.json", "session.json.corrupt-1700000000123"}));
}

TEST_F(UnusableFileTest, APipeAtTheNameIsReplacedWithNothingKept) {
  TestDir dir;
  ASSERT_EQ(::mkfifo((dir / "session.json").c_str(), 0600), 0);
  UnusableFile kept(dir / "session.json");
  const auto bytes = read_file(kept.path());
  // A pipe without a writer can make a reader wait, so the read has to come back with an error
  // here. That error is not "missing", which makes the mark below count.
  ASSERT_FALSE(bytes);
  kept.mark_unusable_unless_missing(bytes.error());
  // The write succeeds although no copy is made: the rename puts a regular file at the name in
  // place of the pipe.
  ASSERT_EQ(write_json_atomic(take_write_ticket(kept.path()), "{\"a\":1}", kept).value(), WriteOutcome::Written);
  EXPECT_EQ(read_file(dir / "session.json").value(), "{\"a\":1}");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"session.json"});
}

TEST_F(UnusableFileTest, NeverReplacesAnEarlierCopyAndSkipsAFileThatWentAway) {
  TestDir dir;
  ASSERT_TRUE(write_file_bytes(dir / "run.json", "first"));
  // Occupies the name that the fixed clock would give the new copy, so the copy has to move on to
  // the suffix -1.
  ASSERT_TRUE(write_file_bytes(dir / "run.json.corrupt-1700000000123", "older copy"));
  UnusableFile kept(dir / "run.json");
  kept.mark_unusable();
  EXPECT_EQ(kept.keep_before_overwrite().value(), dir / "run.json.corrupt-1700000000123-1");
  EXPECT_EQ(read_file(dir / "run.json.corrupt-1700000000123").value(), "older copy");
  EXPECT_EQ(read_file(dir / "run.json.corrupt-1700000000123-1").value(), "first");

  UnusableFile gone(dir / "missing.json");
  // A missing file is the normal first start, so this error leaves nothing pending. The
  // unconditional mark below then stands for a file that vanished after it was marked: there is
  // nothing to copy, which is a success with no path, and the mark is cleared.
  gone.mark_unusable_unless_missing(std::make_error_code(std::errc::no_such_file_or_directory));
  EXPECT_FALSE(gone.pending());
  gone.mark_unusable();
  EXPECT_EQ(gone.keep_before_overwrite().value(), std::nullopt);
  EXPECT_FALSE(gone.pending());
}

TEST_F(UnusableFileTest, AFailedCopyLeavesNothingAndIsTriedAgainAtTheNextWrite) {
  testing::SmallDisk disk(64 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
  const std::string damaged(20000, '\x01');
  ASSERT_TRUE(write_file_bytes(disk / "closed.json", damaged));
  UnusableFile kept(disk / "closed.json");
  kept.mark_unusable();
  testing::fill_disk(disk);
  // Repeated to show that a failed attempt neither clears the mark nor leaves partial copies that
  // pile up. Each round takes a new ticket, because a write consumes its ticket even when it
  // fails.
  for (int attempt = 0; attempt < 5; ++attempt) {
    auto written = write_json_atomic(take_write_ticket(kept.path()), "[]", kept);
    ASSERT_FALSE(written);
    // The copy comes before the temporary file, so this step shows that the write stopped before
    // any new data was written.
    EXPECT_EQ(written.error().step, WriteError::Step::KeepUnusableCopy);
    EXPECT_EQ(written.error().code, std::errc::no_space_on_device);
    EXPECT_EQ(names_in(disk.path()), (std::vector<std::string>{"closed.json", "filler"}));
    EXPECT_EQ(read_file(kept.path()).value(), damaged);
  }
  testing::free_disk(disk);
  // The same object is still pending after five failures, so this write makes the copy first and
  // then replaces the file.
  ASSERT_TRUE(write_json_atomic(take_write_ticket(kept.path()), "[]", kept));
  EXPECT_EQ(read_file(disk / "closed.json.corrupt-1700000000123").value(), damaged);
  EXPECT_EQ(read_file(kept.path()).value(), "[]");
}

TEST(WriteJsonAtomicDisk, FullAndReadOnlyDisksFailLeavingTheOldFileAndNoTemporaryFile) {
  testing::SmallDisk disk(64 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
  ASSERT_TRUE(write_json_atomic(take_write_ticket(disk / "bookmarks.json"), "{\"old\":1}"));
  testing::fill_disk(disk);
  const std::string big(8192, ' ');
  auto full = write_json_atomic(take_write_ticket(disk / "bookmarks.json"), big);
  ASSERT_FALSE(full);
  // The folder already exists and no UnusableFile is passed, so the temporary file is the first
  // thing that needs space.
  EXPECT_EQ(full.error().step, WriteError::Step::WriteTemporary);
  EXPECT_EQ(full.error().code, std::errc::no_space_on_device);
  EXPECT_EQ(names_in(disk.path()), (std::vector<std::string>{"bookmarks.json", "filler"}));
  testing::free_disk(disk);
  ASSERT_TRUE(disk.set_read_only(true));
  auto read_only = write_json_atomic(take_write_ticket(disk / "bookmarks.json"), "{}");
  ASSERT_FALSE(read_only);
  EXPECT_EQ(read_only.error().code, std::errc::read_only_file_system);
  // Read after both failures: neither the full disk nor the read-only one touched the old content.
  EXPECT_EQ(read_file(disk / "bookmarks.json").value(), "{\"old\":1}");
  ASSERT_TRUE(disk.set_read_only(false));
  ASSERT_TRUE(write_json_atomic(take_write_ticket(disk / "bookmarks.json"), big));
  EXPECT_EQ(read_file(disk / "bookmarks.json").value(), big);
}

TEST(StaleTempFiles, RemovesLeftoverTemporaryFilesAndReportsWhatIsInTheWay) {
  TestDir dir;
  ASSERT_TRUE(write_file_bytes(dir / "settings.json.tmp", "{half"));
  ASSERT_TRUE(write_file_bytes(dir / ".window-state.json.tmp", ""));
  ASSERT_TRUE(write_file_bytes(dir / "session.json.corrupt-5.json.tmp", "x"));
  ASSERT_TRUE(write_file_bytes(dir / "notes.tmp", "not ours"));
  ASSERT_TRUE(write_file_bytes(dir / "session.json", "{}"));
  // The folder inside keeps this one from being empty, so it stays and has to be reported.
  std::filesystem::create_directories(dir / "history.json.tmp/inside");
  std::filesystem::create_directories(dir / "sub");
  ASSERT_TRUE(write_file_bytes(dir / "sub/other.json.tmp", "nested, left alone"));
  // A link at a temporary name goes as a link; the file it names stays.
  std::filesystem::create_symlink(dir / "notes.tmp", dir / "closed.json.tmp");
  // The result lists only what could not be removed; the temporary files that were deleted are not
  // in it.
  EXPECT_EQ(remove_stale_json_temps(dir.path()), (std::vector<std::filesystem::path>{dir / "history.json.tmp"}));
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"history.json.tmp", "notes.tmp", "session.json", "sub"}));
  EXPECT_EQ(read_file(dir / "notes.tmp").value(), "not ours");
  // A folder that does not exist gives an empty list, not a failure.
  EXPECT_TRUE(remove_stale_json_temps(dir / "missing").empty());
}

}  // namespace
}  // namespace parvello::fs
