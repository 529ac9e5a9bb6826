// The Store's commands as the `main` page calls them, through the real
// headless tool: first-run files, the history cap, settings validation and
// events, damaged bookmark trees, arguments of the wrong type, and what the
// export may write to.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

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
using testing::HeadlessProcess;
using testing::invoke_line;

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
  app.ok("set_homepage", json::Object{{"homepage", "https://home.example/"}});
  app.events();
  const auto before = snapshot(data());
  struct Case {
    const char* cmd;
    json::Value args;
    std::string err;
  };
  const std::string export_path = (data() / "export.json").string();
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
      // Arguments that are not an object are not "none given": the homepage stays.
      {"set_homepage", json::Array{},
       "invalid args `homepage` for command `set_homepage`: command set_homepage expected its arguments as an "
       "object, not an array"},
      {"remove_bookmark", json::Value(1),
       "invalid args `id` for command `remove_bookmark`: command remove_bookmark expected its arguments as an "
       "object, not a number"},
      // An export path is absolute and whole.
      {"export_bookmarks_to_file", json::Object{{"path", export_path + std::string(1, '\0') + ".txt"}},
       "invalid args `path` for command `export_bookmarks_to_file`: the path holds a NUL character"},
      {"export_bookmarks_to_file", json::Object{{"path", "export.json"}},
       "invalid args `path` for command `export_bookmarks_to_file`: the path is not absolute"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cmd);
    EXPECT_EQ(app.call(c.cmd, c.args), json::Value(json::Object{{"err", c.err}}));
  }
  EXPECT_EQ(snapshot(data()), before);
  EXPECT_EQ(app.events(), std::vector<std::string>{});
  EXPECT_EQ(app.ok("get_history").as_array()->size(), 3u);
  EXPECT_EQ(app.ok("get_bookmarks").as_array()->size(), 1u);
  EXPECT_EQ(app.ok("get_browser_settings")["homepage"], json::Value("https://home.example/"));
  EXPECT_FALSE(sfs::exists("export.json"));
}

// The export through the real tool writes a file and only a file: a folder,
// a pipe or a device node (as root) at the path is refused with its sentence
// and stays what it was; a link is written through and stays a link.
TEST_F(StoreHeadless, TheExportWritesOnlyAFileAndWritesThroughALink) {
  put("bookmarks.json",
      R"({"next_id":1,"items":[{"id":1,"url":"https://a.example/","title":"a","added_at":1,"position":0}]})");
  const auto out = env.root.path() / "out";
  sfs::create_directories(out / "folder");
  ASSERT_EQ(::mkfifo((out / "pipe").c_str(), 0600), 0);
  const bool device = ::mknod((out / "full").c_str(), S_IFCHR | 0666, ::makedev(1, 7)) == 0;
  sfs::create_symlink("target.json", out / "link.json");
  App app(env, data());
  ASSERT_TRUE(app.started());
  const struct {
    const char* name;
    const char* err;
    sfs::file_type kind;
  } cases[] = {
      {"folder", "the path is a folder, not a file", sfs::file_type::directory},
      {"pipe", "the path is a pipe, not a file", sfs::file_type::fifo},
      {"full", "the path is a device, not a file", sfs::file_type::character},
  };
  for (const auto& c : cases) {
    if (std::string_view(c.name) == "full" && !device) continue;  // mknod needs root
    SCOPED_TRACE(c.name);
    EXPECT_EQ(app.call("export_bookmarks_to_file", json::Object{{"path", (out / c.name).string()}}),
              json::Value(json::Object{{"err", c.err}}));
    EXPECT_EQ(sfs::symlink_status(out / c.name).type(), c.kind);
  }
  EXPECT_EQ(app.ok("export_bookmarks_to_file", json::Object{{"path", (out / "link.json").string()}}), json::Value(1));
  EXPECT_TRUE(sfs::is_symlink(out / "link.json"));
  EXPECT_NE(bytes_of(out / "target.json").find("https://a.example/"), std::string::npos);
}

// Turning autofill off reaches every open page, normal and private: the
// switch script runs in each tab, the detected fields are emptied, and each
// window whose list was emptied hears tabs-changed before settings-changed.
TEST_F(StoreHeadless, TheAutofillSwitchReachesEveryOpenTabBeforeSettingsChanged) {
  put("settings.json", R"({"bui_complete":true})");
  HeadlessProcess tool(env.args(data()), env.root.path());
  ASSERT_EQ(tool.request(R"({"op":"start"})"), json::Value(true));
  auto call = [&](const std::string& webview, const std::string& cmd, const json::Value& args = json::Object{}) {
    const auto answer = tool.exchange(
        json::write(json::Value(json::Object{{"op", "invoke"}, {"webview", webview}, {"cmd", cmd}, {"args", args}})));
    EXPECT_TRUE(answer.find("ok")) << cmd << " -> " << json::write(answer);
    return answer.find("ok") ? answer["ok"] : json::Value();
  };
  auto text_of = [](const json::Value& v) { return v.as_string() ? *v.as_string() : std::string(); };
  auto open_tab = [&](const std::string& window, const std::string& url) {
    return text_of(call(window, "create_tab", json::Object{{"url", url}})["id"]);
  };
  auto report_fields = [&](const std::string& tab) {
    const std::string fields = R"([{"kind":"email","type":"email","name":"mail"}])";
    const std::string message = json::write(json::Value(json::Object{{"kind", "autofill"}, {"value", fields}}));
    tool.request(json::write(
        json::Value(json::Object{{"op", "engine"}, {"webview", tab}, {"event", "web-message"}, {"message", message}})));
  };
  auto fields_of = [&](const std::string& window, const std::string& tab) -> std::size_t {
    const json::Value tabs = call(window, "get_tabs");
    for (const auto& t : *tabs.as_array()) {
      if (t["label"] == json::Value(tab)) return t["autofill"].as_array() ? t["autofill"].as_array()->size() : 99;
    }
    return 99;
  };
  auto scripts = [&](const std::string& tab) {
    std::vector<std::string> out;
    const auto list = tool.request(json::write(json::Value(json::Object{{"op", "scripts"}, {"webview", tab}})));
    for (const auto& sc : *list.as_array()) out.push_back(text_of(sc["script"]));
    return out;
  };
  // The tab and settings events since the last look, as "name@target".
  auto events = [&] {
    std::vector<std::string> out;
    const json::Value list = tool.request(R"({"op":"events"})");
    for (const auto& e : *list.as_array()) {
      const std::string name = text_of(e["event"]);
      if (name != "tabs-changed" && name != "settings-changed") continue;
      out.push_back(name + "@" + (e["target"].as_string() ? *e["target"].as_string() : "all"));
    }
    return out;
  };

  const std::string with_fields = open_tab("main", "https://a.example/form");
  const std::string without = open_tab("main", "https://b.example/");
  const std::string private_window = text_of(call("main", "create_private_window"));
  ASSERT_FALSE(private_window.empty());
  const std::string private_tab = open_tab(private_window, "https://c.example/login");
  report_fields(with_fields);
  report_fields(private_tab);
  ASSERT_EQ(fields_of("main", with_fields), 1u);
  ASSERT_EQ(fields_of(private_window, private_tab), 1u);
  const std::vector<std::string> tabs{with_fields, without, private_tab};
  for (const auto& tab : tabs) scripts(tab);
  events();

  const auto settings = call("main", "set_autofill", json::Object{{"enabled", false}});
  EXPECT_EQ(settings["autofill"], json::Value(false));
  for (const auto& tab : tabs) {
    EXPECT_EQ(scripts(tab),
              std::vector<std::string>{"window.__parvelloSetAutofill && window.__parvelloSetAutofill(false);"})
        << tab;
  }
  EXPECT_EQ(events(), (std::vector<std::string>{"tabs-changed@main", "tabs-changed@" + private_window,
                                                "settings-changed@all"}));
  EXPECT_EQ(fields_of("main", with_fields), 0u);
  EXPECT_EQ(fields_of(private_window, private_tab), 0u);

  // Back on: every page hears it; no list was left to empty.
  call("main", "set_autofill", json::Object{{"enabled", true}});
  for (const auto& tab : tabs) {
    EXPECT_EQ(scripts(tab), std::vector<std::string>{"window.__parvelloSetAutofill && window.__parvelloSetAutofill(true);"})
        << tab;
  }
  EXPECT_EQ(events(), std::vector<std::string>{"settings-changed@all"});
  tool.request(R"({"op":"exit"})");
}

// A session of ten pages in one tab, each title arriving another way: during
// the load, after it (a page that sets its title a second later), equal to
// the page before's, and just before the browser closes. Every visit in
// history.json has its page's title.
TEST_F(StoreHeadless, EveryVisitOfASessionKeepsItsPagesTitle) {
  put("settings.json", R"({"bui_complete":true})");
  struct Page {
    std::string url;
    std::string title;
    bool during_load;  // else a second after the load finished
  };
  std::vector<Page> pages;
  for (int i = 0; i < 10; ++i) {
    const std::string url = "https://page-" + std::to_string(i) + ".example/";
    // Pages 4 and 5 share a title; every third title comes after the load.
    const std::string title = i == 4 || i == 5 ? "Same title" : "Page " + std::to_string(i);
    pages.push_back({url, title, i % 3 != 1});
  }
  {
    HeadlessProcess tool(env.args(data()), env.root.path());
    ASSERT_EQ(tool.request(R"({"op":"start"})"), json::Value(true));
    const auto tab = tool.request(invoke_line("create_tab", json::Object{{"url", "https://start.example/"}}));
    ASSERT_TRUE(tab["id"].as_string());
    const std::string label = *tab["id"].as_string();
    auto engine = [&](const std::string& event, json::Object members) {
      members.set("op", "engine");
      members.set("webview", label);
      members.set("event", event);
      return tool.request(json::write(json::Value(std::move(members))));
    };
    for (const Page& page : pages) {
      SCOPED_TRACE(page.url);
      ASSERT_EQ(engine("navigation-starting", json::Object{{"url", page.url}})["decision"], json::Value("proceed"));
      if (page.during_load) engine("title-changed", json::Object{{"title", page.title}});
      engine("page-load", json::Object{{"phase", "finished"}, {"url", page.url}});
      if (!page.during_load) {
        tool.request(R"({"op":"advance","ms":1000})");
        engine("title-changed", json::Object{{"title", page.title}});
      }
    }
    // The last title comes just before the browser closes.
    engine("navigation-starting", json::Object{{"url", "https://last.example/"}});
    engine("page-load", json::Object{{"phase", "finished"}, {"url", "https://last.example/"}});
    engine("title-changed", json::Object{{"title", "Last page"}});
    pages.push_back({"https://last.example/", "Last page", false});
    tool.request(R"({"op":"exit"})");
    EXPECT_EQ(tool.wait_exit(), 0);
  }
  const auto saved = parse_history_file(bytes_of(data() / "history.json"));
  ASSERT_TRUE(saved);
  std::vector<std::string> titles;
  for (const auto& entry : *saved) {
    if (entry.url != "https://start.example/") titles.push_back(entry.url.text() + " " + entry.title);
  }
  std::vector<std::string> expected;
  for (const Page& page : pages) expected.push_back(page.url + " " + page.title);
  EXPECT_EQ(titles, expected);
  for (const auto& line : titles) std::printf("[ history ] %s\n", line.c_str());
}

}  // namespace
}  // namespace parvello
