// Tab and window commands when session.json cannot be written: each answers
// the save's error and leaves the tabs, their webviews, the windows, the
// closed list and the files as they were; once the disk takes writes again
// the same command is kept in the file. Private windows are not saved, so
// nothing stops them.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "platform/fs/fs.h"
#include "platform/fs/test_dir.h"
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

// Everything a refused command must leave as it was.
struct Seen {
  Value tabs;
  Value webviews;
  std::vector<std::string> windows;
  std::string session;
  std::string closed;
  Value closed_list;
  bool operator==(const Seen&) const = default;
};

Seen seen(WindowsApp& app, const std::filesystem::path& dir) {
  app.session().settle();
  Seen s;
  s.tabs = app.ok("main", "get_tabs");
  json::Array views;
  for (const auto& t : *s.tabs.as_array()) {
    const Value view = app.webview(*t["id"].as_string());
    views.push_back(view.is_null() ? Value() : Value(Object{{"visible", view["visible"]}, {"muted", view["muted"]}}));
  }
  s.webviews = Value(std::move(views));
  s.windows = app.window_labels();
  s.session = read_file(dir / "session.json");
  s.closed = read_file(dir / "closed.json");
  s.closed_list = app.ok("main", "get_closed_tabs");
  return s;
}

std::size_t tabs_changed_events(WindowsApp& app) {
  std::size_t n = 0;
  for (const auto& [name, target] : app.events()) n += name == "tabs-changed";
  return n;
}

struct Row {
  const char* cmd;
  // The arguments, from the ids of the window's tabs in strip order.
  std::function<Value(const std::vector<std::string>&)> args;
  int tabs = 3;
};

Value tab_args(const std::string& id, Object more = {}) {
  more.set("tabId", id);
  return Value(std::move(more));
}

TEST(SessionSaveFailure, AskedChangesAreUndoneAndAnswerTheSaveErrorThenKeptOnceTheDiskTakesThem) {
  const std::vector<Row> rows = {
      {"create_tab", [](const auto&) { return Value(Object{{"url", "d.example"}}); }},
      {"close_tab", [](const auto& ids) { return tab_args(ids[1]); }},
      {"close_tab", [](const auto& ids) { return tab_args(ids[0]); }, 1},
      {"close_other_tabs", [](const auto& ids) { return tab_args(ids[0]); }},
      {"close_tabs_to_right", [](const auto& ids) { return tab_args(ids[0]); }},
      {"move_tab", [](const auto& ids) { return tab_args(ids[2], Object{{"index", 0}}); }},
      {"duplicate_tab", [](const auto& ids) { return tab_args(ids[0]); }},
      {"set_tab_pinned", [](const auto& ids) { return tab_args(ids[2], Object{{"pinned", true}}); }},
      {"set_tab_muted", [](const auto& ids) { return tab_args(ids[1], Object{{"muted", true}}); }},
      {"set_tab_group", [](const auto& ids) { return tab_args(ids[0], Object{{"groupName", "Work"}, {"remove", false}}); }},
      {"reopen_tab", [](const auto&) { return Value(Object{}); }},
      {"create_window", [](const auto&) { return Value(Object{}); }},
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
    const Value args = row.args(ids);

    const Seen before = seen(app, dir.path());
    (void)app.events();
    block_session_saves(dir.path());
    auto refused = app.call("main", row.cmd, args);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().rfind("could not save " + (dir.path() / "session.json").string() + ": ", 0), 0u)
        << refused.error();
    EXPECT_EQ(tabs_changed_events(app), 0u);
    const Seen after = seen(app, dir.path());
    EXPECT_EQ(after.tabs, before.tabs);
    EXPECT_EQ(after.webviews, before.webviews);
    EXPECT_EQ(after.windows, before.windows);
    EXPECT_EQ(after.session, before.session);
    EXPECT_EQ(after.closed, before.closed);
    EXPECT_EQ(after.closed_list, before.closed_list);

    allow_session_saves(dir.path());
    app.ok("main", row.cmd, args);
    app.session().settle();
    if (std::string(row.cmd) == "create_window") {
      EXPECT_EQ(app.window_labels().size(), before.windows.size() + 1);
    } else {
      EXPECT_NE(app.ok("main", "get_tabs"), before.tabs) << "the command changed nothing";
    }
    EXPECT_EQ(app.session_file(), serialize_session_file(collect_session(app.state())));
  }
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
