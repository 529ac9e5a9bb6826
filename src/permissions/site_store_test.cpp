/*
 * Runs the site store against real temporary folders and compares the exact file text, the map and
 * the reports to the save watch. The cases go from single changes, through a damaged file and a
 * blocked save path, to many threads writing at once. Most stores are built on an empty folder, so
 * a missing permissions.json proves that nothing was saved. A folder put in the place of the
 * temporary file makes saves fail on demand, and removing it lets them succeed again.
 */
#include "src/permissions/site_store.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

#include "platform/clock/clock.h"
#include "platform/fs/fs.h"
#include "platform/fs/test_dir.h"
#include "platform/log/log.h"
#include "src/permissions/permission_entries.h"
#include "src/permissions/permission_file.h"

namespace parvello {
namespace {

// For addresses known to have an origin; any other text would dereference an empty optional.
SiteOrigin origin(std::string_view url) { return *origin_of_url(url); }

// None stands for a file that cannot be read, which the tests take as not written yet.
std::optional<std::string> file_of(const fs::testing::TestDir& dir) {
  auto bytes = fs::read_file(dir / "permissions.json");
  return bytes ? std::optional(*bytes) : std::nullopt;
}

TEST(SiteStore, SavesOnlyWhenTheEffectiveStateChanges) {
  fs::testing::TestDir dir;
  SiteStore store(dir.path());
  // Autoplay's default is allow: storing allow changes nothing on disk.
  EXPECT_FALSE(set_site_permission_state(store, origin("https://a.test/"), PermissionKind::Autoplay,
                                         PermissionState::Allow).value());
  EXPECT_EQ(file_of(dir), std::nullopt);
  // The entry lives in memory although no file exists: a stored decision equal to the default
  // still lists its origin.
  EXPECT_EQ(site_origins(store), std::vector<std::string>{"https://a.test"});
  // Removing it is no change either; the origin goes.
  EXPECT_FALSE(set_site_permission_state(store, origin("https://a.test/"), PermissionKind::Autoplay,
                                         PermissionState::Ask).value());
  EXPECT_TRUE(site_origins(store).empty());
  EXPECT_EQ(file_of(dir), std::nullopt);

  EXPECT_TRUE(set_site_permission_state(store, origin("https://a.test/"), PermissionKind::Autoplay,
                                        PermissionState::Block).value());
  // The text is compared to the byte, so a change of indent or a final newline in the serializer
  // fails here.
  EXPECT_EQ(file_of(dir), "{\n  \"sites\": {\n    \"https://a.test\": {\n      \"autoplay\": \"block\"\n    }\n  }\n}");
  EXPECT_TRUE(set_site_permission_state(store, origin("https://a.test/"), PermissionKind::Autoplay,
                                        PermissionState::Ask).value());
  // Removing the last decision rewrites the file with no sites; it does not delete it.
  EXPECT_EQ(file_of(dir), "{\n  \"sites\": {}\n}");

  // Unknown is never stored.
  EXPECT_FALSE(set_site_permission_state(store, origin("https://a.test/"), PermissionKind::Unknown,
                                         PermissionState::Block).value());
  EXPECT_TRUE(site_origins(store).empty());
}

TEST(SiteStore, ForgetClearAndOrder) {
  fs::testing::TestDir dir;
  SiteStore store(dir.path());
  forget_site(store, origin("https://a.test/"));
  EXPECT_EQ(file_of(dir), std::nullopt);  // nothing was there: nothing written
  EXPECT_TRUE(clear_site_permissions(store).value().empty());
  EXPECT_EQ(file_of(dir), std::nullopt);

  // Added out of order on purpose, so the sorted list below cannot come from the order of
  // insertion. The colon sorts before the letter s, which puts http before https, and a key sorts
  // before the same key with a port.
  for (const char* url : {"https://b.test/", "http://b.test/", "https://a.test:8443/", "https://a.test/"}) {
    set_site_permission_state(store, origin(url), PermissionKind::Camera, PermissionState::Block);
  }
  EXPECT_EQ(site_origins(store),
            (std::vector<std::string>{"http://b.test", "https://a.test", "https://a.test:8443", "https://b.test"}));
  forget_site(store, origin("https://A.test/x"));
  EXPECT_EQ(site_origins(store).size(), 3u);
  EXPECT_EQ(clear_site_permissions(store).value().size(), 3u);
  EXPECT_EQ(file_of(dir), "{\n  \"sites\": {}\n}");
}

TEST(SiteStore, PrivateStoreNeverWrites) {
  // Without a directory there is no file to write, so a changed state succeeds from memory alone.
  SiteStore store(std::nullopt);
  EXPECT_TRUE(set_site_permission_state(store, origin("https://a.test/"), PermissionKind::Camera,
                                        PermissionState::Allow).value());
  EXPECT_EQ(stored_effective_state(store, "https://a.test", PermissionKind::Camera), PermissionState::Allow);
}

TEST(SiteStore, EntriesListEightKindsThenStoredExtras) {
  SiteStore store(std::nullopt);
  const SiteOrigin a = origin("https://A.test/x");
  // Reads the store anew on each call, so the same helper shows the list before and after the
  // changes below.
  const auto names = [&] {
    std::vector<std::string> out;
    for (const auto& e : site_permission_entries(store, a)) {
      out.push_back(std::string(json::enum_text(e.kind)) + "=" + std::string(json::enum_text(e.state)));
    }
    return out;
  };
  EXPECT_EQ(names(), (std::vector<std::string>{"camera=ask", "microphone=ask", "geolocation=ask",
                                               "notifications=ask", "clipboard_read=ask", "midi=ask",
                                               "autoplay=allow", "durable_storage=ask"}));
  // Local fonts is not among the eight kinds listed for each site, so it appears only once stored,
  // after them. Camera is one of the eight and just changes its state in place.
  set_site_permission_state(store, a, PermissionKind::LocalFonts, PermissionState::Block);
  set_site_permission_state(store, a, PermissionKind::Camera, PermissionState::Allow);
  // A stored Unknown (only a file can hold one) is never listed.
  ASSERT_TRUE(store.change([](SiteMap& s, bool&) {
    // Goes through change directly because set_site_permission_state refuses Unknown. The save
    // flag stays unset, and the lambda's true only satisfies the assertion.
    s["https://a.test"][PermissionKind::Unknown] = PermissionState::Block;
    return true;
  }));
  EXPECT_EQ(names(), (std::vector<std::string>{"camera=allow", "microphone=ask", "geolocation=ask",
                                               "notifications=ask", "clipboard_read=ask", "midi=ask",
                                               "autoplay=allow", "durable_storage=ask", "local_fonts=block"}));
  EXPECT_EQ(json::write(std::vector<PermissionEntry>{site_permission_entries(store, a).front()}),
            R"([{"kind":"camera","label":"Camera","state":"allow","defaultState":"ask"}])");
}

TEST(SiteStore, ADamagedFileIsKeptBeforeTheFirstSave) {
  fs::testing::TestDir dir;
  // The capital in "Camera" is not a JSON name, so the loader reports the file as damaged although
  // it is well-formed JSON.
  ASSERT_TRUE(fs::write_file_bytes(dir / "permissions.json", "{\"sites\":{\"x\":{\"Camera\":\"allow\"}}}"));
  // A fixed clock makes the name of the kept copy predictable: it ends in this number.
  auto clock = std::make_shared<clock::ManualClock>(1'767'225'600'123);
  clock::ScopedClock scope(clock);
  LoadedSitePermissions loaded = load_site_permissions(dir.path());
  ASSERT_TRUE(loaded.damaged);
  SiteStore store(dir.path(), loaded.sites, loaded.damaged);
  // Two saves in a row: the first has to set the damaged file aside, the second must not make
  // another copy.
  set_site_permission_state(store, origin("https://a.test/"), PermissionKind::Camera, PermissionState::Block);
  set_site_permission_state(store, origin("https://a.test/"), PermissionKind::Midi, PermissionState::Block);
  // The copy holds the old bytes unchanged, including the name the loader could not read.
  EXPECT_EQ(fs::read_file(dir / "permissions.json.corrupt-1767225600123"),
            "{\"sites\":{\"x\":{\"Camera\":\"allow\"}}}");
  auto now = deserialize_permission_file(*file_of(dir));
  ASSERT_TRUE(now);
  EXPECT_EQ(now->size(), 1u);
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 2u);  // the new file and the one kept copy
}

// A save that fails answers its text and undoes the change, so the map, the
// next answer and the file agree; once the way is clear the change goes through.
TEST(SiteStore, AFailedSaveAnswersTheFailureAndTheMapFollowsTheFile) {
  fs::testing::TestDir dir;
  SiteStore store(dir.path());
  const SiteOrigin a = origin("https://a.test/");
  ASSERT_TRUE(set_site_permission_state(store, a, PermissionKind::Camera, PermissionState::Allow).value());
  // The allow saved just above is the state that each failed change below has to fall back to.
  const auto before = file_of(dir);
  // A folder where the temporary file goes: every save fails.
  std::filesystem::create_directories(dir / "permissions.json.tmp" / "x");
  const std::string failure = "could not save " + (dir / "permissions.json").string() +
                              ": could not write the temporary file: Is a directory";
  // Captures from here on, so the list holds just the lines of the five failing changes.
  log::LogCapture log;
  EXPECT_EQ(set_site_permission_state(store, a, PermissionKind::Camera, PermissionState::Block).error(), failure);
  // Ask would remove the decision and with it the origin, so this covers undoing a removal, where
  // the line above covers undoing a replacement.
  EXPECT_EQ(set_site_permission_state(store, a, PermissionKind::Camera, PermissionState::Ask).error(), failure);
  // A new origin: undoing it must take b.test out of the map again, which the list of origins
  // below confirms.
  EXPECT_EQ(set_site_permission_state(store, origin("https://b.test/"), PermissionKind::Midi, PermissionState::Block)
                .error(),
            failure);
  EXPECT_EQ(forget_site(store, a).error(), failure);
  // Here the whole map was emptied before the write failed, and the caller gets the failure text
  // in place of the cleared keys.
  EXPECT_EQ(clear_site_permissions(store).error(), failure);
  EXPECT_EQ(stored_effective_state(store, "https://a.test", PermissionKind::Camera), PermissionState::Allow);
  EXPECT_EQ(site_origins(store), std::vector<std::string>{"https://a.test"});
  EXPECT_EQ(file_of(dir), before);
  // Five failed changes give five equal lines: the log does not drop repeats, unlike the save
  // watch.
  EXPECT_EQ(log.lines(), std::vector<std::string>(5, "parvello: " + failure));

  std::filesystem::remove_all(dir / "permissions.json.tmp");
  // The block was refused while the folder was in the way; now it differs from the restored allow,
  // so it is written.
  EXPECT_TRUE(set_site_permission_state(store, a, PermissionKind::Camera, PermissionState::Block).value());
  auto now = deserialize_permission_file(*file_of(dir));
  ASSERT_TRUE(now);
  EXPECT_EQ(now->at("https://a.test").at(PermissionKind::Camera), PermissionState::Block);
}

// The one save watch hears once that the file cannot be saved, and once that
// it is saved again; a private store never writes, so never reports.
TEST(SiteStore, TheSaveWatchIsToldOnceOfAFailureAndOnceOfTheSaveAfterIt) {
  fs::testing::TestDir dir;
  SiteStore store(dir.path());
  std::vector<std::optional<std::string>> reports;
  store.watch_saves([&](const std::optional<std::string>& failure) { reports.push_back(failure); });
  const SiteOrigin a = origin("https://a.test/");
  ASSERT_TRUE(set_site_permission_state(store, a, PermissionKind::Camera, PermissionState::Allow).value());
  // A first save that works is no news: the store starts with no failure recorded, so the outcome
  // has not changed.
  EXPECT_TRUE(reports.empty());
  std::filesystem::create_directories(dir / "permissions.json.tmp" / "x");
  const std::string failure = "could not save " + (dir / "permissions.json").string() +
                              ": could not write the temporary file: Is a directory";
  EXPECT_FALSE(set_site_permission_state(store, a, PermissionKind::Camera, PermissionState::Block));
  // Fails with the same text as the change before it, so the watch must not hear a second report.
  EXPECT_FALSE(forget_site(store, a));
  std::filesystem::remove_all(dir / "permissions.json.tmp");
  // The first save to go through after the failures; it brings the empty report.
  EXPECT_TRUE(set_site_permission_state(store, a, PermissionKind::Camera, PermissionState::Block).value());
  // A second success in a row, which must stay silent.
  EXPECT_TRUE(forget_site(store, a));
  // Four saves after the first one, two failed and two good, leave just these two reports, in the
  // order of the writes.
  EXPECT_EQ(reports, (std::vector<std::optional<std::string>>{failure, std::nullopt}));
}

// Many writers on one store: the file on disk ends equal to the map, never
// an older copy that finished last.
TEST(SiteStore, ConcurrentChangesLeaveTheFileEqualToTheMap) {
  fs::testing::TestDir dir;
  SiteStore store(dir.path());
  constexpr int kThreads = 8;
  constexpr int kRounds = 200;
  const auto started = std::chrono::steady_clock::now();
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Seeding with the thread's number repeats each thread's choices from run to run; only the
      // way the threads interleave varies.
      std::mt19937 random(static_cast<unsigned>(t));
      for (int i = 0; i < kRounds; ++i) {
        // Four sites, s0 to s3, shared by eight threads, so that the writers keep meeting on the
        // same keys.
        const SiteOrigin o = origin("https://s" + std::to_string(random() % 4) + ".test/");
        // Not autoplay: an allow stored over its default allow is kept in
        // memory without a save, by design.
        auto kind = static_cast<PermissionKind>(random() % 13);
        if (kind == PermissionKind::Autoplay) kind = PermissionKind::Camera;
        // About one change in three removes a decision, so origins disappear and come back while
        // other threads write.
        if (random() % 3 == 0) {
          set_site_permission_state(store, o, kind, PermissionState::Ask);
        } else {
          set_site_permission_state(store, o, kind, random() % 2 ? PermissionState::Allow : PermissionState::Block);
        }
      }
    });
  }
  // All writers must be done before the comparison; until then the file may still lag behind the
  // map.
  for (auto& t : threads) t.join();
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  // Returns the map by value, so the copy is made under the store's mutex and compared after it is
  // released.
  const SiteMap in_memory = store.with_sites([](const SiteMap& s) { return s; });
  auto on_disk = deserialize_permission_file(*file_of(dir));
  ASSERT_TRUE(on_disk) << on_disk.error().to_string();
  // Equality can be exact because, without autoplay, a stored allow or block differs from the
  // default ask, so each change to the map also asks for a save.
  EXPECT_EQ(*on_disk, in_memory);
  std::printf("[ concurrency ] %d threads x %d changes in %lld ms; %zu sites in the final file and map\n", kThreads,
              kRounds, static_cast<long long>(took.count()), in_memory.size());
}

}  // namespace
}  // namespace parvello
