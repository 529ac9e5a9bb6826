// Saves that fail: the command answers the failure, the part goes back to
// what its file holds, nothing is announced and one line is logged.
#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "platform/fs/small_disk.h"
#include "platform/log/log.h"
#include "src/store/bookmark_commands.h"
#include "src/store/closed_tabs.h"
#include "src/store/history.h"
#include "src/store/settings.h"
#include "src/store/settings_commands.h"
#include "src/store/store_commands.h"
#include "src/store/store_test_support.h"

namespace parvello {
namespace {

using testing::read;

class SaveFailure : public ::testing::Test, public testing::StoreFixture {
 protected:
  // Every save of `name` fails: a folder stands where its temporary file goes.
  void block(std::string_view name) {
    std::filesystem::create_directories(path(std::string(name) + ".tmp") / "x");
  }
  void unblock(std::string_view name) { std::filesystem::remove_all(path(std::string(name) + ".tmp")); }
  static std::string failure(const std::filesystem::path& file) {
    return "could not save " + file.string() + ": could not write the temporary file: Is a directory";
  }
};

TEST_F(SaveFailure, EveryPartAnswersTheFailureAndGoesBackToItsFile) {
  auto store = load();
  testing::RecordingEvents events;
  ASSERT_TRUE(add_bookmark(*store, events, StoredAddress::kept("https://kept/"), "kept", std::nullopt));
  record_page_visit(*store, {"https://seen/", "main", "tab-1", std::nullopt});
  events.take();
  for (auto name : {"settings.json", "history.json", "bookmarks.json"}) block(name);

  log::LogCapture log;
  const auto files_before = testing::names_in(dir.path());
  const std::string bookmarks_file = read(path("bookmarks.json"));
  EXPECT_EQ(add_bookmark(*store, events, StoredAddress::kept("https://lost/"), "lost", std::nullopt).error(),
            failure(path("bookmarks.json")));
  EXPECT_EQ(create_bookmark_folder(*store, events, "F", std::nullopt).error(), failure(path("bookmarks.json")));
  EXPECT_EQ(remove_bookmark(*store, events, 1).error(), failure(path("bookmarks.json")));
  EXPECT_EQ(set_setting<"booster">(*store, events, true).error(), failure(path("settings.json")));
  EXPECT_EQ(set_setting<"autofill">(*store, events, false).error(), failure(path("settings.json")));
  EXPECT_EQ(clear_history(*store).error(), failure(path("history.json")));
  EXPECT_FALSE(record_page_visit(*store, {"https://unsaved/", "main", "tab-1", std::nullopt}));
  EXPECT_FALSE(store_bui_complete(*store));
  EXPECT_EQ(mark_bui_complete(*store).error(), failure(path("settings.json")));
  // Finished for this process only; the file (and so the next start) says not.
  EXPECT_TRUE(store_bui_complete(*store));
  EXPECT_FALSE(store->read_settings([](const SettingsFile& s) { return s.bui_complete; }));

  // Memory equals the files: what the next answer and the interface see.
  EXPECT_EQ(read(path("bookmarks.json")), bookmarks_file);
  EXPECT_EQ(json::to_value(get_bookmarks(*store)), json::to_value(parse_bookmarks_file(bookmarks_file)->items));
  EXPECT_TRUE(get_bookmark_folders(*store).empty());
  EXPECT_EQ(get_history(*store), parse_history_file(read(path("history.json"))).value());
  EXPECT_EQ(store->read_settings([](const SettingsFile& s) { return s; }),
            parse_settings_file(read(path("settings.json"))).value());
  EXPECT_FALSE(read_setting(*store, &SettingsFile::booster));
  EXPECT_TRUE(read_setting(*store, &SettingsFile::autofill));
  // Nothing announced, no effect run, one line per failed save, no files added.
  EXPECT_TRUE(events.take().empty());
  EXPECT_EQ(log.lines().size(), 8u);
  EXPECT_EQ(log.lines()[0], "parvello: " + failure(path("bookmarks.json")));
  EXPECT_EQ(testing::names_in(dir.path()), files_before);

  // Once the way is clear the same changes go through.
  for (auto name : {"settings.json", "history.json", "bookmarks.json"}) unblock(name);
  EXPECT_EQ(add_bookmark(*store, events, StoredAddress::kept("https://later/"), "later", std::nullopt).value().id, 2u);
  EXPECT_TRUE(set_setting<"booster">(*store, events, true).value().booster);
  EXPECT_EQ(get_bookmarks(*load()).size(), 2u);
  EXPECT_TRUE(read_setting(*load(), &SettingsFile::booster));
}

// A closed tab lives in closed.json or in session.json: a record that cannot
// be written stays on the list (it can still be reopened), says so, and goes
// to the file with the next save of the list.
TEST_F(SaveFailure, AClosedTabWhoseSaveFailsStaysOnTheListUntilTheNextSaveWritesIt) {
  auto store = load();
  ASSERT_TRUE(record_closed_tab(*store, ClosedTab{StoredAddress::kept("https://saved/"), "s", 0, 0, std::nullopt, false, std::nullopt}));
  EXPECT_FALSE(store->closed_tabs_unsaved());
  const std::string file = read(path("closed.json"));
  block("closed.json");
  log::LogCapture log;
  EXPECT_FALSE(record_closed_tab(*store, ClosedTab{StoredAddress::kept("https://unsaved/"), "u", 1, 0, std::nullopt, false, std::nullopt}));
  EXPECT_EQ(read(path("closed.json")), file);
  ASSERT_EQ(closed_tabs_snapshot(*store).size(), 2u);
  EXPECT_EQ(closed_tabs_snapshot(*store).back().url, "https://unsaved/");
  EXPECT_TRUE(store->closed_tabs_unsaved());
  EXPECT_FALSE(save_closed_tabs(*store));
  EXPECT_FALSE(record_closed_tab(*store, ClosedTab{StoredAddress::kept("https://more/"), "m", 2, 0, std::nullopt, false, std::nullopt}));
  EXPECT_TRUE(store->closed_tabs_unsaved());
  // One line for the whole run of failures.
  EXPECT_EQ(log.lines(), std::vector<std::string>{"parvello: " + failure(path("closed.json"))});

  unblock("closed.json");
  EXPECT_TRUE(save_closed_tabs(*store));
  EXPECT_FALSE(store->closed_tabs_unsaved());
  EXPECT_EQ(closed_tabs_snapshot(*load()), closed_tabs_snapshot(*store));
  // Taking a tab to reopen writes nothing, failing or not, and leaves nothing unsaved.
  block("closed.json");
  const auto taken = take_closed_tab_to_reopen(*store);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->record.url, "https://more/");
  EXPECT_EQ(closed_tabs_snapshot(*store).size(), 2u);
  EXPECT_FALSE(store->closed_tabs_unsaved());
  EXPECT_EQ(closed_tabs_snapshot(*load()).size(), 3u);
  EXPECT_EQ(log.lines().size(), 1u);
  // Letting it go cannot be written: the file keeps it; a new run of
  // failures says so once.
  mark_reopened_tab_placed(*store, taken->ticket);
  EXPECT_FALSE(let_go_reopened_tabs(*store, reopened_tabs_placed(*store)));
  EXPECT_FALSE(save_closed_tabs(*store));
  EXPECT_EQ(closed_tabs_snapshot(*load()).size(), 3u);
  EXPECT_EQ(log.lines().size(), 2u);
  unblock("closed.json");
  EXPECT_TRUE(save_closed_tabs(*store));
  EXPECT_EQ(closed_tabs_snapshot(*load()).size(), 2u);
}

TEST_F(SaveFailure, TheCommandsAnswerTheFailureText) {
  auto store = load();
  testing::RecordingEvents events;
  block("bookmarks.json");
  block("settings.json");
  block("history.json");
  // Each answer's failure text; none for an answer that succeeded.
  const auto failure_of = [](const auto& answer) -> std::optional<std::string> {
    if (answer) return std::nullopt;
    return answer.error();
  };
  const std::optional<std::string> failures[] = {
      failure_of(store_command::add_bookmark(*store, events, StoredAddress::kept("https://a/"), "A", std::nullopt)),
      failure_of(store_command::create_bookmark_folder(*store, events, "F", std::nullopt)),
      failure_of(set_setting<"booster">(*store, events, true)),
      failure_of(set_setting<"default_zoom">(*store, events, 2.0)),
      failure_of(set_setting<"homepage">(*store, events, "https://home/")),
      failure_of(store_command::clear_history(*store, events)),
      failure_of(store_command::clear_download_dir(*store, events)),
  };
  for (const auto& failure : failures) {
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->starts_with("could not save " + dir.path().string() + "/")) << *failure;
  }
  EXPECT_TRUE(events.take().empty());
  EXPECT_EQ(read_setting(*store, &SettingsFile::default_zoom), 1.0);
  EXPECT_EQ(read_setting(*store, &SettingsFile::homepage), std::nullopt);
}

// Every file of the Store reports to the one save watch: once when it stops
// being saved, and once when a save goes through again.
TEST_F(SaveFailure, EveryFileThatCannotBeSavedIsReportedOnceAndAgainWhenSaved) {
  auto store = load();
  testing::RecordingEvents events;
  std::vector<std::pair<StoreFile, std::optional<std::string>>> reports;
  store->watch_saves([&](StoreFile file, const std::optional<std::string>& failure) { reports.emplace_back(file, failure); });
  int n = 0;
  const auto closed = [&] {
    return ClosedTab{StoredAddress::kept("https://c" + std::to_string(++n) + "/"), "c", 0, 0, std::nullopt, false, std::nullopt};
  };
  struct Case {
    StoreFile file;
    std::function<void()> save;
  };
  const Case cases[] = {
      {StoreFile::Settings, [&] { (void)set_setting<"booster">(*store, events, ++n % 2 == 0); }},
      {StoreFile::History,
       [&] { (void)record_page_visit(*store, {"https://v" + std::to_string(++n) + "/", "main", "tab-1", std::nullopt}); }},
      {StoreFile::Bookmarks,
       [&] { (void)add_bookmark(*store, events, StoredAddress::kept("https://b" + std::to_string(++n) + "/"), "b", std::nullopt); }},
      {StoreFile::ClosedTabs, [&] { (void)record_closed_tab(*store, closed()); }},
      {StoreFile::Downloads,
       [&] { (void)store->change_downloads([](DownloadsFile&, StoreEdit& edit) { edit.save = true; }); }},
  };
  for (const auto& c : cases) {
    const std::string name(store_file_name(c.file));
    SCOPED_TRACE(name);
    reports.clear();
    c.save();
    EXPECT_TRUE(reports.empty());
    block(name);
    c.save();
    c.save();
    unblock(name);
    c.save();
    c.save();
    using Report = std::pair<StoreFile, std::optional<std::string>>;
    EXPECT_EQ(reports, (std::vector<Report>{{c.file, failure(path(name))}, {c.file, std::nullopt}}));
  }

  // A file that could not be saved before the watch was set (the settings
  // saved at load) is reported to it at once.
  unblock("settings.json");
  std::filesystem::remove(path("settings.json"));
  block("settings.json");
  auto loaded = load();
  reports.clear();
  loaded->watch_saves([&](StoreFile file, const std::optional<std::string>& failure) { reports.emplace_back(file, failure); });
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].first, StoreFile::Settings);
  EXPECT_EQ(reports[0].second, failure(path("settings.json")));
}

TEST(SaveFailureOnDisk, AFullDiskAndAReadOnlyDiskAnswerTheSystemsReason) {
  fs::testing::SmallDisk disk(64 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
  auto store = load_store(disk.path());
  testing::RecordingEvents events;
  fs::testing::fill_disk(disk);
  std::size_t failed = 0;
  for (int i = 0; i < 120; ++i) {
    auto added = add_bookmark(*store, events, StoredAddress::kept("https://b" + std::to_string(i) + "/"), "b", std::nullopt);
    if (!added) {
      ++failed;
      EXPECT_TRUE(added.error().ends_with("No space left on device")) << added.error();
    }
  }
  EXPECT_EQ(failed, 120u);
  const auto on_disk = parse_bookmarks_file(read(disk / "bookmarks.json"));
  EXPECT_EQ(get_bookmarks(*store).size(), on_disk ? on_disk->items.size() : 0u);
  fs::testing::free_disk(disk);
  ASSERT_TRUE(disk.set_read_only(true));
  const auto ro = set_setting<"booster">(*store, events, true);
  ASSERT_FALSE(ro);
  EXPECT_TRUE(ro.error().ends_with("Read-only file system")) << ro.error();
  EXPECT_FALSE(read_setting(*store, &SettingsFile::booster));
  ASSERT_TRUE(disk.set_read_only(false));
  ASSERT_TRUE(add_bookmark(*store, events, StoredAddress::kept("https://after/"), "after", std::nullopt));
  ASSERT_TRUE(set_setting<"booster">(*store, events, true));
  auto again = load_store(disk.path());
  EXPECT_EQ(get_bookmarks(*again), get_bookmarks(*store));
  EXPECT_TRUE(read_setting(*again, &SettingsFile::booster));
  for (const auto& name : testing::names_in(disk.path())) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}

}  // namespace
}  // namespace parvello
