// Tabs leaving their window through the real headless tool: a close, a move
// into another window and a move into a new window each deny the tab's
// waiting permission prompts; every close asks the page first, and a page
// that keeps the user keeps its tab (and a window its pages); the tab
// menu's popup shows its labels. Tabs across a restart: duplicated
// neighbours come back, and a reopened tab is always in closed.json or
// session.json. A page's text in its tab's address never reaches a stored
// address or the search engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/fs/fs.h"
#include "platform/json/json.h"
#include "tests/support/headless_app.h"

namespace parvello {
namespace {

namespace sfs = std::filesystem;
using json::Value;
using testing::HeadlessEnv;

class App : public testing::HeadlessApp {
 public:
  App(const HeadlessEnv& env, const sfs::path& data) : HeadlessApp(env, data, {"permission-changed"}) {}

  Value choose(const std::string& id) { return engine("", "menu-choose", json::Object{{"id", id}}); }
  // A camera request of the tab's page, left waiting for the user.
  Value ask_camera(const std::string& tab) {
    return engine(tab, "permission-requested", json::Object{{"kind", 2}, {"uri", "https://a.test/"}});
  }
  int permission_changes() {
    int n = 0;
    for (const auto& e : all_events()) n += e["event"] == Value("permission-changed");
    return n;
  }
  std::vector<Value> calls(const std::string& op) { return recorded_calls(op); }
  std::vector<std::string> windows() {
    std::vector<std::string> out;
    const Value all = state();
    for (const auto& w : *all["windows"].as_array()) out.push_back(*w["label"].as_string());
    return out;
  }
  // Every content webview's address and every address a webview was sent to.
  std::vector<std::string> loaded_addresses() {
    std::vector<std::string> out;
    const Value all = state();
    for (const auto& w : *all["windows"].as_array()) {
      for (const auto& v : *w["webviews"].as_array()) {
        if (v["kind"] == Value("content") && v["url"].as_string()) out.push_back(*v["url"].as_string());
      }
    }
    for (const auto& c : calls("navigate")) out.push_back(c["detail"].as_string() ? *c["detail"].as_string() : "");
    return out;
  }
  // The page asks before it goes (a `beforeunload` handler that asks).
  void asks_to_stay(const std::string& tab) { engine(tab, "leave-question", json::Object{{"asks", true}}); }
  // The user's answer to the page's question.
  void answer_leave(const std::string& tab, bool leave) { engine(tab, "leave-answer", json::Object{{"leave", leave}}); }
  // The user closes the window with the system's close button.
  Value close_by_user(const std::string& window) {
    return process().request(json::write(Value(json::Object{{"op", "engine"}, {"window", window}, {"event", "user-close"}})));
  }
  // The window goes, as when the system destroys it.
  Value destroy(const std::string& window) {
    return process().request(json::write(Value(json::Object{{"op", "engine"}, {"window", window}, {"event", "destroyed"}})));
  }
  // The private session a content webview browses in (null: none).
  Value private_session(const std::string& webview) {
    const Value all = state();
    for (const auto& w : *all["windows"].as_array()) {
      for (const auto& v : *w["webviews"].as_array()) {
        if (v["label"] == Value(webview)) return v["privateSession"];
      }
    }
    return Value("no such webview");
  }
  std::vector<std::string> ended_private_sessions() {
    std::vector<std::string> out;
    for (const auto& c : calls("end-private-session")) out.push_back(*c["detail"].as_string());
    return out;
  }
  bool has_window(const std::string& label) {
    const Value all = state();
    for (const auto& w : *all["windows"].as_array()) {
      if (w["label"] == Value(label)) return true;
    }
    return false;
  }
};

std::vector<std::string> tab_urls(const Value& tabs) {
  std::vector<std::string> out;
  for (const auto& t : *tabs.as_array()) out.push_back(t["url"].as_string() ? *t["url"].as_string() : "");
  return out;
}

std::vector<std::string> closed_urls(const Value& closed) {
  std::vector<std::string> out;
  for (const auto& t : *closed.as_array()) out.push_back(t["url"].as_string() ? *t["url"].as_string() : "");
  return out;
}

class TabsHeadless : public ::testing::Test {
 protected:
  sfs::path data() const { return env.root.path() / "data"; }
  HeadlessEnv env;
};

TEST_F(TabsHeadless, EveryWayOutOfAWindowDeniesTheTabsWaitingPrompts) {
  App app(env, data());
  ASSERT_TRUE(app.started());
  const std::string closed = app.open_tab("https://a.test/");
  const std::string moved = app.open_tab("https://a.test/two");
  const std::string alone = app.open_tab("https://a.test/three");
  const std::string other = *app.ok("create_window").as_string();

  struct Case {
    std::string tab;
    std::string cmd;
    Value args;
  };
  const std::vector<Case> cases{
      {closed, "close_tab", Value(json::Object{{"tabId", closed}})},
      {moved, "move_tab_to_window", Value(json::Object{{"tabId", moved}, {"window", other}, {"index", 0}})},
      {alone, "move_tab_to_new_window", Value(json::Object{{"tabId", alone}})},
  };
  for (const auto& c : cases) {
    auto request = app.ask_camera(c.tab);
    ASSERT_EQ(request["outcome"], Value("pending")) << c.cmd;
    ASSERT_EQ(app.ok("permission_prompts").as_array()->size(), 1u) << c.cmd;
    app.permission_changes();
    app.ok(c.cmd, c.args);
    // The webview is gone with the tab; what shows the drop is the broker's
    // list and its one change event (the deferral went with its webview).
    EXPECT_EQ(app.ok("permission_prompts"), Value(json::Array{})) << c.cmd;
    EXPECT_EQ(app.permission_changes(), 1) << c.cmd;
  }
}

// A window that goes takes its tabs' waiting prompts with it.
TEST_F(TabsHeadless, AWindowThatGoesDeniesItsTabsWaitingPrompts) {
  App app(env, data());
  ASSERT_TRUE(app.started());
  const std::string other = *app.ok("create_window").as_string();
  const std::string tab = app.open_tab("https://a.test/", other);
  ASSERT_EQ(app.ask_camera(tab)["outcome"], Value("pending"));
  ASSERT_EQ(app.ok("permission_prompts", json::Object{}, other).as_array()->size(), 1u);
  app.permission_changes();
  app.destroy(other);
  EXPECT_EQ(app.permission_changes(), 1);
}

// The private session: two private windows and a popup of one browse in one
// session, a tab moved between them stays in it, and it ends with the last
// of them: the engine is told (the pages' storage, sign-ins and caches go
// with it), the session's permission decisions are gone, and the next
// private window begins a new session that no page of the old one joins.
TEST_F(TabsHeadless, APrivateSessionEndsWithItsLastWindow) {
  App app(env, data());
  ASSERT_TRUE(app.started());
  const std::string normal = app.open_tab("https://n.test/");
  const std::string p1 = *app.ok("create_private_window").as_string();
  const std::string p2 = *app.ok("create_private_window").as_string();
  const std::string t1 = app.open_tab("https://a.test/", p1);
  const std::string t2 = app.open_tab("https://b.test/", p2);
  EXPECT_EQ(app.private_session(normal), Value());
  EXPECT_EQ(app.private_session(t1), Value(1));
  EXPECT_EQ(app.private_session(t2), Value(1));

  // A page's popup window browses in its opener's session.
  const auto before = app.windows().size();
  app.engine(t1, "new-window", json::Object{{"url", "https://p.test/"}, {"width", 400}, {"height", 300}});
  ASSERT_EQ(app.windows().size(), before + 1);
  const std::string popup = app.windows().back();
  app.ok("browser_ui_ready", json::Object{}, popup);
  const Value popup_tabs = app.ok("get_tabs", json::Object{}, popup);
  ASSERT_EQ(popup_tabs.as_array()->size(), 1u);
  EXPECT_EQ(app.private_session(*popup_tabs[0]["id"].as_string()), Value(1));

  // A decision taken in one private window holds in the others.
  app.ok("set_site_permission", json::Object{{"origin", "https://a.test"}, {"kind", "camera"}, {"state", "allow"}}, p1);
  EXPECT_EQ(app.ok("permission_sites", json::Object{}, p2), Value(json::Array{Value("https://a.test")}));

  // A tab moved to the other private window stays in the session, which
  // outlives the window it came from.
  app.ok("move_tab_to_window", json::Object{{"tabId", t1}, {"window", p2}, {"index", 0}}, p1);
  const Value moved = app.ok("get_tabs", json::Object{}, p2);
  const std::string moved_tab = *moved[0]["id"].as_string();
  EXPECT_EQ(moved[0]["url"], Value("https://a.test/"));
  EXPECT_EQ(app.private_session(moved_tab), Value(1));
  app.destroy(p1);
  app.destroy(p2);
  EXPECT_EQ(app.ended_private_sessions(), std::vector<std::string>{});
  EXPECT_EQ(app.ok("permission_sites", json::Object{}, popup), Value(json::Array{Value("https://a.test")}));

  // Its last window, the popup, ends it.
  app.destroy(popup);
  EXPECT_EQ(app.ended_private_sessions(), std::vector<std::string>{"1"});

  // The next private window starts with nothing of it.
  const std::string p3 = *app.ok("create_private_window").as_string();
  const std::string t3 = app.open_tab("https://a.test/", p3);
  EXPECT_EQ(app.private_session(t3), Value(2));
  EXPECT_EQ(app.ok("permission_sites", json::Object{}, p3), Value(json::Array{}));
  const Value rows = app.ok("tab_site_permissions", json::Object{{"tabId", t3}}, p3)["records"];
  ASSERT_TRUE(rows.as_array());
  for (const auto& row : *rows.as_array()) {
    if (row["kind"] == Value("camera")) {
      EXPECT_EQ(row["state"], Value("ask")) << json::write(row);
    }
  }
  EXPECT_EQ(app.ok("get_zoom", json::Object{}, p3), Value(1.0));
  app.destroy(p3);
  EXPECT_EQ(app.ended_private_sessions(), std::vector<std::string>{"2"});
  EXPECT_EQ(app.private_session(normal), Value());
}

// Every way of closing a tab asks its page first, as leaving it does. A
// page that keeps the user keeps its tab, neither closed nor recorded; one
// that lets go closes as before; a page that does not ask never waits.
TEST_F(TabsHeadless, EveryCloseAsksThePageAndStayingKeepsTheTab) {
  struct Case {
    std::string name;
    // Closes the tab that asks; `first` is the strip's first tab.
    std::function<Value(App&, const std::string& asking, const std::string& first)> close;
    // What stays when the asking page keeps the user, and what closes without a question.
    std::vector<std::string> kept;
    std::vector<std::string> closed_at_once;
  };
  const auto tab_args = [](const std::string& tab) { return Value(json::Object{{"tabId", tab}}); };
  const std::vector<Case> cases{
      {"close_tab", [&](App& a, const std::string& asking, const std::string&) { return a.call("close_tab", tab_args(asking)); },
       {"https://a.test/first", "https://a.test/asks", "https://a.test/last"}, {}},
      {"the tab menu's close",
       [&](App& a, const std::string& asking, const std::string&) {
         a.ok("show_tab_menu", tab_args(asking));
         return a.choose("ctx-tab-close");
       },
       {"https://a.test/first", "https://a.test/asks", "https://a.test/last"}, {}},
      {"close_other_tabs", [&](App& a, const std::string&, const std::string& first) { return a.call("close_other_tabs", tab_args(first)); },
       {"https://a.test/first", "https://a.test/asks"}, {"https://a.test/last"}},
      {"close_tabs_to_right", [&](App& a, const std::string&, const std::string& first) { return a.call("close_tabs_to_right", tab_args(first)); },
       {"https://a.test/first", "https://a.test/asks"}, {"https://a.test/last"}},
  };
  for (const auto& c : cases) {
    sfs::remove_all(data());
    App app(env, data());
    ASSERT_TRUE(app.started());
    const std::string first = app.open_tab("https://a.test/first");
    const std::string asking = app.open_tab("https://a.test/asks");
    app.open_tab("https://a.test/last");
    app.asks_to_stay(asking);
    app.calls("leave-question");

    // The page asks; the user stays.
    const Value pending = c.close(app, asking, first);
    EXPECT_EQ(app.calls("leave-question").size(), 1u) << c.name;
    EXPECT_EQ(tab_urls(app.ok("get_tabs")).size(), 3u) << c.name << ": nothing closes before the answer";
    app.answer_leave(asking, false);
    if (pending.find("pending")) {
      EXPECT_EQ(app.answer(pending), Value(json::Object{{"ok", Value()}})) << c.name;
    }
    EXPECT_EQ(tab_urls(app.ok("get_tabs")), c.kept) << c.name;
    EXPECT_EQ(closed_urls(app.ok("get_closed_tabs")), c.closed_at_once) << c.name << ": the stayed tab is not recorded";

    // Asked again, the user leaves: the tab closes and is recorded.
    const Value again = c.close(app, asking, first);
    app.answer_leave(asking, true);
    if (again.find("pending")) {
      EXPECT_EQ(app.answer(again), Value(json::Object{{"ok", Value()}})) << c.name;
    }
    const auto left = tab_urls(app.ok("get_tabs"));
    EXPECT_EQ(std::count(left.begin(), left.end(), "https://a.test/asks"), 0) << c.name;
    const auto closed = closed_urls(app.ok("get_closed_tabs"));
    EXPECT_NE(std::find(closed.begin(), closed.end(), "https://a.test/asks"), closed.end()) << c.name;
  }
}

// Closing a window (its close button, or the system's) asks each of its
// pages; one that keeps the user keeps the window open with every tab.
TEST_F(TabsHeadless, ClosingAWindowAsksItsPages) {
  App app(env, data());
  ASSERT_TRUE(app.started());
  app.open_tab("https://a.test/main");
  const std::string other = *app.ok("create_window").as_string();
  app.ok("browser_ui_ready", json::Object{}, other);
  const std::string plain = app.open_tab("https://b.test/plain", other);
  const std::string asking = app.open_tab("https://b.test/asks", other);
  app.asks_to_stay(asking);
  const auto other_tabs = [&] { return tab_urls(app.ok("get_tabs", json::Object{}, other)); };
  const auto before = other_tabs();

  // The interface's close button: the command answers, the page asks.
  EXPECT_EQ(app.ok("plugin:window|close", json::Object{}, other), Value());
  app.answer_leave(asking, false);
  EXPECT_TRUE(app.has_window(other));
  EXPECT_EQ(other_tabs(), before);
  EXPECT_EQ(app.ok("get_closed_tabs"), Value(json::Array{}));

  // The system's close button: the page lets go, the window closes and its
  // tabs become closed tabs.
  EXPECT_EQ(app.close_by_user(other), Value(true));
  EXPECT_TRUE(app.has_window(other)) << "waiting for the page";
  app.answer_leave(asking, true);
  EXPECT_FALSE(app.has_window(other));
  EXPECT_TRUE(app.has_window("main"));
  const auto closed = closed_urls(app.ok("get_closed_tabs"));
  EXPECT_NE(std::find(closed.begin(), closed.end(), "https://b.test/plain"), closed.end());
  EXPECT_NE(std::find(closed.begin(), closed.end(), "https://b.test/asks"), closed.end());
  (void)plain;
}

TEST_F(TabsHeadless, TheTabMenuPopupCarriesItsLabels) {
  App app(env, data());
  ASSERT_TRUE(app.started());
  const std::string tab = app.open_tab("https://a.test/");
  app.calls("popup-menu");
  EXPECT_EQ(app.ok("show_tab_menu", Value(json::Object{{"tabId", tab}})), Value());
  auto shown = app.calls("popup-menu");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0]["target"], Value("main"));
  EXPECT_EQ(shown[0]["detail"],
            Value("ctx-tab-duplicate=Duplicate,ctx-tab-pin=Pin tab,ctx-tab-mute=Mute site,"
                  "ctx-tab-new-group=New tab group,-,ctx-tab-new-window=Move tab to new window,-,"
                  "ctx-tab-close=Close tab"));
  EXPECT_EQ(app.choose("ctx-tab-duplicate"), Value(true));
  auto tabs = app.ok("get_tabs");
  ASSERT_EQ(tabs.as_array()->size(), 2u);
  EXPECT_EQ(tabs[1]["url"], Value("https://a.test/"));
}

TEST_F(TabsHeadless, DuplicatedNeighboursComeBackAfterARestart) {
  std::vector<std::string> saved;
  {
    App app(env, data());
    ASSERT_TRUE(app.started());
    // Ten tabs: five pages, each duplicated right beside itself.
    for (const char* path : {"one", "two", "three", "four"}) {
      const std::string tab = app.open_tab(std::string("https://a.test/") + path);
      app.ok("duplicate_tab", Value(json::Object{{"tabId", tab}}));
    }
    const std::string five = app.open_tab("https://a.test/five");
    app.ok("duplicate_tab", Value(json::Object{{"tabId", five}}));
    saved = tab_urls(app.ok("get_tabs"));
    ASSERT_EQ(saved.size(), 10u);
    app.exit();
  }
  App app(env, data());
  ASSERT_TRUE(app.started());
  EXPECT_EQ(app.ok("browser_ui_ready"), Value("restored"));
  EXPECT_EQ(tab_urls(app.ok("get_tabs")), saved);
}

// reopen_tab opens the tab whatever the disk says, and closed.json lets the
// record go only once session.json holds the tab: while the session cannot
// be written the record stays in closed.json, and the retry moves it over.
TEST_F(TabsHeadless, AReopenedTabIsAlwaysInOneOfTheTwoFiles) {
  App app(env, data());
  ASSERT_TRUE(app.started());
  app.open_tab("https://a.test/kept");
  const std::string gone = app.open_tab("https://a.test/closed");
  app.ok("close_tab", Value(json::Object{{"tabId", gone}}));
  const auto closed_file = [&] { return fs::read_file(data() / "closed.json").value_or("<missing>"); };
  const auto session_file = [&] { return fs::read_file(data() / "session.json").value_or("<missing>"); };
  ASSERT_NE(closed_file().find("https://a.test/closed"), std::string::npos);

  // session.json cannot be replaced while a folder stands in its place.
  sfs::remove(data() / "session.json");
  sfs::create_directories(data() / "session.json" / "in-the-way");
  EXPECT_EQ(app.ok("reopen_tab")["url"], Value("https://a.test/closed"));
  EXPECT_EQ(tab_urls(app.ok("get_tabs")).back(), "https://a.test/closed");
  EXPECT_EQ(app.ok("get_closed_tabs"), Value(json::Array{}));
  EXPECT_NE(closed_file().find("https://a.test/closed"), std::string::npos) << closed_file();

  // With the session writable, the retry saves the tab, then closed.json lets it go.
  sfs::remove_all(data() / "session.json");
  app.advance(10'000);
  EXPECT_NE(session_file().find("https://a.test/closed"), std::string::npos) << session_file();
  EXPECT_EQ(closed_file().find("https://a.test/closed"), std::string::npos) << closed_file();

  // On a good disk the reopened tab moves from one file to the other at once.
  const std::string again = app.open_tab("https://a.test/again");
  app.ok("close_tab", Value(json::Object{{"tabId", again}}));
  ASSERT_NE(closed_file().find("https://a.test/again"), std::string::npos);
  EXPECT_EQ(app.ok("reopen_tab")["url"], Value("https://a.test/again"));
  EXPECT_EQ(closed_file().find("https://a.test/again"), std::string::npos) << closed_file();
  EXPECT_NE(session_file().find("https://a.test/again"), std::string::npos) << session_file();
}

// A restore places a window's tabs and announces the strip once, whatever
// the number of tabs, for the window that restores the session and for a
// further window that takes its staged tabs. (Each event carries the whole
// strip.)
TEST_F(TabsHeadless, ARestoreAnnouncesEachWindowsTabsOnceWhateverTheirNumber) {
  struct Count {
    std::size_t restored = 0;
    std::size_t staged = 0;
  };
  std::vector<Count> counts;
  for (int n : {3, 150}) {
    sfs::remove_all(data());
    sfs::create_directories(data());
    json::Array window;
    for (int i = 0; i < n; ++i) {
      window.push_back(Value(json::Object{{"url", "https://a.test/" + std::to_string(i)}, {"pinned", i == 1}}));
    }
    const Value file = json::Object{{"windows", json::Array{Value(json::Object{{"tabs", window}}),
                                                             Value(json::Object{{"tabs", window}})}}};
    ASSERT_TRUE(fs::write_file_bytes(data() / "session.json", json::write(file)));
    App app(env, data());
    ASSERT_TRUE(app.started());
    app.listen("main", {"tabs-changed"});
    Count count;
    EXPECT_EQ(app.ok("browser_ui_ready"), Value("restored")) << n;
    for (const auto& e : app.all_events()) count.restored += e["event"] == Value("tabs-changed");
    const Value tabs = app.ok("get_tabs");
    ASSERT_EQ(tabs.as_array()->size(), static_cast<std::size_t>(n));
    EXPECT_EQ(tabs[0]["url"], Value("https://a.test/1"));  // pinned first
    EXPECT_EQ(tabs[static_cast<std::size_t>(n) - 1]["active"], Value(true));

    std::string other;
    const Value state = app.state();
    ASSERT_TRUE(state["windows"].as_array()) << json::write(state);
    for (const auto& w : *state["windows"].as_array()) {
      if (w["label"] != Value("main") && w["label"].as_string()) other = *w["label"].as_string();
    }
    ASSERT_FALSE(other.empty()) << n;
    app.listen(other, {"tabs-changed"});
    EXPECT_EQ(app.ok("browser_ui_ready", json::Object{}, other), Value("staged")) << n;
    for (const auto& e : app.all_events()) count.staged += e["event"] == Value("tabs-changed");
    EXPECT_EQ(app.ok("get_tabs", json::Object{}, other).as_array()->size(), static_cast<std::size_t>(n));
    counts.push_back(count);
  }
  // Each window hears its strip once, when browser_ui_ready answers.
  for (const Count& c : counts) {
    EXPECT_EQ(c.restored, 1u);
    EXPECT_EQ(c.staged, 1u);
  }
}

// A window the session brings back at start comes up without taking the
// keyboard from the window the user is typing in; one the user asks for
// (Ctrl+N) takes it.
TEST_F(TabsHeadless, ARestoredWindowLeavesTheKeyboardWhereItIs) {
  sfs::create_directories(data());
  ASSERT_TRUE(fs::write_file_bytes(data() / "session.json",
                                   R"({"windows":[{"tabs":[{"url":"https://a.test/1"}]},)"
                                   R"({"tabs":[{"url":"https://a.test/2"}]}]})"));
  App app(env, data());
  ASSERT_TRUE(app.started());
  // The windows that hold the keyboard and those there are.
  const auto windows = [&] {
    std::vector<std::string> focused, all;
    const Value state = app.state();
    for (const auto& w : *state["windows"].as_array()) {
      all.push_back(*w["label"].as_string());
      if (w["focused"] == Value(true)) focused.push_back(all.back());
    }
    return std::pair{focused, all};
  };
  const std::vector<std::string> before = windows().first;
  EXPECT_EQ(app.ok("browser_ui_ready"), Value("restored"));
  auto [focused, all] = windows();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(focused, before);
  EXPECT_EQ(app.ok("browser_ui_ready", json::Object{}, all[1]), Value("staged"));
  EXPECT_EQ(windows().first, before);

  const Value made = app.ok("create_window");
  ASSERT_TRUE(made.as_string()) << json::write(made);
  EXPECT_EQ(windows().first, std::vector<std::string>{*made.as_string()});
}

// A page can move its own tab to about:blank#<anything>. None of its text
// stays in a stored address (the tab's, the history's, the closed list's, the
// session's), and no tab made from one asks the search engine for anything:
// a duplicate (command and tab menu), Ctrl+W then Ctrl+Shift+T, a move into
// another window, a drag back, "Move tab to new window", a failed load's
// reload, and after a restart the restore and a reopen of an older run's
// record that holds the text (which opens nothing). Only typed text is a search.
TEST_F(TabsHeadless, APagesTextInItsTabsAddressNeverReachesTheSearchEngine) {
  const std::string receipt = "about:blank#receipt 4711 ann@example.test";
  const std::string search = "https://www.google.com/search";
  const auto searched = [&](App& app) {
    std::vector<std::string> hits;
    for (const auto& a : app.loaded_addresses()) {
      if (a.starts_with(search)) hits.push_back(a);
    }
    return hits;
  };
  const auto holds_text = [](const std::string& text) { return text.find("ann@example.test") != std::string::npos; };
  const auto tab_arg = [](const std::string& id) { return Value(json::Object{{"tabId", id}}); };
  {
    App app(env, data());
    ASSERT_TRUE(app.started());
    const std::string other = *app.ok("create_window").as_string();
    const std::string page = app.open_tab("https://shop.test/order");
    EXPECT_EQ(app.engine(page, "navigation-starting", json::Object{{"url", receipt}})["decision"], Value("proceed"));
    app.engine(page, "page-load", json::Object{{"phase", "finished"}, {"url", receipt}});
    EXPECT_EQ(app.ok("get_tabs").as_array()->back()["url"], Value("about:blank"));

    std::vector<std::string> opened;  // each tab made from the stored address
    opened.push_back(*app.ok("duplicate_tab", tab_arg(page))["url"].as_string());
    app.ok("show_tab_menu", tab_arg(page));
    app.choose("ctx-tab-duplicate");
    opened.push_back(*app.ok("get_tabs").as_array()->back()["url"].as_string());
    app.ok("close_tab", tab_arg(page));
    const Value reopened = app.ok("reopen_tab");
    opened.push_back(*reopened["url"].as_string());
    app.ok("move_tab_to_window",
           Value(json::Object{{"tabId", reopened["id"]}, {"window", other}, {"index", 0}}));
    const Value moved = app.ok("get_tabs", json::Object{}, other)[0];
    opened.push_back(*moved["url"].as_string());
    app.ok("begin_tab_drag", tab_arg(*moved["id"].as_string()), other);
    EXPECT_EQ(app.ok("drop_tab_into_window", Value(json::Object{{"index", 0}})), Value(true));
    app.ok("end_tab_drag", json::Object{}, other);
    const Value dragged = app.ok("get_tabs")[0];
    opened.push_back(*dragged["url"].as_string());
    app.ok("show_tab_menu", tab_arg(*dragged["id"].as_string()));
    app.choose("ctx-tab-new-window");
    const std::string fresh = app.windows().back();
    EXPECT_EQ(app.ok("browser_ui_ready", json::Object{}, fresh), Value("staged"));
    const Value alone = app.ok("get_tabs", json::Object{}, fresh)[0];
    opened.push_back(*alone["url"].as_string());
    const std::string alone_id = *alone["id"].as_string();
    app.engine(alone_id, "navigation-completed", json::Object{{"success", false}, {"webErrorStatus", 13}});
    ASSERT_EQ(app.ok("get_tabs", json::Object{}, fresh)[0]["target"]["kind"], Value("failed"));
    app.ok("reload_tab", tab_arg(alone_id), fresh);
    opened.push_back(*app.ok("get_tabs", json::Object{}, fresh)[0]["url"].as_string());
    EXPECT_EQ(opened, std::vector<std::string>(7, "about:blank"));

    EXPECT_EQ(searched(app), std::vector<std::string>{});
    for (const char* list : {"get_history", "get_closed_tabs"}) {
      EXPECT_FALSE(holds_text(json::write(app.ok(list)))) << list;
    }
    app.exit();
  }
  for (const char* file : {"session.json", "closed.json", "history.json"}) {
    EXPECT_FALSE(holds_text(fs::read_file(data() / file).value_or(""))) << file;
  }

  // An older run's files that hold the text: the restore brings back the
  // about: tab blank and the other at the refusal page, neither searched
  // for, and reopening the record opens nothing and says why.
  ASSERT_TRUE(fs::write_file_bytes(data() / "session.json", R"({"windows":[{"tabs":[{"url":")" + receipt +
                                                             R"("},{"url":"ann@example.test"},)"
                                                             R"({"url":"https://shop.test/kept"}]}]})"));
  ASSERT_TRUE(fs::write_file_bytes(
      data() / "closed.json",
      R"({"items":[{"url":")" + receipt + R"(","title":"Receipt","index":0,"closed_at":1}]})"));
  App app(env, data());
  ASSERT_TRUE(app.started());
  EXPECT_EQ(app.ok("browser_ui_ready"), Value("restored"));
  const std::vector<std::string> restored = {"about:blank", "ann@example.test", "https://shop.test/kept"};
  EXPECT_EQ(tab_urls(app.ok("get_tabs")), restored);
  EXPECT_EQ(app.ok("get_tabs")[1]["target"]["reason"], Value("refused"));
  EXPECT_EQ(app.err("reopen_tab"), "only a web address (http, https) or one of the browser's pages opens");
  EXPECT_EQ(tab_urls(app.ok("get_tabs")), restored);
  EXPECT_EQ(searched(app), std::vector<std::string>{});

  // Typed, the same words are a search: the check above can see one.
  app.ok("create_tab", Value(json::Object{{"url", "receipt 4711"}}));
  EXPECT_EQ(searched(app).size(), 1u) << json::write(app.ok("get_tabs"));
}

}  // namespace
}  // namespace parvello
