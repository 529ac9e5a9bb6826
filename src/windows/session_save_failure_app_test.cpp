// Tab and window commands when session.json cannot be written: each still
// acts and answers as on a good disk, every window is told once that the
// open tabs cannot be saved, and the retry on the host's clock saves them
// once the disk takes writes again. A closed tab is in closed.json or in
// session.json whichever file cannot be written.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <thread>

#include "platform/fs/fs.h"
#include "platform/fs/test_dir.h"
#include "src/store/closed_tabs.h"
#include "src/windows/session.h"
#include "tests/support/browser_test_app.h"

namespace parvello {
namespace {

using json::Object;
using json::Value;
using testing::WindowsApp;

std::string read_file(const std::filesystem::path& path) { return fs::read_file(path).value_or("<missing>"); }

// A folder where the session's temporary file goes makes every save fail.
void block_session_saves(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir / "session.json.tmp");
}
void allow_session_saves(const std::filesystem::path& dir) { std::filesystem::remove_all(dir / "session.json.tmp"); }

// The session events since the last look: names, with the payload of
// "session-unsaved".
std::vector<std::string> session_events(WindowsApp& app, std::size_t* tabs_changed = nullptr) {
  std::vector<std::string> out;
  const Value all = app.session().take_events();
  for (const auto& e : *all.as_array()) {
    const std::string name = *e["event"].as_string();
    if (tabs_changed && name == "tabs-changed") ++*tabs_changed;
    if (name == "session-unsaved") out.push_back(name + " " + *e["payload"].as_string());
    if (name == "session-saved") out.push_back(name);
  }
  return out;
}

std::vector<std::string> urls_of(const Value& tabs) {
  std::vector<std::string> out;
  for (const auto& t : *tabs.as_array()) out.push_back(*t["url"].as_string());
  return out;
}

// What a row's arguments are made from: the ids of `main`'s tabs in strip
// order and, for a row that asks for one, a second window and its tab.
struct RowSetup {
  std::vector<std::string> ids;
  std::string other;
  std::string other_tab;
};

struct Row {
  const char* cmd;
  std::function<Value(const RowSetup&)> args;
  int tabs = 3;
  bool other_window = false;
  // Done before anything is looked at, on a disk that takes writes.
  std::function<void(WindowsApp&, const RowSetup&)> prepare = nullptr;
};

Value tab_args(const std::string& id, Object more = {}) {
  more.set("tabId", id);
  return Value(std::move(more));
}

TEST(SessionSaveFailure, TabAndWindowCommandsActAndTellOnceThenTheRetrySavesThemOnceTheDiskTakesWrites) {
  const std::vector<Row> rows = {
      {"create_tab", [](const RowSetup&) { return Value(Object{{"url", "d.example"}}); }},
      {"close_tab", [](const auto& s) { return tab_args(s.ids[1]); }},
      {"close_tab", [](const auto& s) { return tab_args(s.ids[0]); }, 1},
      {"close_other_tabs", [](const auto& s) { return tab_args(s.ids[0]); }},
      {"close_tabs_to_right", [](const auto& s) { return tab_args(s.ids[0]); }},
      {"move_tab", [](const auto& s) { return tab_args(s.ids[2], Object{{"index", 0}}); }},
      {"duplicate_tab", [](const auto& s) { return tab_args(s.ids[0]); }},
      {"set_tab_pinned", [](const auto& s) { return tab_args(s.ids[2], Object{{"pinned", true}}); }},
      {"set_tab_muted", [](const auto& s) { return tab_args(s.ids[1], Object{{"muted", true}}); }},
      {"set_tab_group", [](const auto& s) { return tab_args(s.ids[0], Object{{"groupName", "Work"}, {"remove", false}}); }},
      {"reopen_tab", [](const RowSetup&) { return Value(Object{}); }},
      {"create_window", [](const RowSetup&) { return Value(Object{}); }},
      {"toggle_tab_group", [](const auto& s) { return tab_args(s.ids[0]); }, 3, false,
       [](WindowsApp& app, const RowSetup& s) {
         app.ok("main", "set_tab_group", tab_args(s.ids[0], Object{{"groupName", "Work"}, {"remove", false}}));
       }},
      {"move_tab_to_window",
       [](const auto& s) { return tab_args(s.ids[1], Object{{"window", s.other}, {"index", 0}}); }, 3, true},
      {"move_tab_to_window", [](const auto& s) { return tab_args(s.ids[0], Object{{"window", s.other}, {"index", 1}}); },
       1, true},
      {"move_tab_to_new_window", [](const auto& s) { return tab_args(s.ids[2]); }},
      {"drop_tab_into_window", [](const auto&) { return Value(Object{{"index", 1}}); }, 3, true,
       [](WindowsApp& app, const RowSetup& s) { app.ok(s.other, "begin_tab_drag", tab_args(s.other_tab)); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.cmd) + " with " + std::to_string(row.tabs) + " tabs");
    fs::testing::TestDir dir;
    WindowsApp app(dir.path());
    ASSERT_TRUE(app.start());
    std::vector<std::string> ids;
    for (int i = 0; i < row.tabs; ++i) {
      const std::string url = std::string(1, static_cast<char>('a' + i)) + ".example";
      ids.push_back(*app.ok("main", "create_tab", Value(Object{{"url", url}}))["id"].as_string());
    }
    // One closed tab, for reopen_tab.
    const Value closed = app.ok("main", "create_tab", Value(Object{{"url", "z.example"}}));
    app.ok("main", "close_tab", tab_args(*closed["id"].as_string()));
    if (row.tabs > 1) app.ok("main", "activate_tab", tab_args(ids[1]));
    RowSetup setup{ids, "", ""};
    if (row.other_window) {
      setup.other = *app.ok("main", "create_window").as_string();
      setup.other_tab =
          *app.ok(setup.other, "create_tab", Value(Object{{"url", "o.example"}}))["id"].as_string();
    }
    if (row.prepare) row.prepare(app, setup);
    const Value args = row.args(setup);

    app.session().settle();
    const Value tabs_before = app.ok("main", "get_tabs");
    const std::vector<std::string> windows_before = app.window_labels();
    const Value other_before = setup.other.empty() ? Value() : app.ok(setup.other, "get_tabs");
    const auto session_before = app.session_file();
    session_events(app);
    block_session_saves(dir.path());
    std::size_t tabs_changed = 0;
    auto answer = app.call("main", row.cmd, args);
    ASSERT_TRUE(answer) << answer.error();
    app.session().settle();
    // It acted and said so, as on a good disk.
    if (std::string(row.cmd) == "create_window" || std::string(row.cmd) == "move_tab_to_new_window") {
      EXPECT_EQ(app.window_labels().size(), windows_before.size() + 1);
    }
    if (std::string(row.cmd) != "create_window") {
      const bool main_changed = app.ok("main", "get_tabs") != tabs_before;
      const bool other_changed = !setup.other.empty() && app.ok(setup.other, "get_tabs") != other_before;
      EXPECT_TRUE(main_changed || other_changed) << "the command changed nothing";
    }
    // Every window is told once per streak: a further change that cannot be
    // saved says nothing new (a new window alone has nothing to save yet).
    auto told = session_events(app, &tabs_changed);
    if (std::string(row.cmd) != "create_window") {
      EXPECT_GT(tabs_changed, 0u);
    }
    app.ok("main", "create_tab", Value(Object{{"url", "later.example"}}));
    for (auto& more : session_events(app)) told.push_back(more);
    const std::string reason = "could not save " + (dir.path() / "session.json").string() + ": ";
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].rfind("session-unsaved " + reason, 0), 0u) << told[0];
    EXPECT_EQ(app.session_file(), session_before);

    // The retry runs on the host's clock and ends the streak.
    allow_session_saves(dir.path());
    app.session().advance(kSessionRetryInterval);
    app.session().settle();
    EXPECT_EQ(app.session_file(), serialize_session_file(collect_session(app.state())));
    EXPECT_EQ(session_events(app), std::vector<std::string>{"session-saved"});
    EXPECT_NE(app.session_file()->find("later.example"), std::string::npos);
    // The closed list and its file agree again (a reopened tab's record
    // stayed in closed.json until the session held the tab).
    EXPECT_EQ(parse_closed_tabs_file(read_file(dir.path() / "closed.json")).value_or(std::vector<ClosedTab>{}),
              json::read<std::vector<ClosedTab>>(json::write(app.ok("main", "get_closed_tabs"))).value());
  }
}

// A save that fails on a worker while a save on the main thread succeeds:
// the windows are not left told that the open tabs cannot be saved.
TEST(SessionSaveFailure, AFailureOnAWorkerBeforeASuccessLeavesNoWordThatTheTabsAreUnsaved) {
  fs::testing::TestDir dir;
  WindowsApp app(dir.path());
  ASSERT_TRUE(app.start());
  for (const char* event : {"session-unsaved", "session-saved"}) {
    app.ok("main", "plugin:event|listen", Value(Object{{"event", event}}));
  }
  app.ok("main", "create_tab", Value(Object{{"url", "a.example"}}));
  app.session().settle();
  block_session_saves(dir.path());
  std::thread([host = app.host()] { save_session(host); }).join();
  allow_session_saves(dir.path());
  save_session(app.host());
  app.session().settle();
  std::vector<std::string> delivered;
  for (const auto& e : app.session().backend().webview("main")->events) {
    if (e.event.starts_with("session-")) delivered.push_back(e.event);
  }
  EXPECT_TRUE(delivered.empty() || delivered.back() == "session-saved") << delivered.back();
  EXPECT_NE(app.session_file()->find("a.example"), std::string::npos);
}

// A tab closed while closed.json cannot be written stays on the list (it can
// be reopened at once) and in session.json, which waits for closed.json: the
// tab is in one of the two files at every moment, and both files take it
// once the disk does.
TEST(SessionSaveFailure, AClosedTabThatClosedJsonCannotTakeStaysInTheSessionAndOnTheList) {
  fs::testing::TestDir dir;
  WindowsApp app(dir.path());
  ASSERT_TRUE(app.start());
  const std::string a = *app.ok("main", "create_tab", Value(Object{{"url", "a.example"}}))["id"].as_string();
  const std::string b = *app.ok("main", "create_tab", Value(Object{{"url", "b.example"}}))["id"].as_string();
  app.session().settle();
  const std::string closed_before = read_file(dir.path() / "closed.json");
  std::filesystem::create_directories(dir.path() / "closed.json.tmp");
  app.ok("main", "close_tab", tab_args(b));
  app.session().settle();
  // The tab is closed, listed, still in the session's file, and not in closed.json.
  EXPECT_EQ(urls_of(app.ok("main", "get_tabs")).size(), 1u);
  ASSERT_EQ(app.ok("main", "get_closed_tabs").as_array()->size(), 1u);
  EXPECT_EQ(read_file(dir.path() / "closed.json"), closed_before);
  EXPECT_NE(app.session_file()->find("https://b.example/"), std::string::npos) << *app.session_file();
  auto told = session_events(app);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find("closed.json"), std::string::npos) << told[0];

  // Reopening works from the list in memory; the reopened tab is saved.
  EXPECT_EQ(app.ok("main", "reopen_tab")["url"], Value("https://b.example/"));
  app.session().settle();
  EXPECT_EQ(urls_of(app.ok("main", "get_tabs")).size(), 2u);

  // Closed again; the retry writes closed.json, then the session without it.
  app.ok("main", "close_tab", tab_args(a));
  app.session().settle();
  EXPECT_NE(app.session_file()->find("https://a.example/"), std::string::npos);
  std::filesystem::remove_all(dir.path() / "closed.json.tmp");
  app.session().advance(kSessionRetryInterval);
  app.session().settle();
  EXPECT_NE(read_file(dir.path() / "closed.json").find("https://a.example/"), std::string::npos);
  EXPECT_EQ(app.session_file()->find("https://a.example/"), std::string::npos) << *app.session_file();
}

// A tab moved into a new window is in session.json from the moment the move
// answers, before the new window's interface is ready to show it.
TEST(SessionSaveFailure, ATabMovedIntoANewWindowIsSavedBeforeItsWindowIsReady) {
  fs::testing::TestDir dir;
  WindowsApp app(dir.path());
  ASSERT_TRUE(app.start());
  app.ok("main", "create_tab", Value(Object{{"url", "a.example"}}));
  const std::string b = *app.ok("main", "create_tab", Value(Object{{"url", "b.example"}}))["id"].as_string();
  const Value label = app.ok("main", "move_tab_to_new_window", tab_args(b));
  app.session().settle();
  ASSERT_TRUE(label.as_string());
  auto file = parse_session_file(app.session_file().value_or(""));
  ASSERT_TRUE(file);
  ASSERT_EQ(file->windows.size(), 2u);
  EXPECT_EQ(file->windows[1].tabs.size(), 1u);
  EXPECT_EQ(file->windows[1].tabs[0].url, "https://b.example/");
  // Once its interface is ready the window shows it, and the file says the same.
  EXPECT_EQ(app.ok(*label.as_string(), "browser_ui_ready"), Value("staged"));
  app.session().settle();
  EXPECT_EQ(app.session_file(), serialize_session_file(collect_session(app.state())));
  EXPECT_EQ(parse_session_file(*app.session_file())->windows[1].tabs.size(), 1u);
}

TEST(SessionSaveFailure, PrivateWindowsAreNotSavedSoTheirChangesGoOn) {
  fs::testing::TestDir dir;
  WindowsApp app(dir.path());
  ASSERT_TRUE(app.start());
  const std::string secret = *app.ok("main", "create_private_window").as_string();
  const std::string a = *app.ok(secret, "create_tab", Value(Object{{"url", "a.example"}}))["id"].as_string();
  const std::string b = *app.ok(secret, "create_tab", Value(Object{{"url", "b.example"}}))["id"].as_string();
  block_session_saves(dir.path());
  app.ok(secret, "set_tab_pinned", tab_args(b, Object{{"pinned", true}}));
  app.ok(secret, "set_tab_muted", tab_args(a, Object{{"muted", true}}));
  app.ok(secret, "close_tab", tab_args(a));
  const Value tabs = app.ok(secret, "get_tabs");
  ASSERT_EQ(tabs.as_array()->size(), 1u);
  EXPECT_EQ(tabs[0]["id"], Value(b));
  EXPECT_EQ(tabs[0]["pinned"], Value(true));
}

}  // namespace
}  // namespace parvello
