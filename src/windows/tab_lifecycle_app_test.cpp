// Closing, reopening, pinning, grouping, duplicating and moving tabs, the
// drag notes, the tab menu and split view, on the headless backend.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/fs/test_dir.h"
#include "src/store/closed_tabs.h"
#include "src/windows/browser_windows.h"
#include "src/windows/tabs.h"
#include "tests/support/browser_test_app.h"

namespace parvello {
namespace {

using json::Value;
using testing::WindowsApp;

Value args(std::string_view text) { return *json::parse(text); }

std::vector<std::string> ids_of(const Value& tabs) {
  std::vector<std::string> out;
  for (const auto& t : *tabs.as_array()) out.push_back(*t["id"].as_string());
  return out;
}

std::string active_id(const Value& tabs) {
  for (const auto& t : *tabs.as_array()) {
    if (t["active"] == Value(true)) return *t["id"].as_string();
  }
  return {};
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<ClosedTab> closed_list(const std::filesystem::path& dir) {
  auto parsed = parse_closed_tabs_file(read_file(dir / "closed.json"));
  return parsed ? *parsed : std::vector<ClosedTab>{};
}

// Opens web tabs a.example, b.example, … in the window; answers their ids.
std::vector<std::string> open_web_tabs(WindowsApp& app, const std::string& window, int count, char first = 'a') {
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) {
    const std::string url = std::string(1, static_cast<char>(first + i)) + ".example";
    out.push_back(*app.ok(window, "create_tab", Value(json::Object{{"url", url}}))["id"].as_string());
  }
  return out;
}

void set_flags(WindowsApp& app, const std::string& window, const std::string& id, bool pinned, bool muted = false) {
  app.state().strips.with([&](auto& strips) {
    TabRecord* t = find_tab(strip_for_window(strips, window), id);
    ASSERT_TRUE(t);
    t->pinned = pinned;
    t->muted = muted;
  });
}

Value tab_arg(const std::string& id) { return Value(json::Object{{"tabId", id}}); }

TEST(TabClosing, ClosingTheActiveTabActivatesTheLastAndKeepsARecord) {
  fs::testing::TestDir dir;
  WindowsApp app(dir.path());
  ASSERT_TRUE(app.start());
  auto ids = open_web_tabs(app, "main", 4);
  app.ok("main", "activate_tab", tab_arg(ids[1]));
  (void)app.events();
  EXPECT_EQ(app.ok("main", "close_tab", tab_arg(ids[1])), Value());
  auto tabs = app.ok("main", "get_tabs");
  EXPECT_EQ(ids_of(tabs), (std::vector<std::string>{ids[0], ids[2], ids[3]}));
  EXPECT_EQ(active_id(tabs), ids[3]);  // the last tab, not a neighbour
  EXPECT_TRUE(app.webview(ids[1]).is_null());
  EXPECT_EQ(app.webview(ids[3])["visible"], Value(true));
  auto closed = closed_list(dir.path());
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_EQ(closed[0].url, "https://b.example/");
  EXPECT_EQ(closed[0].index, 1u);

  // A tab that is not active: one tabs-changed, the active tab stays.
  (void)app.events();
  app.ok("main", "close_tab", tab_arg(ids[0]));
  EXPECT_EQ(app.events().size(), 1u);
  EXPECT_EQ(active_id(app.ok("main", "get_tabs")), ids[3]);
  EXPECT_EQ(app.call("main", "close_tab", tab_arg("tab-99")).error(), "unknown tab id: tab-99");
  EXPECT_EQ(app.call("main", "close_tab").error().find("invalid args `tabId`"), 0u);
}

TEST(TabClosing, TheOnlyTabLeavesANewTabPageAndPrivateClosesRecordNothing) {
  fs::testing::TestDir dir;
  WindowsApp app(dir.path());
  ASSERT_TRUE(app.start());
  auto only = open_web_tabs(app, "main", 1);
  app.ok("main", "close_tab", tab_arg(only[0]));
  auto tabs = app.ok("main", "get_tabs");
  ASSERT_EQ(tabs.as_array()->size(), 1u);
  EXPECT_EQ(tabs[0]["url"], Value("parvello//newtab"));
  EXPECT_EQ(tabs[0]["active"], Value(true));
  EXPECT_EQ(closed_list(dir.path()).size(), 1u);

  const std::string before = read_file(dir.path() / "closed.json");
  const std::string priv = *app.ok("main", "create_private_window").as_string();
  auto secret = open_web_tabs(app, priv, 2);
  app.ok(priv, "close_tab", tab_arg(secret[0]));
  EXPECT_EQ(read_file(dir.path() / "closed.json"), before);
}

TEST(TabClosing, TheListKeepsTheNewest25) {
  fs::testing::TestDir dir;
  WindowsApp app(dir.path());
  ASSERT_TRUE(app.start());
  for (int i = 0; i < 26; ++i) {
    auto id = *app.ok("main", "create_tab", Value(json::Object{{"url", "s" + std::to_string(i) + ".example"}}))["id"]
                   .as_string();
    app.ok("main", "close_tab", tab_arg(id));
  }
  auto closed = closed_list(dir.path());
  ASSERT_EQ(closed.size(), 25u);
  EXPECT_EQ(closed.front().url, "https://s1.example/");
  EXPECT_EQ(closed.back().url, "https://s25.example/");
}

TEST(TabClosing, BulkClosesIncludePinnedTabs) {
  fs::testing::TestDir dir;
  WindowsApp app(dir.path());
  ASSERT_TRUE(app.start());
  auto ids = open_web_tabs(app, "main", 5);
  set_flags(app, "main", ids[0], true);
  EXPECT_EQ(app.ok("main", "close_tabs_to_right", tab_arg(ids[4])), Value());
  EXPECT_EQ(ids_of(app.ok("main", "get_tabs")).size(), 5u);
  app.ok("main", "close_tabs_to_right", tab_arg(ids[3]));
  EXPECT_EQ(ids_of(app.ok("main", "get_tabs")), (std::vector<std::string>{ids[0], ids[1], ids[2], ids[3]}));
  app.ok("main", "close_other_tabs", tab_arg(ids[1]));
  auto tabs = app.ok("main", "get_tabs");
  EXPECT_EQ(ids_of(tabs), (std::vector<std::string>{ids[1]}));
  EXPECT_EQ(active_id(tabs), ids[1]);
  bool pinned_recorded = false;
  for (const auto& c : closed_list(dir.path())) pinned_recorded = pinned_recorded || c.pinned;
  EXPECT_TRUE(pinned_recorded);
}

TEST(TabClosing, ReopenPlacesTheTabAndKeepsWhatCannotOpen) {
  fs::testing::TestDir dir;
  {
    std::vector<ClosedTab> seeded(3);
    seeded[0].url = "   ";  // a blank address cannot open
    seeded[1] = ClosedTab{"https://pinned.example/", "P", 5, 1, std::string("https://pinned.example/f.ico"), true};
    seeded[2] = ClosedTab{"https://seven.example/", "Seven", 7, 2, std::nullopt, false};
    std::ofstream(dir.path() / "closed.json", std::ios::binary) << serialize_closed_tabs_file(seeded);
  }
  WindowsApp app(dir.path());
  ASSERT_TRUE(app.start());
  auto ids = open_web_tabs(app, "main", 3);
  set_flags(app, "main", ids[0], true);

  // Closed at 7, reopened into three tabs: last.
  auto seven = app.ok("main", "reopen_tab");
  EXPECT_EQ(seven["url"], Value("https://seven.example/"));
  EXPECT_EQ(ids_of(app.ok("main", "get_tabs")).back(), *seven["id"].as_string());
  // Pinned: joins the pinned zone, with its favicon.
  auto pinned = app.ok("main", "reopen_tab");
  EXPECT_EQ(pinned["pinned"], Value(true));
  EXPECT_EQ(pinned["favicon"], Value("https://pinned.example/f.ico"));
  auto order = ids_of(app.ok("main", "get_tabs"));
  EXPECT_EQ(order[0], ids[0]);
  EXPECT_EQ(order[1], *pinned["id"].as_string());
  // A blank address answers its error and stays listed.
  EXPECT_EQ(app.call("main", "reopen_tab").error(), "empty address");
  auto kept = closed_list(dir.path());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].url, "   ");
  EXPECT_EQ(app.ok("main", "get_closed_tabs").as_array()->size(), 1u);
}

TEST(TabClosing, ReopenWithAnEmptyListAnswersNullAndWritesTheFile) {
  fs::testing::TestDir dir;
  WindowsApp app(dir.path());
  ASSERT_TRUE(app.start());
  EXPECT_EQ(app.ok("main", "reopen_tab"), Value());
  EXPECT_EQ(closed_list(dir.path()).size(), 0u);
  EXPECT_NE(read_file(dir.path() / "closed.json"), "<missing>");
}

TEST(TabState, PinGroupToggleAndDuplicate) {
  fs::testing::TestDir dir;
  WindowsApp app(dir.path());
  ASSERT_TRUE(app.start());
  auto ids = open_web_tabs(app, "main", 5);  // P1 P2 U1 U2 U3
  set_flags(app, "main", ids[0], true);
  set_flags(app, "main", ids[1], true);
  (void)app.events();
  app.ok("main", "set_tab_pinned", args(R"({"tabId":")" + ids[3] + R"(","pinned":true})"));
  EXPECT_EQ(ids_of(app.ok("main", "get_tabs")), (std::vector<std::string>{ids[0], ids[1], ids[3], ids[2], ids[4]}));
  EXPECT_EQ(app.events().size(), 1u);
  app.ok("main", "set_tab_pinned", args(R"({"tabId":")" + ids[3] + R"(","pinned":true})"));
  EXPECT_TRUE(app.events().empty());
  EXPECT_EQ(app.call("main", "set_tab_pinned", args(R"({"tabId":"tab-99","pinned":true})")).error(),
            "unknown tab id: tab-99");
  EXPECT_FALSE(app.call("main", "set_tab_pinned", tab_arg(ids[3])));

  // Groups: defaults, empty text kept, removal.
  app.ok("main", "set_tab_group", args(R"({"tabId":")" + ids[2] + R"(","remove":false})"));
  auto t = app.ok("main", "get_tabs")[3];
  EXPECT_EQ(t["group_id"], Value("group-" + ids[2]));
  EXPECT_EQ(t["group_name"], Value("Tab group"));
  EXPECT_EQ(t["group_color"], Value("blue"));
  for (const auto& id : {ids[3], ids[4]}) {
    app.ok("main", "set_tab_group",
           args(R"({"tabId":")" + id + R"(","groupId":"group-)" + ids[2] + R"(","groupName":"","remove":false})"));
  }
  EXPECT_EQ(app.ok("main", "get_tabs")[4]["group_name"], Value(""));
  // Two collapsed, one expanded: toggling from the expanded one collapses all.
  app.state().strips.with([&](auto& strips) {
    for (auto& tab : strip_for_window(strips, "main").tabs) tab.group_collapsed = tab.id != ids[4];
  });
  app.ok("main", "toggle_tab_group", tab_arg(ids[4]));
  // Members take the opposite of that tab's flag; the others (collapsed here) are untouched.
  const Value collapsed = app.ok("main", "get_tabs");
  for (const auto& tab : *collapsed.as_array()) EXPECT_EQ(tab["group_collapsed"], Value(true));
  app.ok("main", "toggle_tab_group", tab_arg(ids[2]));
  const Value expanded = app.ok("main", "get_tabs");
  for (const auto& tab : *expanded.as_array()) {
    EXPECT_EQ(tab["group_collapsed"], Value(tab["group_id"].is_null())) << json::write(tab);
  }
  (void)app.events();
  app.ok("main", "set_tab_group", args(R"({"tabId":")" + ids[0] + R"(","remove":true})"));
  app.ok("main", "toggle_tab_group", tab_arg(ids[0]));
  EXPECT_TRUE(app.events().empty());

  // A pinned, muted tab's duplicate: right after it, pinned, its webview muted.
  app.ok("main", "set_tab_muted", args(R"({"tabId":")" + ids[1] + R"(","muted":true})"));
  auto copy = app.ok("main", "duplicate_tab", tab_arg(ids[1]));
  EXPECT_EQ(copy["pinned"], Value(true));
  EXPECT_EQ(copy["muted"], Value(true));
  EXPECT_EQ(copy["url"], Value("https://b.example/"));
  const std::string copy_id = *copy["id"].as_string();
  EXPECT_EQ(ids_of(app.ok("main", "get_tabs"))[2], copy_id);
  EXPECT_EQ(app.webview(copy_id)["muted"], Value(true));
  // The last tab's copy goes last.
  auto last = app.ok("main", "duplicate_tab", tab_arg(ids[4]));
  EXPECT_EQ(ids_of(app.ok("main", "get_tabs")).back(), *last["id"].as_string());
}

}  // namespace
}  // namespace parvello
