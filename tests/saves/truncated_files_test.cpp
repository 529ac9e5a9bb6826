// Every data file the program keeps, cut short at every byte as a crash
// leaves it: the start loads the part's default (or, when only trailing
// blanks were cut, the whole content), nothing crashes, and the first save
// that replaces an unusable file first keeps its bytes, unchanged, as
// "<name>.corrupt-<unix ms>". The cut files stay valid UTF-8, so only the
// reading of the document can tell them apart.
//
// The files are a few hundred bytes, so every cut point is tried.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/credstore/memory_store.h"
#include "platform/fs/fs.h"
#include "platform/fs/test_dir.h"
#include "platform/host/headless/headless_session.h"
#include "platform/json/json.h"
#include "platform/log/log.h"
#include "src/lib/run.h"
#include "src/permissions/permission_file.h"
#include "src/permissions/site_store.h"
#include "src/store/bookmark_commands.h"
#include "src/store/bookmarks.h"
#include "src/store/closed_tabs.h"
#include "src/store/downloads.h"
#include "src/store/history.h"
#include "src/store/settings.h"
#include "src/store/settings_commands.h"
#include "src/store/store.h"
#include "src/store/store_events.h"
#include "src/windows/session.h"
#include "tests/support/desktop_environment.h"

namespace parvello {
namespace {

namespace sfs = std::filesystem;

// Each save syncs its file; in memory that costs nothing, so every cut point
// can be tried. Elsewhere the test is only slower.
class MemoryFolders : public testing::DesktopEnvironment {
 public:
  void SetUp() override {
    testing::DesktopEnvironment::SetUp();
    if (::access("/dev/shm", W_OK | X_OK) == 0) ::setenv("TMPDIR", "/dev/shm", 1);
  }
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new MemoryFolders);

class NoEvents final : public StoreEvents {
 public:
  void emit(std::string_view) override {}
  void autofill_changed(bool) override {}
  void velmoray_changed() override {}
  void settings_changed(const SettingsView&) override {}
};

std::vector<std::string> copies_of(const sfs::path& dir, const std::string& name) {
  std::vector<std::string> out;
  for (const auto& e : sfs::directory_iterator(dir)) {
    if (e.path().filename().string().starts_with(name + ".corrupt-")) {
      out.push_back(fs::read_file(e.path()).value_or("<unreadable>"));
    }
  }
  return out;
}

// A cut that removes only blanks leaves the whole document.
bool only_blanks_cut(std::string_view good, std::size_t cut) {
  return good.substr(cut).find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// One file: the document as the program writes it, what a load of a given
// file shows of its part, what the part's default shows, and a change that
// saves the part.
struct KeptFile {
  std::string name;
  std::string good;
  std::string shown_default;
  // Loads the directory and gives what the part holds, after making a change
  // that saves it (the shown text is taken before the change).
  std::function<std::string(const sfs::path& dir)> load_then_save;
};

// Checks every cut of `file.good`; the full file too, which is never copied.
void check_every_cut(const KeptFile& file) {
  SCOPED_TRACE(file.name);
  ASSERT_FALSE(file.good.empty());
  std::string shown_full;
  {
    fs::testing::TestDir d;
    ASSERT_TRUE(fs::write_file_bytes(d / file.name, file.good));
    shown_full = file.load_then_save(d.path());
    ASSERT_NE(shown_full, file.shown_default) << "the good file must hold something";
    EXPECT_TRUE(copies_of(d.path(), file.name).empty());
  }
  int failures = 0;
  for (std::size_t cut = 0; cut <= file.good.size() && failures < 5; ++cut) {
    SCOPED_TRACE("cut at byte " + std::to_string(cut));
    const std::string bytes = file.good.substr(0, cut);
    fs::testing::TestDir d;
    ASSERT_TRUE(fs::write_file_bytes(d / file.name, bytes));
    const std::string shown = file.load_then_save(d.path());
    const auto copies = copies_of(d.path(), file.name);
    const bool usable = only_blanks_cut(file.good, cut);
    const std::string expected_shown = usable ? shown_full : file.shown_default;
    const std::vector<std::string> expected_copies = usable ? std::vector<std::string>{} : std::vector{bytes};
    EXPECT_EQ(shown, expected_shown);
    EXPECT_EQ(copies, expected_copies);
    // The save that followed left a file the program reads.
    EXPECT_NE(fs::read_file(d / file.name).value_or(bytes), bytes);
    failures += shown != expected_shown || copies != expected_copies;
  }
}

// The Store's five files, as a store with something in each writes them.
class TruncatedStoreFiles : public ::testing::Test {
 protected:
  TruncatedStoreFiles() : scope_(clock_) {}
  void SetUp() override {
    auto store = load_store(source_.path());
    NoEvents events;
    ASSERT_TRUE(set_setting<"search_engine">(*store, events, "bing"));
    ASSERT_TRUE(set_setting<"homepage">(*store, events, std::optional<std::string>("https://home.example/")));
    ASSERT_TRUE(record_page_visit(*store, {"https://a.example/", "main", "tab-1", std::nullopt}, "A page"));
    clock_->advance(std::chrono::seconds(1));
    ASSERT_TRUE(record_page_visit(*store, {"https://b.example/x?y=1", "main", "tab-2", std::nullopt}, "B"));
    auto folder = create_bookmark_folder(*store, events, "Reading", std::nullopt);
    ASSERT_TRUE(folder);
    ASSERT_TRUE(add_bookmark(*store, events, StoredAddress::kept("https://c.example/"), "C \u00e9t\u00e9", folder->id));
    ASSERT_TRUE(add_bookmark(*store, events, StoredAddress::kept("https://d.example/"), "D", std::nullopt));
    record_closed_tab(*store, ClosedTab{StoredAddress::kept("https://e.example/"), "E", 2, 1700000000001, std::nullopt, true, std::nullopt});
    record_closed_tab(*store, ClosedTab{StoredAddress::kept("https://f.example/"), "F", 0, 1700000000002, "https://f.example/i.png", false, std::nullopt});
    ASSERT_TRUE(append_download_record(*store, "https://g.example/g.zip", "/tmp/g.zip", "g.zip", 5));
    ASSERT_TRUE(append_download_record(*store, "https://h.example/h.pdf", "/tmp/h.pdf", "h.pdf", 6));
  }
  std::string good(std::string_view name) { return fs::read_file(source_ / name).value_or(""); }

  std::shared_ptr<clock::ManualClock> clock_ = std::make_shared<clock::ManualClock>(1'700'000'000'000);
  clock::ScopedClock scope_;
  fs::testing::TestDir source_;
};

TEST_F(TruncatedStoreFiles, EachFileCutAtEveryByteLoadsItsDefaultAndIsKeptBeforeItIsReplaced) {
  // Only the file under test is there, so the profile is not fresh and the
  // settings carry the first-run flag as done.
  SettingsFile settings_default;
  settings_default.bui_complete = true;
  const KeptFile files[] = {
      {"settings.json", good("settings.json"), serialize_settings_file(settings_default),
       [](const sfs::path& dir) {
         auto store = load_store(dir);
         std::string shown = store->read_settings([](const SettingsFile& s) { return serialize_settings_file(s); });
         NoEvents events;
         EXPECT_TRUE(set_setting<"booster">(*store, events, true));
         return shown;
       }},
      {"history.json", good("history.json"), serialize_history_file({}),
       [](const sfs::path& dir) {
         auto store = load_store(dir);
         std::string shown = serialize_history_file(get_history(*store));
         EXPECT_TRUE(record_page_visit(*store, {"https://z.example/", "main", "tab-9", std::nullopt}));
         return shown;
       }},
      {"bookmarks.json", good("bookmarks.json"), serialize_bookmarks_file(BookmarksFile{}),
       [](const sfs::path& dir) {
         auto store = load_store(dir);
         std::string shown = store->read_bookmarks([](const BookmarksFile& b) { return serialize_bookmarks_file(b); });
         NoEvents events;
         EXPECT_TRUE(add_bookmark(*store, events, StoredAddress::kept("https://z.example/"), "Z", std::nullopt));
         return shown;
       }},
      {"closed.json", good("closed.json"), serialize_closed_tabs_file({}),
       [](const sfs::path& dir) {
         auto store = load_store(dir);
         std::string shown = serialize_closed_tabs_file(closed_tabs_snapshot(*store));
         record_closed_tab(*store, ClosedTab{StoredAddress::kept("https://z.example/"), "Z", 0, 1, std::nullopt, false, std::nullopt});
         return shown;
       }},
      {"downloads.json", good("downloads.json"), serialize_downloads_file(DownloadsFile{}),
       [](const sfs::path& dir) {
         auto store = load_store(dir);
         std::string shown = store->read_downloads([](const DownloadsFile& d) { return serialize_downloads_file(d); });
         EXPECT_TRUE(append_download_record(*store, "https://z.example/z", "/tmp/z", "z", 9));
         return shown;
       }},
  };
  for (const auto& file : files) check_every_cut(file);
}

TEST(TruncatedFiles, PermissionsFileCutAtEveryByteLoadsNoDecisionAndIsKeptBeforeItIsReplaced) {
  const auto origin = [](std::string_view url) { return *origin_of_url(url); };
  std::string good;
  {
    fs::testing::TestDir source;
    SiteStore store(source.path());
    ASSERT_TRUE(set_site_permission_state(store, origin("https://a.example/"), PermissionKind::Camera,
                                          PermissionState::Allow));
    ASSERT_TRUE(set_site_permission_state(store, origin("https://a.example/"), PermissionKind::Geolocation,
                                          PermissionState::Block));
    ASSERT_TRUE(set_site_permission_state(store, origin("http://b.example:8080/"), PermissionKind::Notifications,
                                          PermissionState::Allow));
    good = fs::read_file(source / "permissions.json").value_or("");
  }
  std::vector<std::string> log_lines;
  log::ScopedLogSink quiet([&](std::string_view line) { log_lines.emplace_back(line); });
  check_every_cut({"permissions.json", good, serialize_permission_file({}), [&](const sfs::path& dir) {
                     LoadedSitePermissions loaded = load_site_permissions(dir);
                     std::string shown = serialize_permission_file(loaded.sites);
                     SiteStore store(dir, loaded.sites, loaded.damaged);
                     EXPECT_TRUE(set_site_permission_state(store, origin("https://z.example/"), PermissionKind::Midi,
                                                           PermissionState::Block));
                     return shown;
                   }});
}

// The session file through the whole application on the headless backend:
// the start restores the saved tabs or, from an unusable file, opens the New
// Tab page; a new tab then saves the session.
TEST(TruncatedFiles, SessionFileCutAtEveryByteRestoresNothingAndIsKeptBeforeItIsReplaced) {
  const auto run = [](const sfs::path& dir) {
    fs::testing::TestDir runtime;
    host::headless::SessionOptions options;
    options.data_dir = dir;
    auto runtime_dir = runtime.path();
    host::headless::HeadlessSession session(
        [runtime_dir](const host::LaunchContext& launch) {
          ShellOptions shell;
          shell.runtime_dir = runtime_dir;
          auto builder = make_app_builder(launch, shell);
          if (builder) {
            builder->manage<std::shared_ptr<credstore::Backend>>(std::make_shared<credstore::MemoryStore>());
          }
          return builder;
        },
        options);
    EXPECT_TRUE(session.start());
    // Waits for the answer of a call that runs on the pool for blocking work.
    const auto call = [&](const char* command, json::Value args) -> host::CommandResult {
      auto c = session.invoke("main", command, args);
      while (!c.result) {
        session.settle();
        c.result = session.answer(c.id);
        if (!c.result) std::this_thread::yield();
      }
      return *c.result;
    };
    // The interface's ready call restores the session or opens a new tab.
    const auto ready = call("browser_ui_ready", json::Object());
    std::string shown = ready ? json::write(*ready) + "\n" : "failed: " + ready.error() + "\n";
    const auto tabs = call("get_tabs", json::Object());
    if (tabs && tabs->as_array()) {
      for (const auto& tab : *tabs->as_array()) shown += json::write(tab["url"]) + "\n";
    } else {
      ADD_FAILURE() << "get_tabs did not answer a list";
    }
    EXPECT_TRUE(call("create_tab", json::Object{{"url", "https://z.example/"}})) << "create_tab failed";
    EXPECT_TRUE(session.exit());
    return shown;
  };
  const auto with_settings = [&](const sfs::path& dir) {
    EXPECT_TRUE(fs::write_file_bytes(dir / "settings.json", R"({"bui_complete":true})"));
    return run(dir);
  };
  std::string shown_default;
  {
    fs::testing::TestDir empty;
    shown_default = with_settings(empty.path());
  }
  SessionTab pinned;
  pinned.url = StoredAddress::kept("https://a.example/");
  pinned.title = "A";
  pinned.pinned = true;
  SessionTab active;
  active.url = StoredAddress::kept("https://b.example/p?q=1");
  active.title = "B";
  active.active = true;
  const std::string good = serialize_session_file({SessionWindow{{pinned, active}}});
  ASSERT_TRUE(parse_session_file(good));
  check_every_cut({"session.json", good, shown_default, with_settings});
}

}  // namespace
}  // namespace parvello
