/*
 * Exercises loading and saving the Store against real files: a test puts bytes into a temporary
 * directory, loads a store from it, changes something through a command and reads the bytes back.
 * The assertions are about what is on disk as much as about what the store returns, because a load
 * may leave a file alone, write it or replace it. The fixture pins the clock at kNow, which makes
 * the names of the copies set aside for unusable files predictable. Tests that run a table of
 * cases open a new directory for each case, so no file carries over.
 */
#include <gtest/gtest.h>

#include <thread>

#include "src/store/bookmark_commands.h"
#include "src/store/closed_tabs.h"
#include "src/store/history.h"
#include "src/store/settings.h"
#include "src/store/settings_commands.h"
#include "src/store/store_test_support.h"

namespace parvello {
namespace {

using testing::kDefaultSettings;
using testing::names_in;
using testing::put;
using testing::read;
using testing::settings_with;

class LoadStore : public ::testing::Test, public testing::StoreFixture {};

// An empty directory is the one situation here where bui_complete is false although no file says
// so. The load itself writes settings.json, while the other parts get no file until they are
// saved.
TEST_F(LoadStore, EmptyDirectoryIsFreshAndWritesTheDefaultDocument) {
  auto store = load();
  EXPECT_FALSE(store_bui_complete(*store));
  EXPECT_EQ(read(path("settings.json")), kDefaultSettings);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"settings.json"});
}

// The rule has two halves. If any file exists but settings.json gives no bui_complete key, the
// profile counts as already used: the value becomes true and the settings are written back at
// once. If the key is there, even with the value 1 or beside an unknown engine, the load leaves
// the file as it is.
TEST_F(LoadStore, FirstRunRules) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, std::string>> files;
    bool bui_complete;
    std::string settings_after;  // empty: settings.json must keep its bytes
  };
  const std::string bui_true = settings_with("bui_complete", "true");
  std::string bing = bui_true;
  // The 8 covers the six letters of google and both quotes. Should the default document stop
  // containing that text, find returns npos and replace throws std::out_of_range, so the test
  // fails loudly.
  bing.replace(bing.find("\"google\""), 8, "\"bing\"");
  const Case cases[] = {
      {"only session.json", {{"session.json", "{}"}}, true, bui_true},
      {"only closed.json", {{"closed.json", "garbage"}}, true, bui_true},
      {"settings without the key keeps its values",
       {{"settings.json", R"({"search_engine":"bing"})"}},
       true,
       bing},
      {"empty object", {{"settings.json", "{}"}}, true, bui_true},
      {"settings not JSON", {{"settings.json", "not json"}}, true, bui_true},
      {"key present but an unknown engine text", {{"settings.json", R"({"bui_complete":true,"search_engine":"Google"})"}}, false, ""},
      {"only settings with bui_complete false", {{"settings.json", R"({"bui_complete":false})"}}, false, ""},
      {"key present with a value of the wrong type", {{"settings.json", R"({"bui_complete":1})"}}, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::testing::TestDir d;
    for (const auto& [name, bytes] : c.files) put(d / name, bytes);
    // Taken before the load, since the load may rewrite the file. Cases without a settings.json
    // yield "<missing>" here, but they all name a settings_after, so that text is never compared.
    const std::string before = read(d / "settings.json");
    auto store = load_store(d.path());
    EXPECT_EQ(store_bui_complete(*store), c.bui_complete);
    EXPECT_EQ(read(d / "settings.json"), c.settings_after.empty() ? before : c.settings_after);
  }
}

// A load neither clamps nor reformats: a zoom of 9 is returned as it stands and the file keeps its
// bytes. The first save then writes the whole document from memory, which turns 9 into 9.0 and
// drops the unknown member "extra".
TEST_F(LoadStore, LoadKeepsValuesAsRead) {
  put(path("settings.json"), R"({"bui_complete":true,"default_zoom":9,"homepage":null,"extra":[1,{"a":2}]})");
  auto store = load();
  EXPECT_EQ(read_setting(*store, &SettingsFile::default_zoom), 9.0);
  EXPECT_EQ(read(path("settings.json")), R"({"bui_complete":true,"default_zoom":9,"homepage":null,"extra":[1,{"a":2}]})");
  testing::RecordingEvents events;
  set_setting<"booster">(*store, events, true);
  const std::string saved = read(path("settings.json"));
  EXPECT_NE(saved.find("\"default_zoom\": 9.0,"), std::string::npos);
  EXPECT_EQ(saved.find("extra"), std::string::npos);
}

TEST_F(LoadStore, SavingCreatesAMissingDataDirectory) {
  auto store = load_store(dir.path() / "a" / "b");
  EXPECT_EQ(read(dir.path() / "a" / "b" / "settings.json"), kDefaultSettings);
}

// Each unusable file loads its part's defaults, stays untouched until its
// part is first saved, and then survives byte for byte beside the new file.
TEST_F(LoadStore, UnusableFilesAreCopiedAsideBeforeTheFirstOverwrite) {
  struct Case {
    const char* file;
    std::string bytes;
    bool replaced_at_load = false;  // a settings text that is not JSON has no key: rewritten at once
  };
  const std::string bom = "\xEF\xBB\xBF";
  // The refused texts cover wrong types, negative or fractional integers, missing members,
  // duplicate keys, trailing text and a leading UTF-8 byte order mark. One bad member is enough to
  // refuse the whole file.
  const Case cases[] = {
      {"settings.json", R"({"bui_complete":true,"search_engine":"Google"})"},
      {"settings.json", R"({"bui_complete":true,"booster":true,"booster":false})"},
      {"settings.json", bom + R"({"bui_complete":true})", true},
      {"settings.json", R"({"bui_complete":true} x)", true},
      {"settings.json", R"({"bui_complete":true,"update":{"channel":"Preview"}})"},
      {"settings.json", R"({"bui_complete":true,"update":{"last_checked":1.5}})"},
      {"settings.json", R"({"bui_complete":true,"update":{"skipped_version":"latest"}})"},
      {"settings.json", R"({"bui_complete":true,"update":null})"},
      {"history.json", R"({"entries":[{"url":"a","title":"","visited_at":-1}]})"},
      {"history.json", R"({"entries":[{"url":"a","title":"","visited_at":1.5}]})"},
      {"history.json", R"({"entries":[{"url":"a","title":""}]})"},
      {"history.json", R"({"entries":[]}trailing)"},
      {"history.json", bom + R"({"entries":[]})"},
      {"bookmarks.json", R"({"next_id":1,"items":[{"id":-1,"url":"a","title":"","added_at":0}]})"},
      {"bookmarks.json", R"({"next_id":1,"items":[{"id":1.5,"url":"a","title":"","added_at":0}]})"},
      {"bookmarks.json", R"({"next_id":1,"next_id":2,"items":[]})"},
      {"bookmarks.json", R"({"next_id":"1","items":[]})"},
      {"closed.json", R"({"items":[{"url":"a","title":null,"index":0,"closed_at":0}]})"},
      {"closed.json", R"({"items":[{"url":"a","title":"","index":1e2,"closed_at":0}]})"},
      {"closed.json", R"({"items":[],"items":[]})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.bytes);
    fs::testing::TestDir d;
    put(d / "session.json", "{}");
    // The order matters: a settings case overwrites this good file with its own bytes on the next
    // line. For the other cases it stays, so only the file under test is unusable.
    put(d / "settings.json", R"({"bui_complete":true})");
    put(d / c.file, c.bytes);
    auto store = load_store(d.path());
    testing::RecordingEvents events;
    if (!c.replaced_at_load) {
      EXPECT_EQ(read(d / c.file), c.bytes);  // left on disk by the load
    }
    const std::string name(c.file);
    if (name == "settings.json") {
      SettingsFile defaults;
      // A text that is not JSON counts as having no key, which gives true. A JSON text that has
      // the key but is refused gives the default false, even though these texts say true.
      defaults.bui_complete = c.replaced_at_load;
      EXPECT_EQ(store->read_settings([](const SettingsFile& s) { return s; }), defaults);
      set_setting<"booster">(*store, events, true);
    } else if (name == "history.json") {
      EXPECT_TRUE(get_history(*store).empty());
      record_page_visit(*store, {"https://x/", "main", "tab-1", std::nullopt});
    } else if (name == "bookmarks.json") {
      EXPECT_TRUE(get_bookmarks(*store).empty());
      // Id 1 shows that numbering starts again from the defaults: nothing is taken from the
      // refused file, not even its next_id.
      EXPECT_EQ(add_bookmark(*store, events, StoredAddress::kept("https://x/"), "x", std::nullopt).value().id, 1u);
    } else {
      EXPECT_TRUE(closed_tabs_snapshot(*store).empty());
      record_closed_tab(*store, ClosedTab{StoredAddress::kept("https://x/"), "x", 0, 0, std::nullopt, false, std::nullopt});
    }
    // For history.json this is "history.json.corrupt-1700000000000". The clock does not move
    // during the test, so the name is the same whether the copy was made by the load or by the
    // first save.
    const auto copy = d / (name + ".corrupt-" + std::to_string(kNow));
    EXPECT_EQ(read(copy), c.bytes);
    EXPECT_NE(read(d / c.file), c.bytes);
  }
}

// Covers three states at once: history.json is unusable and gets one copy, closed.json is good and
// bookmarks.json is missing, and neither of those gets any.
TEST_F(LoadStore, OneCopyOnlyAndNoneForAMissingOrGoodFile) {
  put(path("history.json"), "nope");
  put(path("closed.json"), R"({"items":[]})");
  auto store = load();
  testing::RecordingEvents events;
  record_page_visit(*store, {"https://a/", "main", "tab-1", std::nullopt});
  // Moves the clock so that a second copy would get another name and show up in the listing. At
  // the same instant it would share the first copy's name and go unnoticed.
  clock_->advance(std::chrono::milliseconds(5));
  record_page_visit(*store, {"https://b/", "main", "tab-1", std::nullopt});
  record_closed_tab(*store, ClosedTab{StoredAddress::kept("https://x/"), "x", 0, 0, std::nullopt, false, std::nullopt});
  add_bookmark(*store, events, StoredAddress::kept("https://x/"), "x", std::nullopt);
  EXPECT_EQ(names_in(dir.path()),
            (std::vector<std::string>{"bookmarks.json", "closed.json", "history.json",
                                      "history.json.corrupt-" + std::to_string(kNow), "settings.json"}));
}

TEST_F(LoadStore, ConcurrentSavesLeaveTheNewestDocument) {
  auto store = load();
  testing::RecordingEvents events;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 40; ++i) {
        // Each of the 320 saves uses its own zoom, in steps of 0.0025 from 0.25 up to 1.0475 (t =
        // 7, i = 39), so a stale document on disk cannot match the final value by chance.
        set_setting<"default_zoom">(*store, events, 0.25 + 0.01 * (t * 40 + i) / 4);
        record_page_visit(*store, {"https://t" + std::to_string(t) + "/" + std::to_string(i), "main", "tab-1", {}});
      }
    });
  for (auto& th : threads) th.join();
  // The files hold the state in memory, whichever save finished last.
  const double zoom = read_setting(*store, &SettingsFile::default_zoom);
  // A second store reads the same directory after all threads have joined, so it sees only what
  // reached the files. Comparing it with the first store shows whether an older save overwrote a
  // newer one.
  auto again = load();
  EXPECT_EQ(read_setting(*again, &SettingsFile::default_zoom), zoom);
  EXPECT_EQ(get_history(*again), get_history(*store));
  for (const auto& n : names_in(dir.path())) EXPECT_EQ(n.find(".tmp"), std::string::npos) << n;
}

}  // namespace
}  // namespace parvello
