#include "platform/fs/held_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <iterator>

#include "platform/fs/fs.h"
#include "platform/fs/test_dir.h"
#include "platform/fs/test_results.h"
#include "platform/fs/write_json_atomic.h"

namespace parvello::fs {
namespace {

using testing::TestDir;

struct OpenFolder {
  explicit OpenFolder(const std::filesystem::path& path) : fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
  ~OpenFolder() {
    if (fd >= 0) ::close(fd);
  }
  int fd;
};

WriteResult save(const std::filesystem::path& path, std::string_view bytes) {
  return write_json_atomic(take_write_ticket(path), bytes);
}

// A held folder is written while its path names it, through every way the
// program writes there; once it is moved away, or another folder takes its
// name, nothing is written at the old name and no folder is made there.
TEST(HeldFolder, IsWrittenOnlyWhileItsPathStillNamesIt) {
  enum class Then { Moved, Replaced, ReplacedByALink };
  for (Then then : {Then::Moved, Then::Replaced, Then::ReplacedByALink}) {
    SCOPED_TRACE(static_cast<int>(then));
    TestDir root;
    const auto data = root / "data";
    std::filesystem::create_directories(data);
    OpenFolder open(data);
    HeldFolder held(data, open.fd);
    ASSERT_TRUE(save(data / "session.json", "{}"));
    ASSERT_TRUE(make_folders(data / "velmoray"));

    std::filesystem::rename(data, root / "moved");
    if (then == Then::Replaced) std::filesystem::create_directories(data);
    if (then == Then::ReplacedByALink) std::filesystem::create_directory_symlink(root / "elsewhere", data);
    if (then == Then::ReplacedByALink) std::filesystem::create_directories(root / "elsewhere");

    const auto saved = save(data / "session.json", "[]");
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().code, make_error_code(HeldFolderError::MovedOrReplaced));
    EXPECT_EQ(testing::failure_of(write_file_bytes(data / "velmoray" / "list.txt.tmp", "x")),
              testing::failure(make_error_code(HeldFolderError::MovedOrReplaced)));
    EXPECT_FALSE(make_folders(data / "updates"));
    // Nothing was made at the old name: it is gone, or the new folder is empty.
    EXPECT_TRUE(!std::filesystem::exists(data) || std::filesystem::is_empty(data));
    // The moved folder kept what was written before the move.
    EXPECT_EQ(read_file(root / "moved" / "session.json").value(), "{}");
    // Folders the program does not hold are written as ever.
    EXPECT_TRUE(save(root / "other" / "export.json", "{}"));
  }
}

// Held under any spelling, and given back when the hold ends.
TEST(HeldFolder, SpellingsMeetAndTheHoldEnds) {
  TestDir root;
  const auto data = root / "data";
  std::filesystem::create_directories(data);
  {
    OpenFolder open(data);
    HeldFolder held(root / "x" / ".." / "data/", open.fd);
    EXPECT_TRUE(may_write_at(data / "a.json"));
    std::filesystem::rename(data, root / "moved");
    std::filesystem::create_directories(data);
    EXPECT_FALSE(may_write_at(data / "a.json"));
    EXPECT_FALSE(may_write_at(data));
    EXPECT_TRUE(may_write_at(root / "database" / "a.json"));  // a neighbour whose name starts alike
  }
  EXPECT_TRUE(may_write_at(data / "a.json"));
}

// A folder inside the held one that is a link to another place (planted, or
// left by a restore) is never written through: a refresh of a list kept
// there would replace the file of the same name where the link points.
TEST(HeldFolder, AFolderInsideThatIsALinkIsNeverWrittenThrough) {
  TestDir root;
  const auto data = root / "data";
  const auto elsewhere = root / "elsewhere";
  std::filesystem::create_directories(data);
  std::filesystem::create_directories(elsewhere / "deeper");
  ASSERT_TRUE(write_file_bytes(elsewhere / "easylist.txt", "theirs"));
  std::filesystem::create_directory_symlink(elsewhere, data / "velmoray");
  OpenFolder open(data);
  HeldFolder held(data, open.fd);

  EXPECT_EQ(write_file_bytes(data / "velmoray" / "easylist.txt.tmp", "ours").error(),
            make_error_code(HeldFolderError::LinkInside));
  EXPECT_EQ(save(data / "velmoray" / "deeper" / "list.json", "{}").error().code,
            make_error_code(HeldFolderError::LinkInside));
  EXPECT_EQ(make_folders(data / "velmoray").error(), make_error_code(HeldFolderError::LinkInside));
  EXPECT_EQ(make_folders(data / "velmoray" / "new").error(), make_error_code(HeldFolderError::LinkInside));
  EXPECT_EQ(read_file(elsewhere / "easylist.txt").value(), "theirs");
  // Nothing new where the link points: its file and folder alone.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(elsewhere), std::filesystem::directory_iterator()), 2);
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere / "deeper"));
  // Real folders inside, and the folder's own files, are written as ever.
  EXPECT_TRUE(make_folders(data / "updates" / "1"));
  EXPECT_TRUE(save(data / "updates" / "1" / "a.json", "{}"));
  EXPECT_TRUE(save(data / "session.json", "{}"));
}

// A writer that keeps its path for the whole run (the web engine's storage)
// names its files through the folder itself: moved away, the folder takes
// them along, and no folder is made again at the old name.
TEST(HeldFolder, APathThroughTheFolderFollowsItWhenItMoves) {
  TestDir root;
  const auto data = root / "data";
  std::filesystem::create_directories(data);
  OpenFolder open(data);
  HeldFolder held(data, open.fd);
  const auto engine = path_through_held_folder(data / "engine");
  EXPECT_NE(engine, data / "engine");
  std::filesystem::create_directories(engine / "IndexedDB");

  std::filesystem::rename(data, root / "moved");
  ASSERT_TRUE(write_file_bytes(engine / "IndexedDB" / "LOG", "after the move"));
  std::filesystem::create_directories(engine / "cache");

  EXPECT_FALSE(std::filesystem::exists(data));
  EXPECT_EQ(read_file(root / "moved" / "engine" / "IndexedDB" / "LOG").value(), "after the move");
  EXPECT_TRUE(std::filesystem::is_directory(root / "moved" / "engine" / "cache"));
  // Paths below no held folder stay as they are.
  EXPECT_EQ(path_through_held_folder(root / "other" / "engine"), root / "other" / "engine");
}

// A folder that could not be opened when it was taken is never written.
TEST(HeldFolder, AFolderNeverOpenedIsNeverWritten) {
  TestDir root;
  HeldFolder held(root / "data", -1);
  const auto saved = save(root / "data" / "settings.json", "{}");
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().code, make_error_code(HeldFolderError::NeverOpened));
  EXPECT_FALSE(std::filesystem::exists(root / "data"));
}

}  // namespace
}  // namespace parvello::fs
