#include <fcntl.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <functional>

#include "platform/fs/inode_reusing_disk.h"
#include "src/store/download_destination.h"
#include "src/store/download_finish.h"
#include "src/store/download_list_commands.h"
#include "src/store/download_partial.h"
#include "src/store/downloads.h"
#include "src/store/store_test_support.h"

namespace parvello {
namespace {

using testing::put;
using testing::read;
namespace sfs = std::filesystem;

TEST(DownloadDestination, FreeNamesAndUnusableFolders) {
  fs::testing::TestDir dir;
  const auto folder = dir.path() / "dl";
  const sfs::path proposed = "/home/u/Downloads/b.pdf";
  EXPECT_EQ(place_in_download_folder(folder.string(), proposed, {}).destination, folder / "b.pdf");
  put(folder / "b.pdf", "someone else's");
  // The file on disk and a running download's path both count as taken.
  EXPECT_EQ(place_in_download_folder(folder.string(), proposed, {}).destination, folder / "b (1).pdf");
  EXPECT_EQ(place_in_download_folder(folder.string(), proposed, {(folder / "b (1).pdf").string()}).destination,
            folder / "b (2).pdf");
  for (int n = 1; n <= 100; ++n) put(folder / ("b (" + std::to_string(n) + ").pdf"), "x");
  EXPECT_EQ(place_in_download_folder(folder.string(), proposed, {}).destination, std::nullopt);
  EXPECT_EQ(read(folder / "b.pdf"), "someone else's");

  auto relative = place_in_download_folder("downloads", proposed, {});
  EXPECT_EQ(relative.destination, std::nullopt);
  EXPECT_EQ(relative.log, "[DOWNLOAD] ignoring a download folder that is not absolute: downloads");
  put(dir.path() / "file", "x");
  const std::string blocked = (dir.path() / "file" / "sub").string();
  auto unusable = place_in_download_folder(blocked, proposed, {});
  EXPECT_EQ(unusable.destination, std::nullopt);
  EXPECT_EQ(unusable.log, "[DOWNLOAD] could not use the download folder " + blocked + "; saving to the default");
  // A trailing blank makes another folder name, tested as given.
  EXPECT_EQ(place_in_download_folder(folder.string() + " ", proposed, {}).destination,
            sfs::path(folder.string() + " ") / "b.pdf");
}

TEST(DownloadFailureText, ByMeaningOfTheReason) {
  const std::pair<int, const char*> cases[] = {
      {0, nullptr},
      {3, "not enough disk space"},
      {12, "the connection was lost"},
      {15, "the connection was lost"},
      {16, "the server refused the request"},
      // The server ended the connection short of the length it announced.
      {24, "the connection was lost"},
      {25, "the server refused the request"},
      {2, "the destination is not writable"},
      {5, "the file is too large for the destination"},
      {999, "the transfer stopped"},
      {-1, "the transfer stopped"},
  };
  for (const auto& [reason, text] : cases) {
    auto got = download_failure_text(reason);
    if (!text) {
      EXPECT_FALSE(got) << reason;
    } else {
      EXPECT_EQ(got, std::optional<std::string>(text)) << reason;
    }
  }
}

// The engine's readings of one download, tick by tick, and its end: what
// the record shows, and how many readings changed it (each change is a
// write of the list; a reading that changes nothing writes nothing).
TEST(DownloadCounts, ReadingsAndTheEndMakeTheRecord) {
  using R = DownloadReading;
  constexpr auto none = std::nullopt;
  struct Case {
    const char* name;
    std::vector<R> readings;
    bool completed;
    std::optional<std::uint64_t> written;  // the engine's count at the end
    std::optional<std::uint64_t> received, total, speed;
    int changes;  // readings that changed the record
  };
  const std::vector<Case> cases = {
      {"a stall writes nothing more, and keeps the last rate",
       {{100, 1000, 400}, {100, 1000, none}, {100, 1000, none}, {100, 1000, none}}, false, none, 100, 1000, 400, 1},
      {"progress, then a completion the engine counted", {{0, 1000, none}, {600, 1000, 2400}}, true, 1000, 1000,
       1000, none, 2},
      {"a resumption answered with another, shorter file", {{2031616, 4000000, 9000}, {2031616, 4000000, none}},
       true, 2000000, 2000000, 2000000, none, 1},
      {"a completion before any reading, of unknown size", {}, true, 300000, 300000, 300000, none, 0},
      {"a size that becomes known changes the record", {{50, none, none}, {50, 80, none}}, false, none, 50, 80, none,
       2},
      {"without the engine's count, received takes the known size", {{10, 90, 5}}, true, none, 90, 90, none, 1},
  };
  for (const auto& c : cases) {
    Download d;
    d.id = 1;
    int changes = 0;
    for (const auto& r : c.readings) changes += take_download_reading(d, r) ? 1 : 0;
    if (c.completed) (void)take_completed_counts(d, c.written);
    EXPECT_EQ(d.received, c.received) << c.name;
    EXPECT_EQ(d.total, c.total) << c.name;
    EXPECT_EQ(d.speed, c.speed) << c.name;
    EXPECT_EQ(changes, c.changes) << c.name;
  }
}

class DownloadsFileTest : public ::testing::Test, public testing::StoreFixture {};

TEST_F(DownloadsFileTest, AllKeysCompactAndTheCounterNeverGoesBack) {
  auto store = load();
  ASSERT_EQ(append_download_record(*store, "https://a/f", "/d/f", "f", 5), 1u);
  EXPECT_EQ(read(path("downloads.json")),
            R"({"next_id":1,"items":[{"id":1,"url":"https://a/f","fileName":"f","path":"/d/f","startedAt":5,)"
            R"("finishedAt":null,"state":"running","received":null,"total":null,"speed":null,"failure":null}]})");
  set_download_state(*store, 1, DownloadState::Cancelled, 9);
  set_download_state(*store, 1, DownloadState::Running, 10);  // final: stays
  EXPECT_EQ(store_downloads_snapshot(*store)[0].state, DownloadState::Cancelled);
  EXPECT_EQ(store_downloads_snapshot(*store)[0].finished_at, 9u);
  for (int i = 0; i < 500; ++i) append_download_record(*store, "u", "p", "p", 1);
  const auto all = store_downloads_snapshot(*store);
  EXPECT_EQ(all.size(), 500u);
  EXPECT_EQ(all.front().id, 2u);
  EXPECT_EQ(all.back().id, 501u);
}

TEST_F(DownloadsFileTest, AnUnusableFileLoadsEmptyAndIsKeptAside) {
  const std::string bad = R"({"next_id":4,"items":[{"id":1,"url":"u","fileName":"f","path":"p","startedAt":1,"state":"Done"}]})";
  put(path("downloads.json"), bad);
  auto store = load();
  EXPECT_TRUE(store_downloads_snapshot(*store).empty());
  ASSERT_EQ(append_download_record(*store, "u", "p", "p", 1), 1u);
  bool kept = false;
  for (const auto& e : sfs::directory_iterator(dir.path())) {
    if (e.path().filename().string().starts_with("downloads.json.corrupt-")) kept = read(e.path()) == bad;
  }
  EXPECT_TRUE(kept);

  // Missing optional keys load as null and are written back.
  put(path("downloads.json"), R"({"next_id":7,"items":[{"id":7,"url":"u","fileName":"f","path":"p","startedAt":1,"state":"done","extra":1}]})");
  auto again = load();
  ASSERT_EQ(store_downloads_snapshot(*again).size(), 1u);
  EXPECT_EQ(append_download_record(*again, "v", "q", "q", 2), 8u);
}

// ---------------------------------------------------------------- partial folders

using Tag = std::array<std::uint8_t, kPartialTagBytes>;
constexpr Tag kTag{0x3f, 0xa9, 0xc1, 0xd2, 0xe4, 0xb7};
Tag tag(std::uint8_t n) { return {0, 0, 0, 0, 0, n}; }

TEST(DownloadPartial, NamesAPlannedFolderOnly) {
  EXPECT_EQ(partial_folder_name("report.pdf", kTag), "report.pdf.parvello-part-3fa9c1d2e4b7");
  // A long name is cut to fit, never inside a character.
  const std::string cut = partial_folder_name(std::string(227, 'a') + "\xc3\xa9.iso", kTag);
  EXPECT_EQ(cut, std::string(227, 'a') + ".parvello-part-3fa9c1d2e4b7");
  EXPECT_TRUE(is_partial_folder_name(cut));
  for (const std::string_view name : {"report.pdf.parvello-part-3fa9c1d2e4b7", ".parvello-part-.parvello-part-000000000000"}) {
    EXPECT_TRUE(is_partial_folder_name(name)) << name;
  }
  // What a planted downloads.json may name instead.
  for (const std::string& name : std::vector<std::string>{
           "", "thesis.pdf", ".parvello-part-3fa9c1d2e4b7", "a.parvello-part-3FA9C1D2E4B7", "a.parvello-part-3fa9c1d2e4b",
        "a.parvello-part-3fa9c1d2e4b7x", "../a.parvello-part-3fa9c1d2e4b7", "/home/u/a.parvello-part-3fa9c1d2e4b7",
        "..", ".", std::string("a.parvello-part-3fa9c1d2e4b7").insert(1, 1, '\0'),
        std::string(241, 'a') + ".parvello-part-3fa9c1d2e4b7"}) {
    EXPECT_FALSE(is_partial_folder_name(name)) << name;
    EXPECT_EQ(partial_folder_at("/home/u/Downloads/x", name, {}), std::nullopt) << name;
  }
}

// The first download of a fresh profile goes to a default folder that does
// not exist yet: it is made, and the download has its own folder in it.
TEST(DownloadPartial, TheDestinationsMissingFolderIsMadeFirst) {
  fs::testing::TestDir dir;
  const auto destination = dir / "home" / "Downloads" / "b.pdf";
  auto folder = make_partial_folder(destination, kTag);
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->path, dir / "home" / "Downloads" / "b.pdf.parvello-part-3fa9c1d2e4b7");
  EXPECT_EQ(fs::folder_identity(folder->path), folder->identity);
  EXPECT_EQ(make_partial_folder(destination, kTag), std::nullopt);  // never where something is
}

// One download of each kind a run can leave, and what lies around it.
struct Planted {
  Download record;
  std::optional<PartialDownloadFolder> entry;
};

Download failed_record(std::uint64_t id, const sfs::path& path) {
  Download d;
  d.id = id;
  d.url = "https://files.test/" + path.filename().string();
  d.file_name = path.filename().string();
  d.path = path.string();
  d.started_at = 1;
  d.finished_at = 2;
  d.state = DownloadState::Failed;
  d.failure = "the transfer was interrupted";
  return d;
}

PartialDownloadFolder entry_of(std::uint64_t id, const PartialFolder& folder) { return partial_entry(id, folder); }

// An entry as an earlier version wrote it: no place of its own.
PartialDownloadFolder earlier_entry_of(std::uint64_t id, const PartialFolder& folder) {
  PartialDownloadFolder entry = partial_entry(id, folder);
  entry.dir.clear();
  return entry;
}

void plant(const sfs::path& data, const std::vector<Planted>& planted) {
  DownloadsFile file;
  for (const auto& p : planted) {
    file.items.push_back(p.record);
    if (p.entry) file.partials.push_back(*p.entry);
    file.next_id = std::max(file.next_id, p.record.id);
  }
  testing::put(data / "downloads.json", serialize_downloads_file(file));
}

class PartialFoldersTest : public ::testing::Test, public testing::StoreFixture {
 protected:
  sfs::path folder() const { return dir / "Downloads"; }
  // A download to `name` whose folder holds what the engine wrote.
  std::pair<sfs::path, PartialFolder> written(const std::string& name, std::uint8_t n) {
    const auto destination = folder() / name;
    auto partial = make_partial_folder(destination, tag(n));
    EXPECT_TRUE(partial);
    testing::put(partial->path / (name + ".download"), "partial data");
    // As the tracking notes it while the download runs.
    partial->written = see_written_file(*partial, destination);
    EXPECT_TRUE(partial->written);
    return {destination, *partial};
  }
  testing::RecordingEvents events;
};

// Remove and Clear list take the folder a download was written into, and
// nothing else: not a file the user put at the download's name, not a
// folder or link put under the folder's name, not what a planted record or
// an entry of an earlier version names.
TEST_F(PartialFoldersTest, RemoveAndClearTakeOnlyTheFolderMadeForTheDownload) {
  for (const bool clear : {false, true}) {
    SCOPED_TRACE(clear ? "Clear list" : "Remove");
    sfs::remove_all(folder());
    sfs::create_directories(folder());
    std::vector<Planted> planted;
    std::vector<sfs::path> gone, kept;

    auto [intact_at, intact] = written("intact.iso", 1);
    planted.push_back({failed_record(1, intact_at), entry_of(1, intact)});
    gone.push_back(intact.path);

    // The user deleted the download's folder and saved a file under the
    // download's name.
    auto [saved_at, saved] = written("saved.iso", 2);
    planted.push_back({failed_record(2, saved_at), entry_of(2, saved)});
    sfs::remove_all(saved.path);
    testing::put(saved_at, "the user's");
    kept.push_back(saved_at);

    // Another folder under the folder's name, with the user's file in it.
    auto [other_at, other] = written("other.iso", 3);
    planted.push_back({failed_record(3, other_at), entry_of(3, other)});
    sfs::rename(other.path, folder() / "moved away");
    sfs::create_directory(other.path);
    testing::put(other.path / "the user's", "kept");
    kept.push_back(other.path / "the user's");
    kept.push_back(folder() / "moved away");

    // A link under the folder's name, to the user's folder.
    auto [link_at, link] = written("link.iso", 4);
    planted.push_back({failed_record(4, link_at), entry_of(4, link)});
    sfs::remove_all(link.path);
    sfs::create_directories(dir / "Documents");
    testing::put(dir / "Documents" / "letter.txt", "the user's");
    sfs::create_directory_symlink(dir / "Documents", link.path);
    kept.push_back(link.path);
    kept.push_back(dir / "Documents" / "letter.txt");

    // The user's file put into the download's folder: it stays, and the
    // folder with it; what the download wrote goes.
    auto [beside_at, beside] = written("beside.iso", 7);
    planted.push_back({failed_record(7, beside_at), entry_of(7, beside)});
    testing::put(beside.path / "mine.txt", "the user's");
    kept.push_back(beside.path / "mine.txt");
    gone.push_back(beside.path / "beside.iso.download");

    // What the download wrote replaced by the user's file (another inode)
    // under its name, and a link to the user's file put beside it.
    auto [replaced_at, replaced] = written("replaced.iso", 8);
    planted.push_back({failed_record(8, replaced_at), entry_of(8, replaced)});
    testing::put(replaced.path / "saving", "the user's");
    sfs::rename(replaced.path / "saving", replaced.path / "replaced.iso.download");
    sfs::create_symlink(dir / "Documents" / "letter.txt", replaced.path / "e.bin");
    kept.push_back(replaced.path / "replaced.iso.download");
    kept.push_back(replaced.path / "e.bin");

    // A planted record naming the user's own folder and file, with their
    // real identities, and an earlier version's entry for a file at the
    // download's path.
    sfs::create_directories(folder() / "Photos");
    testing::put(folder() / "Photos" / "cat.jpg", "the user's");
    testing::put(folder() / "thesis.pdf", "the user's");
    const auto photos = fs::folder_identity(folder() / "Photos");
    ASSERT_TRUE(photos);
    planted.push_back({failed_record(5, folder() / "thesis.pdf"),
                       PartialDownloadFolder{5, photos->device, photos->inode, photos->born_ns, "Photos", folder().string(), "",
                                             std::nullopt}});
    planted.push_back({failed_record(6, folder() / "thesis.pdf"),
                       PartialDownloadFolder{6, photos->device, photos->inode, 0, "", "", "", std::nullopt}});
    kept.push_back(folder() / "Photos" / "cat.jpg");
    kept.push_back(folder() / "thesis.pdf");

    plant(dir.path(), planted);
    auto store = load();
    if (clear) {
      ASSERT_TRUE(store_command::clear_downloads(*store, events));
    } else {
      for (const auto& p : planted) ASSERT_EQ(store_command::remove_download(*store, events, p.record.id), true);
    }
    EXPECT_EQ(testing::read(path("downloads.json")), R"({"next_id":8,"items":[]})");
    for (const auto& p : gone) EXPECT_FALSE(sfs::exists(sfs::symlink_status(p))) << p;
    for (const auto& p : kept) EXPECT_TRUE(sfs::exists(sfs::symlink_status(p))) << p;
    EXPECT_EQ(testing::read(saved_at), "the user's");
    EXPECT_EQ(testing::read(dir / "Documents" / "letter.txt"), "the user's");
    EXPECT_EQ(testing::read(replaced.path / "replaced.iso.download"), "the user's");
    EXPECT_EQ(testing::read(beside.path / "mine.txt"), "the user's");
  }
}

// The file system hands a new folder under the old folder's name the inode
// number just freed, and a new file at the download's name the number of
// the file the download wrote: neither is taken.
TEST(PartialFolders, AReusedInodeNumberDoesNotMakeAnotherFolderTheDownloads) {
  fs::testing::InodeReusingDisk disk;
  if (!disk.mounted()) GTEST_SKIP() << "mounting an ext4 image needs root, mkfs.ext4 and a loop device";
  const auto destination = disk / "big.iso";
  auto partial = make_partial_folder(destination, kTag);
  ASSERT_TRUE(partial);
  sfs::create_directories(disk / "data");
  plant(disk / "data", {{failed_record(1, destination), entry_of(1, *partial)}});
  std::optional<fs::FileIdentity> again;
  for (int tries = 0; tries < 16 && (!again || again->inode != partial->identity.inode); ++tries) {
    sfs::remove_all(partial->path);
    sfs::create_directory(partial->path);
    again = fs::folder_identity(partial->path);
  }
  ASSERT_TRUE(again);
  ASSERT_EQ(again->inode, partial->identity.inode) << "the disk did not reuse the inode number";
  testing::put(partial->path / "the user's", "kept");
  testing::put(destination, "the user's");

  testing::RecordingEvents events;
  auto store = load_store(disk / "data");
  EXPECT_EQ(store_command::remove_download(*store, events, 1), true);
  EXPECT_EQ(testing::read(partial->path / "the user's"), "kept");
  EXPECT_EQ(testing::read(destination), "the user's");
}

// Clear list takes the records of the downloads that ended, with the
// folders of those that ended unfinished; a transfer still under way keeps
// its record and goes on into its own folder, and a finished download's
// file stays.
TEST_F(PartialFoldersTest, ClearListTakesTheFoldersOfEndedDownloadsOnly) {
  sfs::create_directories(folder());
  auto [failed_at, failed] = written("failed.iso", 1);
  auto [cancelled_at, cancelled] = written("cancelled.iso", 2);
  auto [running_at, running] = written("running.iso", 3);
  testing::put(folder() / "done.iso", "finished");
  Download cancelled_record = failed_record(2, cancelled_at);
  cancelled_record.state = DownloadState::Cancelled;
  Download running_record = failed_record(3, running_at);
  running_record.state = DownloadState::Running;
  Download done_record = failed_record(4, folder() / "done.iso");
  done_record.state = DownloadState::Done;
  plant(dir.path(), {{failed_record(1, failed_at), entry_of(1, failed)},
                     {cancelled_record, entry_of(2, cancelled)},
                     {running_record, entry_of(3, running)},
                     {done_record, std::nullopt}});
  auto store = load();
  ASSERT_TRUE(store_command::clear_downloads(*store, events));
  EXPECT_EQ(events.take(), std::vector<std::string>{"downloads-changed"});
  EXPECT_FALSE(sfs::exists(failed.path));
  EXPECT_FALSE(sfs::exists(cancelled.path));
  EXPECT_TRUE(sfs::exists(running.path / "running.iso.download"));
  EXPECT_EQ(testing::read(folder() / "done.iso"), "finished");
  // The running one stays listed, with its folder's entry.
  const auto cleared = store->read_downloads([](const DownloadsFile& file) { return file; });
  ASSERT_EQ(cleared.items.size(), 1u);
  EXPECT_EQ(cleared.items[0].id, 3u);
  EXPECT_EQ(cleared.items[0].state, DownloadState::Running);
  EXPECT_EQ(cleared.partials, std::vector<PartialDownloadFolder>{entry_of(3, running)});
  // The run is killed before that transfer ends: the next start ends it
  // interrupted, and Clear list then takes it with its folder.
  auto next = load();
  settle_downloads_at_start(*next, 5);
  EXPECT_TRUE(sfs::exists(running.path / "running.iso.download"));
  ASSERT_TRUE(store_command::clear_downloads(*next, events));
  EXPECT_FALSE(sfs::exists(running.path));
  EXPECT_EQ(testing::read(folder() / "done.iso"), "finished");
  EXPECT_EQ(testing::read(path("downloads.json")), R"({"next_id":4,"items":[]})");
}

// Past 500 the oldest downloads that ended fall off the front, with their
// folders; one under way is passed over, and stays listed with its folder
// while only downloads under way are listed, past 500 too. Killed then, the
// next start ends it and the next download takes it with its folder.
TEST_F(PartialFoldersTest, PastFiveHundredOnlyEndedDownloadsFallOff) {
  sfs::create_directories(folder());
  auto [failed_at, failed] = written("failed.iso", 1);
  auto [running_at, running] = written("running.iso", 2);
  Download running_record = failed_record(2, running_at);
  running_record.state = DownloadState::Running;
  plant(dir.path(), {{failed_record(1, failed_at), entry_of(1, failed)}, {running_record, entry_of(2, running)}});
  auto store = load();
  for (int i = 3; i <= 500; ++i) ASSERT_TRUE(append_download_record(*store, "u", "/d/p", "p", 1));
  set_download_state(*store, 3, DownloadState::Cancelled, 2);
  set_download_state(*store, 5, DownloadState::Paused, 2);
  const auto ids = [](Store& s) {
    std::vector<std::uint64_t> out;
    for (const auto& d : store_downloads_snapshot(s)) out.push_back(d.id);
    return out;
  };
  // {appended id, the first ids listed after it, how many are listed}
  const struct {
    std::uint64_t appended;
    std::vector<std::uint64_t> front;
    std::size_t size;
  } steps[] = {
      {501, {2, 3, 4, 5}, 500},     // the failed one goes
      {502, {2, 4, 5, 6}, 500},     // the cancelled one, past the running one
      {503, {2, 4, 5, 6}, 501},     // none ended: nothing goes
  };
  for (const auto& step : steps) {
    ASSERT_EQ(append_download_record(*store, "u", "/d/p", "p", 1), step.appended);
    const auto listed = ids(*store);
    EXPECT_EQ(listed.size(), step.size) << step.appended;
    EXPECT_EQ(std::vector<std::uint64_t>(listed.begin(), listed.begin() + 4), step.front) << step.appended;
  }
  EXPECT_FALSE(sfs::exists(failed.path));
  EXPECT_TRUE(sfs::exists(running.path / "running.iso.download"));  // its transfer goes on
  EXPECT_EQ(store->read_downloads([](const DownloadsFile& file) { return file.partials; }),
            std::vector<PartialDownloadFolder>{entry_of(2, running)});
  // Killed: the next start ends every one; the next download takes the
  // two oldest, the running one's folder with it.
  auto next = load();
  settle_downloads_at_start(*next, 5);
  EXPECT_EQ(store_downloads_snapshot(*next).size(), 501u);
  EXPECT_TRUE(sfs::exists(running.path / "running.iso.download"));
  ASSERT_TRUE(append_download_record(*next, "u", "/d/p", "p", 1));
  EXPECT_EQ(store_downloads_snapshot(*next).size(), 500u);
  EXPECT_EQ(ids(*next).front(), 5u);
  EXPECT_FALSE(sfs::exists(running.path));
  EXPECT_EQ(next->read_downloads([](const DownloadsFile& file) { return file.partials; }),
            std::vector<PartialDownloadFolder>{});
}

// Remove takes a download that ended, with its folder; one running or
// paused stays listed with its folder, as Clear list leaves it, and Cancel
// then ends it.
TEST_F(PartialFoldersTest, RemoveLeavesADownloadUnderWayListed) {
  sfs::create_directories(folder());
  std::vector<Planted> planted;
  std::vector<PartialFolder> folders;
  const DownloadState states[] = {DownloadState::Running, DownloadState::Paused, DownloadState::Failed};
  for (std::uint8_t i = 0; i < 3; ++i) {
    auto [at, partial] = written("f" + std::to_string(i) + ".iso", static_cast<std::uint8_t>(i + 1));
    Download record = failed_record(i + 1u, at);
    record.state = states[i];
    if (states[i] != DownloadState::Failed) record.failure.reset();
    planted.push_back({record, entry_of(i + 1u, partial)});
    folders.push_back(partial);
  }
  plant(dir.path(), planted);
  auto store = load();
  // {id, removed}
  const std::pair<std::uint64_t, bool> removals[] = {{1, false}, {2, false}, {3, true}};
  for (const auto& [id, removed] : removals) {
    EXPECT_EQ(store_command::remove_download(*store, events, id), removed) << id;
    const auto list = store_downloads_snapshot(*store);
    EXPECT_EQ(std::ranges::find(list, id, &Download::id) != list.end(), !removed) << id;
    EXPECT_EQ(sfs::exists(folders[id - 1].path), !removed) << id;
  }
  EXPECT_EQ(parse_downloads_file(read(path("downloads.json"))).value().items.size(), 2u);
  ASSERT_TRUE(cancel_download_record(*store, 1, 9));
  EXPECT_EQ(store_command::remove_download(*store, events, 1), true);
  EXPECT_FALSE(sfs::exists(folders[0].path));
}

// The process killed at each step of finishing a download (SIGKILL from the
// step itself, in a child process): at the next start the record and the
// file agree. Killed before the record said done, the download failed and
// its folder holds the file; from then on it is done, its whole file at its
// name (the next free one when the user had taken the name). Never a
// failed record beside a whole file, and the user's file is never touched.
TEST_F(PartialFoldersTest, AKillAtEachStepOfFinishingLeavesTheRecordAndTheFileAgreeing) {
  const std::string whole(100000, 'w');
  const std::vector<std::optional<FinishStep>> kills{std::nullopt, FinishStep::Recorded, FinishStep::Moved,
                                                     FinishStep::FolderRemoved};
  for (const bool name_taken : {false, true}) {
    for (const bool killed_before : {true, false}) {
      for (const auto& kill : kills) {
        if (killed_before && kill) continue;
        SCOPED_TRACE(std::string(name_taken ? "the name taken; " : "") +
                     (killed_before ? "killed before finishing"
                      : !kill       ? "not killed"
                                    : "killed after step " + std::to_string(static_cast<int>(*kill))));
        sfs::remove_all(folder());
        sfs::remove(path("downloads.json"));
        sfs::create_directories(folder());
        const auto destination = folder() / "b.iso";
        auto partial = make_partial_folder(destination, tag(1));
        ASSERT_TRUE(partial);
        const auto written = partial->path / "b.iso";
        testing::put(written, whole);
        Download record = failed_record(1, destination);
        record.state = DownloadState::Running;
        record.finished_at.reset();
        record.failure.reset();
        record.total = whole.size();
        plant(dir.path(), {{record, entry_of(1, *partial)}});
        if (name_taken) testing::put(destination, "the user's");

        if (!killed_before) {
          const pid_t child = ::fork();
          ASSERT_NE(child, -1);
          if (child == 0) {
            auto store = load_store(dir.path());
            (void)finish_download(*store, {1, *partial, written, destination}, 50, [&](FinishStep step) {
              if (kill && step == *kill) ::raise(SIGKILL);
            });
            ::_exit(0);
          }
          int status = 0;
          ASSERT_EQ(::waitpid(child, &status, 0), child);
          if (kill) {
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
          } else {
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
          }
        }

        auto store = load();
        settle_downloads_at_start(*store, 60);
        const auto after = store->read_downloads([](const DownloadsFile& file) { return file; });
        ASSERT_EQ(after.items.size(), 1u);
        const Download& d = after.items[0];
        const auto taken_name = name_taken ? folder() / "b (1).iso" : destination;
        if (killed_before) {
          EXPECT_EQ(d.state, DownloadState::Failed);
          EXPECT_EQ(d.failure, "the transfer was interrupted");
          EXPECT_EQ(testing::read(written), whole);
          EXPECT_EQ(after.partials, std::vector<PartialDownloadFolder>{entry_of(1, *partial)});
          EXPECT_FALSE(sfs::exists(folder() / "b (1).iso"));
        } else {
          EXPECT_EQ(d.state, DownloadState::Done);
          EXPECT_EQ(d.failure, std::nullopt);
          EXPECT_EQ(d.finished_at, 50u);
          EXPECT_EQ(d.received, whole.size());
          EXPECT_EQ(d.path, taken_name.string());
          EXPECT_EQ(d.file_name, taken_name.filename().string());
          EXPECT_EQ(testing::read(taken_name), whole);
          EXPECT_FALSE(sfs::exists(partial->path));
          EXPECT_TRUE(after.partials.empty());
        }
        if (name_taken) {
          EXPECT_EQ(testing::read(destination), "the user's");
        }
        // Nothing moves at a later start.
        const auto saved = testing::read(path("downloads.json"));
        auto later = load();
        settle_downloads_at_start(*later, 70);
        EXPECT_EQ(testing::read(path("downloads.json")), saved);
      }
    }
  }
}

// Killed once the record said done, and the user saved a file under the
// name before the next start: the finished file takes the next free name.
TEST_F(PartialFoldersTest, AFinishedFileLeftInItsFolderTakesTheNextFreeNameAtStart) {
  sfs::create_directories(folder());
  const auto destination = folder() / "b.iso";
  auto partial = make_partial_folder(destination, tag(1));
  ASSERT_TRUE(partial);
  testing::put(partial->path / "b.iso", "whole");
  Download record = failed_record(1, destination);
  record.state = DownloadState::Done;
  record.failure.reset();
  PartialDownloadFolder entry = entry_of(1, *partial);
  entry.file = "b.iso";
  plant(dir.path(), {{record, entry}});
  testing::put(destination, "the user's");
  auto store = load();
  settle_downloads_at_start(*store, 60);
  const auto list = store_downloads_snapshot(*store);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].path, (folder() / "b (1).iso").string());
  EXPECT_EQ(testing::read(folder() / "b (1).iso"), "whole");
  EXPECT_EQ(testing::read(destination), "the user's");
  EXPECT_FALSE(sfs::exists(partial->path));
  // Remove then takes the record only: the file is the user's.
  EXPECT_EQ(store_command::remove_download(*store, events, 1), true);
  EXPECT_EQ(testing::read(folder() / "b (1).iso"), "whole");
}

// Cancel ends a download that did not finish cancelled and takes the
// folder it was written into; a failed download's folder goes too and the
// record stays failed; a finished download keeps its file. Nothing at a
// download's own name is touched, and the saved list names no folder left.
TEST_F(PartialFoldersTest, CancelTakesTheFolderOfADownloadThatDidNotFinish) {
  sfs::create_directories(folder());
  auto [running_at, running] = written("running.iso", 1);
  auto [failed_at, failed] = written("failed.iso", 2);
  Download running_record = failed_record(1, running_at);
  running_record.state = DownloadState::Paused;
  running_record.finished_at.reset();
  running_record.failure.reset();
  Download done_record = failed_record(3, folder() / "done.iso");
  done_record.state = DownloadState::Done;
  done_record.failure.reset();
  testing::put(folder() / "done.iso", "finished");
  testing::put(running_at, "the user's");
  plant(dir.path(), {{running_record, entry_of(1, running)},
                     {failed_record(2, failed_at), entry_of(2, failed)},
                     {done_record, std::nullopt}});
  auto store = load();
  for (const std::uint64_t id : {1, 2, 3}) EXPECT_TRUE(cancel_download_record(*store, id, 40)) << id;
  EXPECT_FALSE(cancel_download_record(*store, 9, 40));
  EXPECT_FALSE(sfs::exists(running.path)) << "Cancel left the part folder of a paused download";
  EXPECT_FALSE(sfs::exists(failed.path)) << "Cancel left the part folder of a failed download";
  EXPECT_EQ(testing::read(running_at), "the user's");
  EXPECT_EQ(testing::read(folder() / "done.iso"), "finished");
  const auto list = store_downloads_snapshot(*store);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].state, DownloadState::Cancelled);
  EXPECT_EQ(list[0].finished_at, 40u);
  EXPECT_EQ(list[1].state, DownloadState::Failed);
  EXPECT_EQ(list[1].finished_at, 2u);
  EXPECT_EQ(list[2].state, DownloadState::Done);
  auto saved = parse_downloads_file(testing::read(path("downloads.json")));
  ASSERT_TRUE(saved);
  EXPECT_TRUE(saved->partials.empty());
  EXPECT_EQ(saved->items, list);
}

// An entry names its folder by device, inode and birth time, as the file
// system tells them, and keeps all three across a save: a folder under the
// same inode number born at another time (the number reused) is not the
// download's, and Remove leaves it; the download's own folder goes.
TEST_F(PartialFoldersTest, AnEntryNamesItsFolderByDeviceInodeAndBirthTime) {
  sfs::create_directories(folder());
  auto [kept_at, kept] = written("kept.iso", 1);
  auto [gone_at, gone] = written("gone.iso", 2);
  struct statx stx {};
  ASSERT_EQ(::statx(AT_FDCWD, kept.path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &stx), 0);
  ASSERT_TRUE(stx.stx_mask & STATX_BTIME) << "the test folder's file system keeps birth times";
  const auto identity = fs::folder_identity(kept.path);
  ASSERT_TRUE(identity);
  ASSERT_NE(identity->born_ns, 0u) << "the folder's identity holds no birth time";
  const PartialDownloadFolder entry = entry_of(1, kept);
  EXPECT_EQ(entry.device, identity->device);
  EXPECT_EQ(entry.inode, identity->inode);
  EXPECT_EQ(entry.born, identity->born_ns);
  // The same device and inode, another birth: another folder.
  PartialDownloadFolder reused = entry;
  reused.born += 1;
  plant(dir.path(), {{failed_record(1, kept_at), reused}, {failed_record(2, gone_at), entry_of(2, gone)}});
  auto parsed = parse_downloads_file(testing::read(path("downloads.json")));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->partials, (std::vector<PartialDownloadFolder>{reused, entry_of(2, gone)}));
  auto store = load();
  EXPECT_EQ(store_command::remove_download(*store, events, 1), true);
  EXPECT_EQ(store_command::remove_download(*store, events, 2), true);
  EXPECT_EQ(testing::read(kept.path / "kept.iso.download"), "partial data");
  EXPECT_FALSE(sfs::exists(gone.path));
}

// At start, downloads an earlier run left under way are failed for good,
// keeping their folders for Cancel, Remove and Clear list; entries of
// records gone, and entries that name no folder, go.
TEST_F(PartialFoldersTest, DownloadsLeftUnderWayAreMarkedInterruptedAtStart) {
  sfs::create_directories(folder());
  auto [running_at, running] = written("running.iso", 1);
  auto [paused_at, paused] = written("paused.iso", 2);
  Download running_record = failed_record(1, running_at);
  running_record.state = DownloadState::Running;
  running_record.finished_at.reset();
  running_record.failure.reset();
  running_record.received = 40;
  Download paused_record = failed_record(2, paused_at);
  paused_record.state = DownloadState::Paused;
  paused_record.finished_at.reset();
  paused_record.failure.reset();
  Download done_record = failed_record(3, folder() / "done.iso");
  done_record.state = DownloadState::Done;
  done_record.failure.reset();
  Download failed = failed_record(4, folder() / "lost.iso");
  failed.failure = "the connection was lost";
  plant(dir.path(), {{running_record, entry_of(1, running)},
                     {paused_record, entry_of(2, paused)},
                     {done_record, std::nullopt},
                     {failed, PartialDownloadFolder{4, 1, 2, 0, "", "", "", std::nullopt}},
                     {failed_record(9, folder() / "gone.iso"), earlier_entry_of(9, running)}});
  // The record of the last entry is gone from the list.
  {
    auto text = testing::read(path("downloads.json"));
    DownloadsFile file = parse_downloads_file(text).value();
    file.items.pop_back();
    testing::put(path("downloads.json"), serialize_downloads_file(file));
  }
  auto store = load();
  settle_downloads_at_start(*store, 77);
  const auto after = store->read_downloads([](const DownloadsFile& file) { return file; });
  ASSERT_EQ(after.items.size(), 4u);
  for (const std::size_t i : {0u, 1u}) {
    EXPECT_EQ(after.items[i].state, DownloadState::Failed) << i;
    EXPECT_EQ(after.items[i].failure, "the transfer was interrupted") << i;
    EXPECT_EQ(after.items[i].finished_at, 77u) << i;
  }
  EXPECT_EQ(after.items[0].received, 40u);
  EXPECT_EQ(after.items[2], done_record);
  EXPECT_EQ(after.items[3], failed);
  EXPECT_EQ(after.partials, (std::vector<PartialDownloadFolder>{entry_of(1, running), entry_of(2, paused)}));
  EXPECT_EQ(parse_downloads_file(testing::read(path("downloads.json"))).value(), after);
  // Nothing moves at the next start; the folders are still there to go.
  const auto saved = testing::read(path("downloads.json"));
  auto next = load();
  settle_downloads_at_start(*next, 99);
  EXPECT_EQ(testing::read(path("downloads.json")), saved);
  EXPECT_TRUE(sfs::exists(running.path / "running.iso.download"));
  EXPECT_EQ(store_command::remove_download(*next, events, 1), true);
  EXPECT_FALSE(sfs::exists(running.path));
}

}  // namespace
}  // namespace parvello
