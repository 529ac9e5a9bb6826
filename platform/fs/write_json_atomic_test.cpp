/*
 * Checks write_json_atomic on real folders: where the temporary file goes, that a save replaces
 * the target whole, and that tickets decide which of several saves wins. Most tests save through
 * write_now, which takes and spends a ticket at once; the ordering tests hold tickets and spend
 * them out of order. Failures are provoked by putting files, folders or links in the way, then
 * checking the reported step and what is left on disk. The last test has many threads save one
 * file while a reader watches it.
 */
#include "platform/fs/write_json_atomic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/fs/fs.h"
#include "platform/fs/test_dir.h"

namespace parvello::fs {
namespace {

using testing::TestDir;

std::vector<std::string> names_in(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    // Gives names such as a/b/c relative to the folder. relative() resolves symbolic links, so a
    // link left in data would be listed by where it leads, such as ../tax return.pdf, and still
    // fail the comparison.
    names.push_back(std::filesystem::relative(entry.path(), dir).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The ticket is the newest for its file at the moment of the call. Tests about ordering must take
// their tickets separately, since none is held here between two calls.
WriteResult write_now(const std::filesystem::path& path, std::string_view bytes) {
  return write_json_atomic(take_write_ticket(path), bytes);
}

TEST(WriteJsonAtomic, TemporaryFileReplacesTheExtension) {
  // Only the last extension counts: a.b.json keeps a.b, a name without one gains json.tmp, and the
  // dot in the folder d.v2 is ignored. list.txt maps to the same temporary file as list.json
  // would, so the two would share one write lock.
  const std::pair<const char*, const char*> cases[] = {
      {"settings.json", "settings.json.tmp"},
      {"/d/history.json", "/d/history.json.tmp"},
      {"/d/.window-state.json", "/d/.window-state.json.tmp"},
      {"/d/run", "/d/run.json.tmp"},
      {"/d/list.txt", "/d/list.json.tmp"},
      {"/d.v2/a.b.json", "/d.v2/a.b.json.tmp"},
  };
  for (const auto& [target, temp] : cases) {
    EXPECT_EQ(json_temp_path(target), std::filesystem::path(temp)) << target;
  }
}

TEST(WriteJsonAtomic, CreatesMissingFoldersAndLeavesNoTemporaryFile) {
  TestDir dir;
  const auto path = dir / "a/b/c/settings.json";
  ASSERT_EQ(write_now(path, "{\n  \"x\": 1\n}").value(), WriteOutcome::Written);
  EXPECT_EQ(read_file(path).value(), "{\n  \"x\": 1\n}");
  ASSERT_EQ(write_now(path, "{}").value(), WriteOutcome::Written);
  EXPECT_EQ(read_file(path).value(), "{}");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"a", "a/b", "a/b/c", "a/b/c/settings.json"}));
}

// Whatever is planted at the temporary file's name or at the file itself,
// a save writes a file of its own and replaces only its own file's name: the
// user's file a link leads to keeps its bytes, and no link is left behind.
TEST(WriteJsonAtomic, APlantedLinkIsNeverWrittenThrough) {
  // plant runs before the save and gets the file to be saved and the user's file that the link
  // should lead to.
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path& target, const std::filesystem::path& users)> plant;
  };
  const Case cases[] = {
      {"a symbolic link at the temporary file",
       [](const auto& target, const auto& users) {
         std::filesystem::create_symlink(users, json_temp_path(target));
       }},
      {"a hard link at the temporary file",
       [](const auto& target, const auto& users) { std::filesystem::create_hard_link(users, json_temp_path(target)); }},
      {"a symbolic link at the file",
       [](const auto& target, const auto& users) { std::filesystem::create_symlink(users, target); }},
      {"a hard link at the file",
       [](const auto& target, const auto& users) { std::filesystem::create_hard_link(users, target); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, so a link planted by one cannot affect the next.
    TestDir dir;
    std::filesystem::create_directories(dir / "data");
    // Kept outside data, so that the listing of data below shows only what the save left there.
    const auto users = dir / "tax return.pdf";
    ASSERT_TRUE(write_file_bytes(users, "%PDF the user's own"));
    const auto target = dir / "data" / "bookmarks.json";
    c.plant(target, users);
    ASSERT_EQ(write_now(target, "{\"roots\":[]}").value(), WriteOutcome::Written);
    EXPECT_EQ(read_file(users).value(), "%PDF the user's own");
    // A planted hard link raises the count to 2. Back at 1, the user's file has lost the extra
    // name and shares no storage with the saved file.
    EXPECT_EQ(std::filesystem::hard_link_count(users), 1u);
    // symlink_status looks at the name itself. A plain status would follow a link to a regular
    // file and pass.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(target)));
    EXPECT_EQ(read_file(target).value(), "{\"roots\":[]}");
    EXPECT_EQ(names_in(dir / "data"), std::vector<std::string>{"bookmarks.json"});
  }
}

// A folder in the way of the temporary file stays, and the save says so.
TEST(WriteJsonAtomic, AFolderAtTheTemporaryNameIsLeftAndTheSaveFails) {
  TestDir dir;
  const auto target = dir / "closed.json";
  // The inner folder shows that the cleanup after the failure, a plain unlink of the temporary
  // name, takes nothing away.
  std::filesystem::create_directories(json_temp_path(target) / "inside");
  const auto written = write_now(target, "[]");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().step, WriteError::Step::WriteTemporary);
  EXPECT_TRUE(std::filesystem::is_directory(json_temp_path(target) / "inside"));
  EXPECT_FALSE(std::filesystem::exists(target));
}

TEST(WriteJsonAtomic, AnOlderSnapshotNeverReplacesANewerOne) {
  TestDir dir;
  const auto path = dir / "closed.json";
  // Holding this ticket also keeps the file's slot alive after the newer one is spent. The slot
  // remembers generation 2 as written, so generation 1 is skipped below; without a live ticket the
  // order would start afresh.
  WriteTicket older = take_write_ticket(path);
  // The same file named another way shares the order.
  WriteTicket newer = take_write_ticket(dir.path() / "." / "closed.json");
  ASSERT_EQ(write_json_atomic(std::move(newer), "{\"items\":[2]}").value(), WriteOutcome::Written);
  ASSERT_EQ(write_json_atomic(std::move(older), "{\"items\":[1]}").value(), WriteOutcome::SkippedStale);
  EXPECT_EQ(read_file(path).value(), "{\"items\":[2]}");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"closed.json"});
  // Tickets of another file are not ordered with these.
  WriteTicket other_old = take_write_ticket(dir / "history.json");
  ASSERT_EQ(write_now(dir / "downloads.json", "{}").value(), WriteOutcome::Written);
  EXPECT_EQ(write_json_atomic(std::move(other_old), "{}").value(), WriteOutcome::Written);
}

TEST(WriteJsonAtomic, AFailedWriteDoesNotHoldBackOlderSnapshots) {
  TestDir dir;
  const auto path = dir / "history.json";
  WriteTicket older = take_write_ticket(path);
  WriteTicket newer = take_write_ticket(path);
  std::filesystem::create_directory(json_temp_path(path));  // blocks the temporary file
  // The write stops at the temporary file, before its generation is recorded. The last written
  // generation stays 0, so the older ticket with generation 1 is not stale.
  ASSERT_FALSE(write_json_atomic(std::move(newer), "{\"entries\":[2]}"));
  std::filesystem::remove(json_temp_path(path));
  // The file never received the newer data, so the older one is the best there is.
  ASSERT_EQ(write_json_atomic(std::move(older), "{\"entries\":[1]}").value(), WriteOutcome::Written);
  EXPECT_EQ(read_file(path).value(), "{\"entries\":[1]}");
}

TEST(WriteJsonAtomic, FailuresAreReportedWithTheirStep) {
  struct Case {
    const char* name;
    // Sets up the obstacle in the fresh folder and returns the path to save. The cases follow the
    // order of a write: folders, temporary file, rename.
    std::function<std::filesystem::path(const TestDir&)> arrange;
    WriteError::Step step;
    // The complete listing expected afterwards, in the sorted form names_in returns. It also
    // proves that no temporary file stays behind after a failed rename.
    std::vector<std::string> left;
  };
  const std::vector<Case> cases = {
      {"parent is a file",
       [](const TestDir& d) {
         EXPECT_TRUE(write_file_bytes(d / "plain", "x"));
         return d / "plain/sub/settings.json";
       },
       WriteError::Step::CreateDirectories,
       {"plain"}},
      {"temporary path is a folder",
       [](const TestDir& d) {
         std::filesystem::create_directory(d / "settings.json.tmp");
         EXPECT_TRUE(write_file_bytes(d / "settings.json", "old"));
         return d / "settings.json";
       },
       WriteError::Step::WriteTemporary,
       {"settings.json", "settings.json.tmp"}},
      {"target is a folder that cannot be replaced",
       [](const TestDir& d) {
         // Here the temporary file can be written, but a file cannot be renamed over a folder, so
         // the last step fails.
         std::filesystem::create_directories(d / "settings.json/inside");
         return d / "settings.json";
       },
       WriteError::Step::Rename,
       {"settings.json", "settings.json/inside"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestDir dir;
    const auto path = c.arrange(dir);
    const WriteResult result = write_now(path, "{}");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().step, c.step);
    EXPECT_TRUE(result.error().code);
    EXPECT_FALSE(result.error().message().empty());
    EXPECT_EQ(names_in(dir.path()), c.left);
    // Only this case has an old file at the target, so only here is there content to compare.
    if (c.step == WriteError::Step::WriteTemporary) {
      EXPECT_EQ(read_file(path).value(), "old");
    }
  }
}

TEST(WriteJsonAtomic, EmptyOrUsedTicketWritesNothing) {
  TestDir dir;
  WriteTicket ticket = take_write_ticket(dir / "a.json");
  WriteTicket moved = std::move(ticket);
  EXPECT_FALSE(ticket);
  EXPECT_TRUE(moved);
  EXPECT_EQ(moved.path(), dir / "a.json");
  // The move left this ticket without a slot. That is checked before folders or files are touched,
  // so the folder is still empty below.
  EXPECT_EQ(write_json_atomic(std::move(ticket), "{}").error().step, WriteError::Step::Ticket);
  EXPECT_EQ(write_json_atomic(WriteTicket{}, "{}").error().step, WriteError::Step::Ticket);
  EXPECT_TRUE(names_in(dir.path()).empty());
  ASSERT_TRUE(write_json_atomic(std::move(moved), "{}"));
  // The first write took the slot out of the ticket, so the same variable is refused the second
  // time.
  EXPECT_EQ(write_json_atomic(std::move(moved), "{}").error().step, WriteError::Step::Ticket);
}

// A snapshot whose size changes with its version, so a mix of two writes
// or a cut-off write cannot pass for a whole one.
std::string snapshot(int version) {
  std::string s = "{\"version\":" + std::to_string(version) + ",\"entries\":[";
  // Version 1 has 21 entries, version 36 has 56 and version 37 is back at 20. Versions that share
  // a count still differ in the number at the start and in each address.
  for (int i = 0; i < 20 + version % 37; ++i) {
    if (i > 0) s += ',';
    s += "{\"url\":\"https://example.test/" + std::to_string(version) + "/" + std::to_string(i) +
         "\",\"visited_at\":" + std::to_string(1'700'000'000'000 + i) + "}";
  }
  return s + "]}";
}

// The version of a whole snapshot, or -1 for anything else.
int version_of(const std::string& text) {
  int version = -1;
  // The scan only finds the claimed version. Rebuilding that snapshot and comparing all of it is
  // what exposes truncated or mixed content.
  if (std::sscanf(text.c_str(), "{\"version\":%d,", &version) != 1) return -1;
  return text == snapshot(version) ? version : -1;
}

TEST(WriteJsonAtomic, ConcurrentSavesOfOneFileKeepTheNewestWholeSnapshot) {
  TestDir dir;
  const auto path = dir / "profile/settings.json";
  constexpr int kThreads = 32, kSaves = 50;

  std::mutex data_mutex;  // stands for the owner's lock, e.g. the settings lock
  int data_version = 0;
  std::atomic<int> written{0}, skipped{0}, failed{0};
  std::atomic<bool> done{false};
  std::atomic<int> bad_reads{0}, backwards_reads{0}, reads{0};

  // A reader that sees the file move only forward, one whole snapshot at a time.
  std::thread reader([&] {
    int last_seen = 0;
    while (!done.load()) {
      auto content = read_file(path);
      // Failed reads are not counted, since the file does not exist until the first save lands.
      if (!content) continue;  // not written yet
      const int version = version_of(*content);
      ++reads;
      if (version < 0) ++bad_reads;
      // Versions may be missed between two reads but must not go down. A bad read gives -1 and so
      // counts here too; the maximum below keeps it from lowering the mark for later reads.
      if (version < last_seen) ++backwards_reads;
      last_seen = std::max(last_seen, version);
    }
  });

  std::vector<std::thread> savers;
  for (int t = 0; t < kThreads; ++t) {
    savers.emplace_back([&] {
      for (int i = 0; i < kSaves; ++i) {
        int version;
        WriteTicket ticket;
        {
          // The version and the ticket are taken under one lock, so a higher version always has
          // the later ticket. Taken separately, an older snapshot could hold the newer ticket and
          // win.
          std::lock_guard lock(data_mutex);
          version = ++data_version;
          ticket = take_write_ticket(path);
        }
        // Outside the lock, so saves overlap and can reach the file's write lock in any order.
        const WriteResult result = write_json_atomic(std::move(ticket), snapshot(version));
        if (!result) {
          ++failed;
        } else if (*result == WriteOutcome::Written) {
          ++written;
        } else {
          ++skipped;
        }
      }
    });
  }
  for (auto& t : savers) t.join();
  // Set only after all savers have finished, so the reader runs for as long as files are being
  // replaced.
  done = true;
  reader.join();

  EXPECT_EQ(failed.load(), 0);
  EXPECT_EQ(written.load() + skipped.load(), kThreads * kSaves);
  EXPECT_EQ(bad_reads.load(), 0);
  EXPECT_EQ(backwards_reads.load(), 0);
  const auto content = read_file(path);
  ASSERT_TRUE(content);
  // 32 threads with 50 saves make 1600 versions. The last has the newest ticket, so it cannot be
  // skipped, and any older save that arrives after it is.
  EXPECT_EQ(version_of(*content), kThreads * kSaves);
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"profile", "profile/settings.json"}));
}

}  // namespace
}  // namespace parvello::fs
