// The Store's commands as the `main` page calls them, through the real
// headless tool: first-run files, the history cap, settings validation and
// events, damaged bookmark trees, and arguments of the wrong type.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/fs/fs.h"
#include "platform/json/json.h"
#include "src/store/bookmarks.h"
#include "src/store/history.h"
#include "src/store/store.h"
#include "src/store/store_test_support.h"
#include "tests/support/headless_app.h"

namespace parvello {
namespace {

namespace sfs = std::filesystem;
using testing::HeadlessEnv;

std::string bytes_of(const sfs::path& p) { return fs::read_file(p).value_or("<missing>"); }

// The first start's daily update check gives the device its rollout
// identifier (random); these suites compare everything else.
std::string settings_bytes(const sfs::path& p) {
  std::string s = bytes_of(p);
  const auto key = s.find("\"device_id\": \"");
  if (key != std::string::npos) {
    const auto open = key + 13;
    const auto close = s.find('"', open + 1);
    if (close != std::string::npos) s.replace(open, close - open + 1, "null");
  }
  return s;
}

// Every file of the data directory with its bytes.
std::map<std::string, std::string> snapshot(const sfs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : sfs::directory_iterator(dir)) {
    if (e.is_regular_file()) out[e.path().filename().string()] = bytes_of(e.path());
  }
  return out;
}

// A started tool on one data directory; `main` listens to the Store's events.
class App : public testing::HeadlessApp {
 public:
  App(const HeadlessEnv& env, const sfs::path& data) : HeadlessApp(env, data, {"settings-changed", "bookmarks-changed"}) {}

  // Names of the events sent since the last look.
  std::vector<std::string> events() {
    std::vector<std::string> out;
    for (const auto& e : all_events()) {
      EXPECT_EQ(e["target"], json::Value()) << json::write(e);
      out.push_back(e["event"].as_string() ? *e["event"].as_string() : "?");
    }
    return out;
  }
};

std::vector<std::string> urls_of(const json::Value& list) {
  std::vector<std::string> out;
  if (!list.as_array()) return out;
  for (const auto& e : *list.as_array()) out.push_back(e["url"].as_string() ? *e["url"].as_string() : "?");
  return out;
}

// Visits u0..u<n-1>, one millisecond apart, as the visit writer leaves them.
std::vector<HistoryEntry> visits(std::size_t n) {
  std::vector<HistoryEntry> list;
  for (std::size_t i = 0; i < n; ++i) apply_page_visit(list, {"u" + std::to_string(i), "main", "tab-1", {}}, 1000 + i);
  return list;
}

class StoreHeadless : public ::testing::Test {
 protected:
  sfs::path data() const { return env.root.path() / "data"; }
  void put(std::string_view name, std::string_view bytes) {
    sfs::create_directories(data());
    ASSERT_TRUE(fs::write_file_bytes(data() / name, bytes));
  }
  HeadlessEnv env;
};

TEST_F(StoreHeadless, AnEmptyDataDirectoryGetsTheDefaultSettingsDocument) {
  App app(env, data());
  ASSERT_TRUE(app.started());
  EXPECT_EQ(settings_bytes(data() / "settings.json"), testing::kDefaultSettings);
  EXPECT_EQ(app.ok("bui_complete"), json::Value(false));
  const auto settings = app.ok("get_browser_settings");
  EXPECT_EQ(settings["searchEngine"], json::Value("google"));
  EXPECT_EQ(settings["defaultZoom"], json::Value(1.0));
}

TEST_F(StoreHeadless, OnlyASessionFileMeansSetupWasDone) {
  put("session.json", R"({"windows":[]})");
  App app(env, data());
  ASSERT_TRUE(app.started());
  EXPECT_EQ(app.ok("bui_complete"), json::Value(true));
  EXPECT_EQ(settings_bytes(data() / "settings.json"), testing::settings_with("bui_complete", "true"));
}

TEST_F(StoreHeadless, TheVisitThatPassesTheCapDropsTheOldest) {
  // The page-load hook is not wired to the tool yet, so the visits go through
  // the Store's own writer here, before the tool starts on the same folder.
  put("history.json", serialize_history_file(visits(5000)));
  {
    auto store = load_store(data());
    ASSERT_TRUE(record_page_visit(*store, {"u5000", "main", "tab-1", std::nullopt}));
  }
  App app(env, data());
  ASSERT_TRUE(app.started());
  const auto all = urls_of(app.ok("get_history"));
  ASSERT_EQ(all.size(), 5000u);
  EXPECT_EQ(all.front(), "u1");
  EXPECT_EQ(all.back(), "u5000");
  EXPECT_EQ(parse_history_file(bytes_of(data() / "history.json")).value_or(std::vector<HistoryEntry>{}).size(),
            5000u);
}

TEST_F(StoreHeadless, RecentPagesAnswersAtMost24NewestFirst) {
  put("history.json", serialize_history_file(visits(30)));
  App app(env, data());
  ASSERT_TRUE(app.started());
  const auto recent = urls_of(app.ok("recent_pages", json::Object{{"limit", 100}}));
  ASSERT_EQ(recent.size(), 24u);
  EXPECT_EQ(recent.front(), "u29");
  EXPECT_EQ(recent.back(), "u6");
  EXPECT_EQ(urls_of(app.ok("recent_pages", json::Object{{"limit", 2}})), (std::vector<std::string>{"u29", "u28"}));
  EXPECT_EQ(app.ok("recent_pages", json::Object{{"limit", 0}}), json::Value(json::Array()));
}

TEST_F(StoreHeadless, DefaultZoomIsClampedToItsRange) {
  App app(env, data());
  ASSERT_TRUE(app.started());
  // Whole numbers arrive as the page's JSON writes them, without a fraction.
  const std::pair<json::Value, double> cases[] = {{json::Value(0), 0.25}, {json::Value(7), 5.0}, {json::Value(1.1), 1.1}};
  for (const auto& [asked, kept] : cases) {
    SCOPED_TRACE(json::write(asked));
    EXPECT_EQ(app.ok("set_default_zoom", json::Object{{"zoom", asked}})["defaultZoom"], json::Value(kept));
    auto file = json::parse(settings_bytes(data() / "settings.json"));
    ASSERT_TRUE(file);
    EXPECT_EQ((*file)["default_zoom"], json::Value(kept));
    EXPECT_EQ(app.events(), std::vector<std::string>{"settings-changed"});
  }
}

TEST_F(StoreHeadless, AnUnknownSearchEngineWritesNothingAndSendsNothing) {
  App app(env, data());
  ASSERT_TRUE(app.started());
  const auto before = snapshot(data());
  EXPECT_EQ(json::write(app.call("set_search_engine", json::Object{{"engine", "duckduckgo"}})),
            R"({"err":"unknown search engine `duckduckgo`"})");
  EXPECT_EQ(snapshot(data()), before);
  EXPECT_EQ(app.events(), std::vector<std::string>{});

  EXPECT_EQ(app.ok("set_search_engine", json::Object{{"engine", "duckDuckGo"}})["searchEngine"],
            json::Value("duckDuckGo"));
  EXPECT_EQ(settings_bytes(data() / "settings.json"), testing::settings_with("search_engine", "\"duckDuckGo\""));
  EXPECT_EQ(app.events(), std::vector<std::string>{"settings-changed"});
}

// Folders 1..n in one parent cycle (each under the next, the last under the
// first), a second folder 1, and a bookmark in each of the first two.
std::string cyclic_bookmarks(std::size_t n) {
  json::Array folders;
  for (std::size_t i = 1; i <= n; ++i) {
    folders.push_back(json::Object{{"id", i}, {"name", "f" + std::to_string(i)}, {"parent", i % n + 1},
                                   {"added_at", 10}, {"position", 0}});
  }
  folders.push_back(json::Object{{"id", 1}, {"name", "twin"}, {"parent", json::Value()}, {"added_at", 10},
                                 {"position", 0}});
  json::Array items{
      json::Object{{"id", n + 1}, {"url", "https://a.example/"}, {"title", "a"}, {"added_at", 10}, {"folder", 1},
                   {"position", 4}},
      json::Object{{"id", n + 2}, {"url", "https://b.example/"}, {"title", "b"}, {"added_at", 10}, {"folder", 2},
                   {"position", 4}}};
  return json::write(json::Value(json::Object{{"next_id", n + 2}, {"items", items}, {"folders", folders}}));
}

// Positions run 0..k-1 within every folder. (Folders a repair moves to the
// top level are numbered after every folder it placed, so the top level may
// have gaps.)
void expect_dense_positions(const json::Value& folders) {
  std::map<std::string, std::set<double>> groups;
  for (const auto& f : *folders.as_array()) {
    if (!f["parent"].is_null()) groups[json::write(f["parent"])].insert(f["position"].as_f64().value_or(-1));
  }
  for (const auto& [parent, positions] : groups) {
    SCOPED_TRACE(parent);
    double expected = 0;
    for (double p : positions) EXPECT_EQ(p, expected++);
  }
}

TEST_F(StoreHeadless, ACyclicOrDuplicatedFolderTreeLoadsAndIsRepairedByTheFirstEdit) {
  constexpr std::size_t kFolders = 2000;
  const auto original = cyclic_bookmarks(kFolders);
  put("bookmarks.json", original);
  App app(env, data());
  ASSERT_TRUE(app.started());
  EXPECT_EQ(app.ok("get_bookmarks").as_array()->size(), 2u);
  EXPECT_EQ(app.ok("get_bookmark_folders").as_array()->size(), kFolders + 1);
  EXPECT_EQ(bytes_of(data() / "bookmarks.json"), original);

  // Moving a folder under its own descendant stays refused on the damaged tree.
  EXPECT_EQ(app.ok("move_bookmark_folder", json::Object{{"id", 2}, {"parent", 5}}), json::Value(false));
  EXPECT_EQ(app.events(), std::vector<std::string>{});
  // A bookmark move renumbers the whole tree: the walk from the top level
  // reaches the twin, then 2000 down to 2; the first folder 1 is not reached
  // again and moves to the top level after the twin.
  EXPECT_EQ(app.ok("move_bookmark", json::Object{{"id", kFolders + 2}, {"folder", json::Value()}}), json::Value(true));
  EXPECT_EQ(app.events(), std::vector<std::string>{"bookmarks-changed"});
  const auto folders = app.ok("get_bookmark_folders");
  ASSERT_EQ(folders.as_array()->size(), kFolders + 1);
  expect_dense_positions(folders);
  std::map<std::uint64_t, std::optional<std::uint64_t>> parent_of;
  std::vector<std::string> top;
  for (const auto& f : *folders.as_array()) {
    if (f["parent"].is_null()) top.push_back(*f["name"].as_string() + "@" + json::write(f["position"]));
    else parent_of.emplace(*f["id"].as_u64(), f["parent"].as_u64());
  }
  EXPECT_EQ(top, (std::vector<std::string>{"twin@0", "f1@2000"}));
  // No parent chain loops any more.
  for (const auto& [id, parent] : parent_of) {
    std::size_t steps = 0;
    for (auto p = parent; p && parent_of.contains(*p) && steps <= kFolders; p = parent_of[*p]) ++steps;
    ASSERT_LT(steps, kFolders) << id;
  }
  EXPECT_EQ(urls_of(app.ok("get_bookmarks")), (std::vector<std::string>{"https://b.example/", "https://a.example/"}));
  // What was saved is what the commands answer.
  auto saved = parse_bookmarks_file(bytes_of(data() / "bookmarks.json"));
  ASSERT_TRUE(saved);
  sort_bookmark_folders(saved->folders);
  EXPECT_EQ(json::to_value(saved->folders), folders);
}

TEST_F(StoreHeadless, AnUnusableBookmarksFileIsKeptAsideBeforeItIsReplaced) {
  // Cyclic, and a folder id of the wrong type: the document cannot be read.
  auto original = cyclic_bookmarks(3);
  original.replace(original.find(R"("id":1,"name":"twin")"), 6, R"("id":"1")");
  put("bookmarks.json", original);
  App app(env, data());
  ASSERT_TRUE(app.started());
  EXPECT_EQ(app.ok("get_bookmarks"), json::Value(json::Array()));
  EXPECT_EQ(app.ok("get_bookmark_folders"), json::Value(json::Array()));
  EXPECT_EQ(bytes_of(data() / "bookmarks.json"), original);

  app.ok("add_bookmark", json::Object{{"url", "https://c.example/"}, {"title", "c"}, {"folder", json::Value()}});
  std::vector<std::string> copies;
  for (const auto& [name, bytes] : snapshot(data())) {
    if (name.starts_with("bookmarks.json.corrupt-")) {
      copies.push_back(name);
      EXPECT_EQ(bytes, original);
    }
  }
  EXPECT_EQ(copies.size(), 1u);
  EXPECT_EQ(urls_of(app.ok("get_bookmarks")), std::vector<std::string>{"https://c.example/"});
  EXPECT_NE(bytes_of(data() / "bookmarks.json"), original);
}

TEST_F(StoreHeadless, AnArgumentOfTheWrongTypeAnswersTheDecodingTextAndChangesNothing) {
  put("history.json", serialize_history_file(visits(3)));
  put("bookmarks.json",
      R"({"next_id":1,"items":[{"id":1,"url":"https://a.example/","title":"a","added_at":1,"position":0}]})");
  App app(env, data());
  ASSERT_TRUE(app.started());
  const auto before = snapshot(data());
  struct Case {
    const char* cmd;
    json::Value args;
    const char* err;
  };
  const Case cases[] = {
      {"set_default_zoom", json::Object{{"zoom", "big"}},
       "invalid args `zoom` for command `set_default_zoom`: invalid type: string \"big\", expected f64"},
      {"set_search_engine", json::Object{{"engine", 5}},
       "invalid args `engine` for command `set_search_engine`: invalid type: integer `5`, expected a string"},
      {"set_show_bookmarks_bar", json::Object{{"show", "yes"}},
       "invalid args `show` for command `set_show_bookmarks_bar`: invalid type: string \"yes\", expected a boolean"},
      {"remove_bookmark", json::Object{{"id", "1"}},
       "invalid args `id` for command `remove_bookmark`: invalid type: string \"1\", expected u64"},
      {"clear_history_since", json::Object{{"since", -1}},
       "invalid args `since` for command `clear_history_since`: invalid value: integer `-1`, expected u64"},
      {"rename_bookmark", json::Object{{"id", 1}},
       "invalid args `title` for command `rename_bookmark`: command rename_bookmark missing required key title"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cmd);
    EXPECT_EQ(app.call(c.cmd, c.args), json::Value(json::Object{{"err", c.err}}));
  }
  EXPECT_EQ(snapshot(data()), before);
  EXPECT_EQ(app.events(), std::vector<std::string>{});
  EXPECT_EQ(app.ok("get_history").as_array()->size(), 3u);
  EXPECT_EQ(app.ok("get_bookmarks").as_array()->size(), 1u);
}

}  // namespace
}  // namespace parvello
