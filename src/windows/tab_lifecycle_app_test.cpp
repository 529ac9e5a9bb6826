// Closing, reopening, pinning, grouping, duplicating and moving tabs, the
// drag notes, the tab menu and split view, on the headless backend.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/fs/fs.h"
#include "platform/fs/test_dir.h"
#include "src/browser/leave_question.h"
#include "src/store/closed_tabs.h"
#include "src/tab_model/address.h"
#include "src/windows/browser_windows.h"
#include "src/windows/session.h"
#include "src/windows/tab_moves.h"
#include "src/windows/tab_closing.h"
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

// The window a webview is in; empty when there is no such webview.
std::string window_of(WindowsApp& app, const std::string& webview) {
  const auto* view = app.session().backend().webview(webview);
  return view ? view->window : std::string();
}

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

TEST(TabClosing, ReopenPlacesTheTabAndLetsGoWhatCanNeverOpen) {
  fs::testing::TestDir dir;
  {
    std::vector<ClosedTab> seeded(3);
    seeded[0].url = StoredAddress::kept("   ");  // a blank address cannot open
    seeded[1] = ClosedTab{StoredAddress::kept("https://pinned.example/"), "P", 5, 1, std::string("https://pinned.example/f.ico"), true, std::nullopt};
    seeded[2] = ClosedTab{StoredAddress::kept("https://seven.example/"), "Seven", 7, 2, std::nullopt, false, std::nullopt};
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
  // A blank address answers its error and leaves the list: it can never open.
  EXPECT_EQ(app.call("main", "reopen_tab").error(), "empty address");
  EXPECT_TRUE(closed_list(dir.path()).empty());
  EXPECT_TRUE(app.ok("main", "get_closed_tabs").as_array()->empty());
}

// A closed tab's address is stored data, never typed text: one that names
// no web page or browser page opens no tab (no blank one either), says why,
// and leaves the list, so the next reopen reaches the tab closed before it.
TEST(TabClosing, AReopenedAddressThatNamesNoPageOpensNothingAndLeavesTheList) {
  const std::vector<std::string> stored = {"https://a.example/older", "mailto:ann@example.test", "tel:+4930123456",
                                           "magnet:?xt=urn:btih:abc", "localhost:8741/page", "two words",
                                           "file:///home/ann/a.pdf"};
  fs::testing::TestDir dir;
  {
    std::vector<ClosedTab> seeded;
    for (std::size_t i = 0; i < stored.size(); ++i) {
      seeded.push_back(ClosedTab{StoredAddress::kept(stored[i]), "T", i + 1, 0, std::nullopt, false, std::nullopt});
    }
    std::ofstream(dir.path() / "closed.json", std::ios::binary) << serialize_closed_tabs_file(seeded);
  }
  WindowsApp app(dir.path());
  ASSERT_TRUE(app.start());
  open_web_tabs(app, "main", 1);
  const Value tabs = app.ok("main", "get_tabs");
  // Newest first: each refusal takes its record off, so the next reopen
  // reaches the one closed before it.
  for (std::size_t i = stored.size() - 1; i >= 1; --i) {
    auto refused = app.call("main", "reopen_tab");
    ASSERT_FALSE(refused) << stored[i];
    EXPECT_EQ(refused.error(), kOpensNoPage) << stored[i];
    EXPECT_EQ(closed_list(dir.path()).size(), i) << stored[i];
  }
  EXPECT_EQ(app.ok("main", "get_tabs"), tabs);
  EXPECT_EQ(app.ok("main", "reopen_tab")["url"], Value("https://a.example/older"));
  EXPECT_TRUE(closed_list(dir.path()).empty());
  // A closed blank tab opens blank again.
  open_web_tabs(app, "main", 1, 'x');
  const std::string last = *app.ok("main", "get_tabs").as_array()->back()["id"].as_string();
  app.state().strips.with([&](auto& strips) {
    TabRecord* t = find_tab(strip_for_window(strips, "main"), last);
    t->url = "about:blank";
    t->target = TabTarget::web("about:blank");
  });
  app.ok("main", "close_tab", tab_arg(last));
  EXPECT_EQ(app.ok("main", "reopen_tab")["url"], Value("about:blank"));
}

TEST(TabClosing, ReopenWithAnEmptyListAnswersNullAndWritesNothing) {
  fs::testing::TestDir dir;
  WindowsApp app(dir.path());
  ASSERT_TRUE(app.start());
  EXPECT_EQ(app.ok("main", "reopen_tab"), Value());
  EXPECT_EQ(read_file(dir.path() / "closed.json"), "<missing>");
  // Nor once the list has been used and emptied.
  auto ids = open_web_tabs(app, "main", 2);
  app.ok("main", "close_tab", tab_arg(ids[1]));
  app.ok("main", "reopen_tab");
  std::filesystem::remove(dir.path() / "closed.json");
  EXPECT_EQ(app.ok("main", "reopen_tab"), Value());
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "closed.json"));
}

// A reopened tab's record stays in closed.json until session.json holds the
// tab, whatever closed.json takes meanwhile; a tab reopened in a private
// window, which no session keeps, lets its record go at once.
TEST(TabClosing, AReopenedTabStaysInClosedJsonUntilTheSessionHoldsIt) {
  fs::testing::TestDir dir;
  WindowsApp app(dir.path());
  ASSERT_TRUE(app.start());
  auto ids = open_web_tabs(app, "main", 3);
  app.ok("main", "close_tab", tab_arg(ids[1]));
  app.ok("main", "close_tab", tab_arg(ids[2]));
  const auto urls = [&] {
    std::vector<std::string> out;
    for (const auto& t : closed_list(dir.path())) out.push_back(t.url.text());
    return out;
  };
  // session.json takes nothing: a folder stands where its temporary file goes.
  std::filesystem::create_directories(dir.path() / "session.json.tmp");
  EXPECT_EQ(app.ok("main", "reopen_tab")["url"], Value("https://c.example/"));
  EXPECT_EQ(urls(), (std::vector<std::string>{"https://b.example/", "https://c.example/"}));
  // Another close and an empty reopen later, closed.json still holds it.
  auto more = open_web_tabs(app, "main", 1, 'x');
  app.ok("main", "close_tab", tab_arg(more[0]));
  EXPECT_EQ(app.ok("main", "reopen_tab")["url"], Value("https://x.example/"));
  EXPECT_EQ(app.ok("main", "reopen_tab")["url"], Value("https://b.example/"));
  EXPECT_EQ(app.ok("main", "reopen_tab"), Value());
  auto held = urls();
  std::sort(held.begin(), held.end());
  EXPECT_EQ(held, (std::vector<std::string>{"https://b.example/", "https://c.example/", "https://x.example/"}));
  EXPECT_TRUE(app.ok("main", "get_closed_tabs").as_array()->empty());
  // Once the session holds them, their records go.
  std::filesystem::remove_all(dir.path() / "session.json.tmp");
  app.session().advance(kSessionRetryInterval);
  app.session().settle();
  EXPECT_EQ(urls(), std::vector<std::string>{});
  const auto saved = parse_session_file(*app.session_file());
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->windows.at(0).tabs.size(), 4u);

  // In a private window: out of closed.json at once, in no session.
  auto last = open_web_tabs(app, "main", 1, 'p');
  app.ok("main", "close_tab", tab_arg(last[0]));
  std::filesystem::create_directories(dir.path() / "session.json.tmp");
  const std::string priv = *app.ok("main", "create_private_window").as_string();
  EXPECT_EQ(app.ok(priv, "reopen_tab")["url"], Value("https://p.example/"));
  EXPECT_EQ(urls(), std::vector<std::string>{});
}

// While a reopened tab is being placed, a session saved meanwhile (here
// when its webview is built) does not yet hold it, so closed.json must still
// hold its record: the tab is in one of the two files at every moment.
TEST(TabClosing, ASessionSavedWhileAReopenedTabIsPlacedKeepsItsRecord) {
  fs::testing::TestDir dir;
  std::vector<std::string> missing;
  std::atomic<bool> reopening = false;
  testing::AppOptions options;
  options.after_content_webview_built = [&](const host::AppHost& app, const std::string&) {
    if (!reopening) return;
    save_session(app);
    const bool in_closed = [&] {
      for (const auto& t : closed_list(dir.path())) {
        if (t.url == "https://b.example/") return true;
      }
      return false;
    }();
    bool in_session = false;
    if (const auto text = fs::read_file(dir.path() / "session.json")) {
      if (const auto saved = parse_session_file(*text)) {
        for (const auto& w : saved->windows) {
          for (const auto& t : w.tabs) in_session = in_session || t.url == "https://b.example/";
        }
      }
    }
    if (!in_closed && !in_session) missing.push_back("https://b.example/");
  };
  WindowsApp app(dir.path(), options);
  ASSERT_TRUE(app.start());
  auto ids = open_web_tabs(app, "main", 2);
  app.ok("main", "close_tab", tab_arg(ids[1]));
  reopening = true;
  EXPECT_EQ(app.ok("main", "reopen_tab")["url"], Value("https://b.example/"));
  reopening = false;
  EXPECT_EQ(missing, std::vector<std::string>{});
  // Placed and saved: now only the session holds it.
  EXPECT_TRUE(closed_list(dir.path()).empty());
}

// A close or a reopen ended by a kill between its two writes leaves the tab
// in session.json and in closed.json. The next start keeps it open and lists
// it as closed no more, on screen and in closed.json; files written before
// tabs had keys start as they are.
TEST(TabClosing, AStartLeavesNoRestoredTabInTheClosedList) {
  struct Files {
    std::string session;
    std::string closed;
  };
  struct Case {
    std::string name;
    std::function<Files(const std::filesystem::path&)> make;
    std::vector<std::string> open;
    std::vector<std::string> closed;
  };
  const std::vector<Case> cases = {
      {"a close killed before the session took it",
       [](const std::filesystem::path& dir) {
         WindowsApp app(dir);
         EXPECT_TRUE(app.start());
         auto ids = open_web_tabs(app, "main", 2);
         Files files{*app.session_file(), ""};
         app.ok("main", "close_tab", tab_arg(ids[1]));
         files.closed = read_file(dir / "closed.json");
         return files;
       },
       {"https://a.example/", "https://b.example/"},
       {}},
      {"a reopen killed before closed.json let it go",
       [](const std::filesystem::path& dir) {
         WindowsApp app(dir);
         EXPECT_TRUE(app.start());
         auto ids = open_web_tabs(app, "main", 3);
         app.ok("main", "close_tab", tab_arg(ids[1]));
         app.ok("main", "close_tab", tab_arg(ids[2]));
         Files files{"", read_file(dir / "closed.json")};
         EXPECT_EQ(app.ok("main", "reopen_tab")["url"], Value("https://c.example/"));
         files.session = *app.session_file();
         return files;
       },
       {"https://a.example/", "https://c.example/"},
       {"https://b.example/"}},
      // A copy is a tab of its own: the original open again is not it.
      {"a duplicate closed in a run that ended in order",
       [](const std::filesystem::path& dir) {
         WindowsApp app(dir);
         EXPECT_TRUE(app.start());
         const auto ids = open_web_tabs(app, "main", 1);
         const Value copy = app.ok("main", "duplicate_tab", tab_arg(ids[0]));
         app.ok("main", "close_tab", tab_arg(*copy["id"].as_string()));
         return Files{*app.session_file(), read_file(dir / "closed.json")};
       },
       {"https://a.example/"},
       {"https://a.example/"}},
      // The second window comes back staged, waiting for its interface.
      {"a window's close killed before the session let it go",
       [](const std::filesystem::path& dir) {
         WindowsApp app(dir);
         EXPECT_TRUE(app.start());
         open_web_tabs(app, "main", 1);
         const std::string other = *app.ok("main", "create_window").as_string();
         open_web_tabs(app, other, 2, 'm');
         Files files{*app.session_file(), ""};
         app.engine(Value(json::Object{{"event", "destroyed"}, {"window", other}}));
         files.closed = read_file(dir / "closed.json");
         return files;
       },
       {"https://a.example/"},
       {}},
      {"files without keys",
       [](const std::filesystem::path&) {
         return Files{R"({"windows":[{"tabs":[{"url":"https://a.example/"},{"url":"https://b.example/"}]}]})",
                      R"({"items":[{"url":"https://b.example/","title":"B","index":1,"closed_at":1}]})"};
       },
       {"https://a.example/", "https://b.example/"},
       {"https://b.example/"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::testing::TestDir before;
    const Files files = c.make(before.path());
    ASSERT_FALSE(files.session.empty());
    fs::testing::TestDir dir;
    std::ofstream(dir.path() / "session.json", std::ios::binary) << files.session;
    std::ofstream(dir.path() / "closed.json", std::ios::binary) << files.closed;
    WindowsApp app(dir.path());
    ASSERT_TRUE(app.start());
    EXPECT_EQ(app.ok("main", "browser_ui_ready"), Value("restored"));
    const Value tabs = app.ok("main", "get_tabs");
    std::vector<std::string> open;
    for (const auto& t : *tabs.as_array()) open.push_back(*t["url"].as_string());
    EXPECT_EQ(open, c.open);
    const Value closed = app.ok("main", "get_closed_tabs");
    std::vector<std::string> listed;
    for (const auto& t : *closed.as_array()) listed.push_back(*t["url"].as_string());
    EXPECT_EQ(listed, c.closed);
    std::vector<std::string> kept;
    for (const auto& t : closed_list(dir.path())) kept.push_back(t.url.text());
    EXPECT_EQ(kept, c.closed);
  }
}

// The tabs of a closed window are closed tabs: kept in strip order, so the
// reopen brings back its last tab first. Not for a private window, and not
// for the last window (the session keeps its tabs) or at exit.
TEST(TabClosing, ClosingAWindowKeepsItsTabsAsClosedTabs) {
  fs::testing::TestDir dir;
  WindowsApp app(dir.path());
  ASSERT_TRUE(app.start());
  const auto first = open_web_tabs(app, "main", 1);
  const std::string other = *app.ok("main", "create_window").as_string();
  auto gone = open_web_tabs(app, other, 2, 'm');
  set_flags(app, other, gone[0], true);
  const std::string priv = *app.ok("main", "create_private_window").as_string();
  open_web_tabs(app, priv, 1, 's');
  app.engine(Value(json::Object{{"event", "destroyed"}, {"window", priv}}));
  EXPECT_EQ(read_file(dir.path() / "closed.json"), "<missing>");

  app.engine(Value(json::Object{{"event", "destroyed"}, {"window", other}}));
  auto closed = closed_list(dir.path());
  ASSERT_EQ(closed.size(), 2u);
  EXPECT_EQ(closed[0].url, "https://m.example/");
  EXPECT_TRUE(closed[0].pinned);
  EXPECT_EQ(closed[1].url, "https://n.example/");
  EXPECT_EQ(closed[1].index, 1u);
  EXPECT_EQ(parse_session_file(*app.session_file())->windows.size(), 1u);
  EXPECT_EQ(app.ok("main", "reopen_tab")["url"], Value("https://n.example/"));
  EXPECT_EQ(app.ok("main", "reopen_tab")["url"], Value("https://m.example/"));

  // A window still waiting for its interface takes its staged tabs along.
  const std::string moved_to = *app.ok("main", "move_tab_to_new_window", tab_arg(first[0])).as_string();
  app.engine(Value(json::Object{{"event", "destroyed"}, {"window", moved_to}}));
  ASSERT_EQ(closed_list(dir.path()).size(), 1u);
  EXPECT_EQ(closed_list(dir.path())[0].url, "https://a.example/");

  // The last window's tabs stay in the session, not in the list.
  const std::string before = read_file(dir.path() / "closed.json");
  const std::string session_before = *app.session_file();
  app.engine(Value(json::Object{{"event", "destroyed"}, {"window", "main"}}));
  EXPECT_EQ(read_file(dir.path() / "closed.json"), before);
  EXPECT_EQ(*app.session_file(), session_before);
}

// At exit every window closes; none of their tabs is a closed tab.
TEST(TabClosing, ExitKeepsNoWindowsTabsAsClosed) {
  fs::testing::TestDir dir;
  WindowsApp app(dir.path());
  ASSERT_TRUE(app.start());
  open_web_tabs(app, "main", 1);
  const std::string other = *app.ok("main", "create_window").as_string();
  open_web_tabs(app, other, 2, 'm');
  ASSERT_TRUE(app.session().exit());
  EXPECT_EQ(read_file(dir.path() / "closed.json"), "<missing>");
  EXPECT_EQ(parse_session_file(*app.session_file())->windows.size(), 2u);
}

// The engine calls of one kind ("leave-question", "let-go", ...) since the
// last look, by target.
std::vector<std::string> calls_of(WindowsApp& app, std::vector<Value>& seen, const std::string& op) {
  const Value calls = app.session().take_calls();
  for (const auto& c : *calls.as_array()) seen.push_back(c);
  std::vector<std::string> out;
  for (const auto& c : seen) {
    if (c["op"] == Value(op)) out.push_back(*c["target"].as_string());
  }
  return out;
}

// A window the user closes asks every page before any of them goes: a Leave
// on one and a Stay on a later one keep the window with every page as it
// was, none told it was unloaded; a tab whose page asks comes to the front
// for its question. Only once every page has let go do they go, and the
// window with them.
TEST(TabClosing, AWindowAsksEveryPageBeforeAnyGoes) {
  fs::testing::TestDir dir;
  WindowsApp app(dir.path());
  ASSERT_TRUE(app.start());
  open_web_tabs(app, "main", 1);
  const std::string other = *app.ok("main", "create_window").as_string();
  const auto ids = open_web_tabs(app, other, 3, 'm');  // m asks, n does not, o asks; o is active
  for (const auto& asking : {ids[0], ids[2]}) {
    app.engine(Value(json::Object{{"webview", asking}, {"event", "leave-question"}, {"asks", true}}));
  }
  const auto answer = [&](const std::string& tab, bool leave) {
    app.engine(Value(json::Object{{"webview", tab}, {"event", "leave-answer"}, {"leave", leave}}));
  };
  const auto active = [&] { return active_id(app.ok(other, "get_tabs")); };
  std::vector<Value> seen;
  (void)calls_of(app, seen, "");
  seen.clear();

  app.engine(Value(json::Object{{"event", "user-close"}, {"window", other}}));
  EXPECT_EQ(calls_of(app, seen, "leave-question"), std::vector<std::string>{ids[0]});
  EXPECT_EQ(active(), ids[0]) << "the asking tab is brought to the front";
  answer(ids[0], true);
  EXPECT_EQ(calls_of(app, seen, "leave-question"), (std::vector<std::string>{ids[0], ids[2]}));
  for (const auto& id : ids) {
    const auto probed = calls_of(app, seen, "leave-probe");
    EXPECT_NE(std::find(probed.begin(), probed.end(), id), probed.end()) << id << " asked";
  }
  EXPECT_EQ(active(), ids[2]);
  EXPECT_EQ(calls_of(app, seen, "let-go"), std::vector<std::string>{}) << "a Leave lets nothing go yet";
  answer(ids[2], false);
  EXPECT_EQ(calls_of(app, seen, "let-go"), std::vector<std::string>{}) << "a Stay keeps every page";
  EXPECT_EQ(ids_of(app.ok(other, "get_tabs")), ids);
  for (const auto& id : ids) EXPECT_FALSE(app.webview(id).is_null()) << id;
  EXPECT_EQ(read_file(dir.path() / "closed.json"), "<missing>");
  auto labels = app.window_labels();
  EXPECT_NE(std::find(labels.begin(), labels.end(), other), labels.end());

  // Again, every page lets go: then, and only then, they go with the window.
  seen.clear();
  app.engine(Value(json::Object{{"event", "user-close"}, {"window", other}}));
  answer(ids[0], true);
  EXPECT_EQ(calls_of(app, seen, "let-go"), std::vector<std::string>{});
  answer(ids[2], true);
  EXPECT_EQ(calls_of(app, seen, "let-go"), ids);
  std::size_t last_question = 0;
  std::size_t first_let_go = seen.size();
  for (std::size_t i = 0; i < seen.size(); ++i) {
    if (seen[i]["op"] == Value("leave-question")) last_question = i;
    if (seen[i]["op"] == Value("let-go")) first_let_go = std::min(first_let_go, i);
  }
  EXPECT_LT(last_question, first_let_go);
  labels = app.window_labels();
  EXPECT_EQ(std::find(labels.begin(), labels.end(), other), labels.end());
  EXPECT_EQ(closed_list(dir.path()).size(), ids.size());
}

// A tab moved to another window while its old window asks its pages is no
// longer that window's: it stays live where it went when the window goes.
TEST(TabClosing, ATabMovedOutWhileItsWindowAsksStaysLive) {
  fs::testing::TestDir dir;
  WindowsApp app(dir.path());
  ASSERT_TRUE(app.start());
  open_web_tabs(app, "main", 1);
  const std::string other = *app.ok("main", "create_window").as_string();
  const auto ids = open_web_tabs(app, other, 2, 'm');  // m asks
  app.engine(Value(json::Object{{"webview", ids[0]}, {"event", "leave-question"}, {"asks", true}}));
  std::vector<Value> seen;
  (void)calls_of(app, seen, "");
  seen.clear();

  app.engine(Value(json::Object{{"event", "user-close"}, {"window", other}}));
  ASSERT_EQ(calls_of(app, seen, "leave-question"), std::vector<std::string>{ids[0]});
  app.ok(other, "move_tab_to_window", Value(json::Object{{"tabId", ids[1]}, {"window", "main"}, {"index", 1}}));
  app.engine(Value(json::Object{{"webview", ids[0]}, {"event", "leave-answer"}, {"leave", true}}));
  EXPECT_EQ(calls_of(app, seen, "let-go"), std::vector<std::string>{ids[0]});
  const auto labels = app.window_labels();
  EXPECT_EQ(std::find(labels.begin(), labels.end(), other), labels.end());
  EXPECT_EQ(window_of(app, ids[1]), "main");
}

// A page that never says whether it would ask (its renderer hangs) is taken
// as asking nothing once kLeaveProbeBound has passed: it never holds its tab.
TEST(TabClosing, AHungPageDoesNotHoldItsTab) {
  fs::testing::TestDir dir;
  WindowsApp app(dir.path());
  ASSERT_TRUE(app.start());
  const auto ids = open_web_tabs(app, "main", 2);
  app.engine(Value(json::Object{{"webview", ids[1]}, {"event", "leave-question"}, {"hangs", true}}));
  auto closing = app.session().invoke("main", "close_tab", tab_arg(ids[1]));
  ASSERT_FALSE(closing.result) << "waiting for the page";
  app.session().advance(std::chrono::duration_cast<std::chrono::milliseconds>(kLeaveProbeBound) -
                        std::chrono::milliseconds(1));
  EXPECT_FALSE(app.session().answer(closing.id));
  app.session().advance(std::chrono::milliseconds(1));
  const auto done = app.session().answer(closing.id);
  ASSERT_TRUE(done);
  EXPECT_TRUE(*done);
  EXPECT_EQ(ids_of(app.ok("main", "get_tabs")), std::vector<std::string>{ids[0]});
}

// An exit is no close. A tab whose close was under way when the exit began
// (its page's question still up, answered as the windows go) stays in the
// session the exit writes, and never reaches closed.json: it is in exactly
// one of the two files.
TEST(TabClosing, ACloseThatEndsOnceTheExitBeganLeavesTheTabInTheSession) {
  fs::testing::TestDir dir;
  std::shared_ptr<std::optional<TabLetGo>> let_go = std::make_shared<std::optional<TabLetGo>>();
  testing::AppOptions options;
  // The close ends while the windows go, after the exit saved the session.
  options.on_window_created = [let_go](host::AppHost& app, const host::HostWindow& window) {
    window.on_window_event([app, let_go](const host::WindowEvent& event) {
      if (event.kind != host::WindowEvent::Kind::CloseRequested || !*let_go || !app.exiting()) return;
      (void)close_tab_in_window(app, *app.try_state<BrowserState>(), **let_go);
    });
  };
  WindowsApp app(dir.path(), options);
  ASSERT_TRUE(app.start());
  const auto ids = open_web_tabs(app, "main", 2);
  app.host().spawn_task([](host::AppHost host, std::shared_ptr<std::optional<TabLetGo>> out,
                           std::string tab) -> runtime::Task<void> {
    *out = co_await ask_tab_to_close(host, host.try_state<BrowserState>(), std::move(tab));
  }(app.host(), let_go, ids[1]));
  app.session().settle();
  ASSERT_TRUE(*let_go);

  ASSERT_TRUE(app.session().exit());
  const auto session = parse_session_file(*app.session_file());
  ASSERT_TRUE(session);
  ASSERT_EQ(session->windows.size(), 1u);
  EXPECT_EQ(session->windows[0].tabs.size(), 2u) << "the exit keeps both tabs";
  EXPECT_EQ(read_file(dir.path() / "closed.json"), "<missing>") << "and closes none";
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


std::vector<std::string> order_after(std::vector<std::string> names, std::vector<bool> pinned, const std::string& id,
                                     std::size_t index) {
  WindowTabs strip;
  for (std::size_t i = 0; i < names.size(); ++i) {
    TabRecord t;
    t.id = names[i];
    t.pinned = pinned.empty() ? false : pinned[i];
    strip.tabs.push_back(t);
  }
  EXPECT_TRUE(reorder_tab_record(strip, id, index));
  std::vector<std::string> out;
  for (const auto& t : strip.tabs) out.push_back(t.id);
  return out;
}

TEST(TabMoves, ReorderKeepsThePinnedZone) {
  using V = std::vector<std::string>;
  const V abcd{"A", "B", "C", "D"};
  EXPECT_EQ(order_after(abcd, {}, "A", 2), (V{"B", "A", "C", "D"}));
  EXPECT_EQ(order_after(abcd, {}, "A", 4), (V{"B", "C", "D", "A"}));
  EXPECT_EQ(order_after(abcd, {}, "D", 0), (V{"D", "A", "B", "C"}));
  EXPECT_EQ(order_after(abcd, {}, "D", 3), abcd);
  EXPECT_EQ(order_after(abcd, {}, "D", 4), abcd);
  EXPECT_EQ(order_after(abcd, {}, "B", 1), abcd);
  EXPECT_EQ(order_after(abcd, {}, "B", 2), abcd);
  EXPECT_EQ(order_after(abcd, {}, "B", 99), (V{"A", "C", "D", "B"}));
  const V pinned{"P1", "P2", "U1", "U2"};
  const std::vector<bool> flags{true, true, false, false};
  EXPECT_EQ(order_after(pinned, flags, "U2", 0), (V{"P1", "P2", "U2", "U1"}));
  EXPECT_EQ(order_after(pinned, flags, "P1", 4), (V{"P2", "P1", "U1", "U2"}));
  WindowTabs empty;
  EXPECT_FALSE(reorder_tab_record(empty, "A", 0));
}

TEST(TabMoves, MoveWithinAndBetweenWindows) {
  fs::testing::TestDir dir;
  WindowsApp app(dir.path());
  ASSERT_TRUE(app.start());
  auto ids = open_web_tabs(app, "main", 3);
  (void)app.events();
  app.ok("main", "move_tab", args(R"({"tabId":")" + ids[0] + R"(","index":3})"));
  EXPECT_EQ(ids_of(app.ok("main", "get_tabs")), (std::vector<std::string>{ids[1], ids[2], ids[0]}));
  EXPECT_EQ(app.events().size(), 1u);
  EXPECT_FALSE(app.call("main", "move_tab", args(R"({"tabId":")" + ids[0] + R"(","index":-1})")));
  EXPECT_EQ(app.call("main", "move_tab", args(R"({"tabId":"tab-99","index":0})")).error(), "unknown tab id: tab-99");
  // Own window's label: as move_tab.
  app.ok("main", "move_tab_to_window", args(R"({"tabId":")" + ids[0] + R"(","window":"main","index":0})"));
  EXPECT_EQ(ids_of(app.ok("main", "get_tabs")).front(), ids[0]);

  const std::string other = *app.ok("main", "create_window").as_string();
  auto there = open_web_tabs(app, other, 2, 'x');
  set_flags(app, other, there[0], true);
  set_flags(app, "main", ids[2], true, true);
  app.state().strips.with([&](auto& strips) { find_tab(strip_for_window(strips, "main"), ids[2])->title = "Seen"; });
  app.ok("main", "set_tab_group", args(R"({"tabId":")" + ids[2] + R"(","remove":false})"));
  // A pinned tab dropped at 5 in a window with one pinned tab: position 1,
  // the same tab with its page, title and sound kept; its group stays behind.
  app.ok("main", "move_tab_to_window", args(R"({"tabId":")" + ids[2] + R"(","window":")" + other + R"(","index":5})"));
  auto target = app.ok(other, "get_tabs");
  ASSERT_EQ(target.as_array()->size(), 3u);
  EXPECT_EQ(target[1]["id"], Value(ids[2]));
  EXPECT_EQ(target[1]["pinned"], Value(true));
  EXPECT_EQ(target[1]["muted"], Value(true));
  EXPECT_EQ(target[1]["title"], Value("Seen"));
  EXPECT_EQ(target[1]["url"], Value("https://c.example/"));
  EXPECT_TRUE(target[1]["group_id"].is_null()) << json::write(target[1]);
  EXPECT_EQ(target[1]["group_collapsed"], Value(false));
  EXPECT_EQ(active_id(target), ids[2]);
  EXPECT_EQ(app.webview(ids[2])["muted"], Value(true));
  EXPECT_EQ(ids_of(app.ok("main", "get_tabs")).size(), 2u);

  EXPECT_EQ(app.call("main", "move_tab_to_window", args(R"({"tabId":")" + ids[0] + R"(","window":"nowhere","index":0})"))
                .error(),
            "no window labelled `nowhere`");
}

// Every tab made from a stored address (a closed tab's, a duplicated or moved
// tab's, one waiting for its new window) opens the page it names; text that
// names none (an older run's, or a planted file's) opens a blank page for a
// copy of a tab, and nothing for a closed tab: never a search of it. Typed
// text is still typed.
TEST(TabOpening, AStoredAddressIsNeverReadAsTypedText) {
  fs::testing::TestDir dir;
  const std::string receipt = "about:blank#receipt 4711 ann@example.test";
  {
    std::vector<ClosedTab> seeded(2);
    seeded[0] = ClosedTab{StoredAddress::kept(receipt), "Receipt", 0, 1, std::nullopt, false, std::nullopt};
    seeded[1] = ClosedTab{StoredAddress::kept("https://shop.test/order"), "Order", 0, 2, std::nullopt, false, std::nullopt};
    std::ofstream(dir.path() / "closed.json", std::ios::binary) << serialize_closed_tabs_file(seeded);
  }
  WindowsApp app(dir.path());
  ASSERT_TRUE(app.start());
  const auto ids = open_web_tabs(app, "main", 4);
  app.state().strips.with([&](auto& strips) {
    for (const auto& id : ids) {
      TabRecord* t = find_tab(strip_for_window(strips, "main"), id);
      t->url = receipt;
      t->target = TabTarget::web(receipt);
    }
  });
  const std::string other = *app.ok("main", "create_window").as_string();

  // Each new tab: its address, its target and what its webview loads.
  std::vector<std::string> opened;
  const auto note = [&](const Value& tab) {
    const std::string id = *tab["id"].as_string();
    opened.push_back(*tab["url"].as_string() + " " + *tab["target"]["kind"].as_string() + " " +
                     json::write(app.webview(id)["url"]));
    return id;
  };
  note(app.ok("main", "reopen_tab"));
  EXPECT_EQ(app.call("main", "reopen_tab").error(), kOpensNoPage);
  note(app.ok("main", "duplicate_tab", tab_arg(ids[0])));
  app.ok("main", "move_tab_to_window", args(R"({"tabId":")" + ids[1] + R"(","window":")" + other + R"(","index":0})"));
  // A moved tab opens nothing: its page goes along as it is.
  EXPECT_EQ(app.ok(other, "get_tabs")[0]["id"], Value(ids[1]));
  EXPECT_EQ(app.webview(ids[1])["url"], Value("https://b.example/"));

  const std::string blank = R"(about:blank web "about:blank")";
  EXPECT_EQ(opened, (std::vector<std::string>{R"(https://shop.test/order web "https://shop.test/order")", blank}));
  // Typed, the same text is a search.
  const Value typed = app.ok("main", "create_tab", Value(json::Object{{"url", receipt}}));
  EXPECT_EQ(typed["url"].as_string()->rfind("https://www.google.com/search?q=about%3Ablank", 0), 0u) << json::write(typed);
}

TEST(TabMoves, PrivacyDecidesWhoTakesATab) {
  fs::testing::TestDir dir;
  WindowsApp app(dir.path());
  ASSERT_TRUE(app.start());
  auto normal = open_web_tabs(app, "main", 2);
  const std::string p1 = *app.ok("main", "create_private_window").as_string();
  const std::string p2 = *app.ok("main", "create_private_window").as_string();
  auto secret = open_web_tabs(app, p1, 1);
  EXPECT_EQ(app.call("main", "move_tab_to_window",
                     Value(json::Object{{"tabId", normal[0]}, {"window", p1}, {"index", 0}}))
                .error(),
            "`" + p1 + "` cannot receive a tab from `main`: a different profile, or one of them is private");
  EXPECT_EQ(app.call(p1, "move_tab_to_window", Value(json::Object{{"tabId", secret[0]}, {"window", "main"}, {"index", 0}}))
                .error(),
            "`main` cannot receive a tab from `" + p1 + "`: a different profile, or one of them is private");
  EXPECT_EQ(ids_of(app.ok("main", "get_tabs")), normal);

  // Private to private: the same tab and page; the only tab leaves a New Tab page behind.
  app.ok(p1, "move_tab_to_window", Value(json::Object{{"tabId", secret[0]}, {"window", p2}, {"index", 0}}));
  auto moved = app.ok(p2, "get_tabs");
  ASSERT_EQ(moved.as_array()->size(), 1u);
  EXPECT_EQ(moved[0]["url"], Value("https://a.example/"));
  EXPECT_EQ(moved[0]["id"], Value(secret[0]));
  EXPECT_EQ(window_of(app, secret[0]), p2);
  ASSERT_TRUE(app.session().backend().webview(secret[0]));
  EXPECT_TRUE(app.session().backend().webview(secret[0])->private_session.has_value());
  auto left = app.ok(p1, "get_tabs");
  ASSERT_EQ(left.as_array()->size(), 1u);
  EXPECT_EQ(left[0]["url"], Value("parvello//newtab"));
}

// The calls made on one webview since the last look, as "op detail".
std::vector<std::string> calls_on(WindowsApp& app, const std::string& label) {
  std::vector<std::string> out;
  const Value calls = app.session().take_calls();
  for (const auto& c : *calls.as_array()) {
    if (c["target"] == Value(label)) out.push_back(*c["op"].as_string() + " " + *c["detail"].as_string());
  }
  return out;
}

bool has_call(const std::vector<std::string>& calls, std::string_view op) {
  return std::ranges::any_of(calls, [&](const std::string& c) { return c.starts_with(op); });
}

// A tab moved to another window takes its live page along, whichever way it
// goes (the menu's next window, a drop, a new window): the same tab and
// webview, no load, no close and no leave-page question; the page takes the
// target window's zoom, and its reports reach the window it is in now.
TEST(TabMoves, ALiveTabTakesItsPageAlong) {
  fs::testing::TestDir dir;
  WindowsApp app(dir.path());
  ASSERT_TRUE(app.start());
  auto ids = open_web_tabs(app, "main", 3);
  const std::string other = *app.ok("main", "create_window").as_string();
  open_web_tabs(app, other, 1, 'x');
  app.ok(other, "zoom_window", Value(json::Object{{"direction", "in"}}));
  app.ok(other, "zoom_window", Value(json::Object{{"direction", "in"}}));
  app.engine(Value(json::Object{{"event", "user-edit"}, {"webview", ids[1]}}));
  app.engine(Value(json::Object{{"event", "leave-question"}, {"webview", ids[1]}}));
  (void)app.session().take_calls();

  app.ok("main", "move_tab_to_window", args(R"({"tabId":")" + ids[1] + R"(","window":")" + other + R"(","index":0})"));
  auto there = app.ok(other, "get_tabs");
  EXPECT_EQ(ids_of(there).front(), ids[1]);
  EXPECT_EQ(active_id(there), ids[1]);
  EXPECT_EQ(ids_of(app.ok("main", "get_tabs")), (std::vector<std::string>{ids[0], ids[2]}));
  const auto* view = app.session().backend().webview(ids[1]);
  ASSERT_TRUE(view);
  EXPECT_EQ(view->window, other);
  EXPECT_EQ(view->url, "https://b.example/");
  EXPECT_TRUE(view->visible);
  EXPECT_DOUBLE_EQ(view->zoom, 1.21);
  auto calls = calls_on(app, ids[1]);
  EXPECT_TRUE(has_call(calls, "move-to-window " + other));
  for (std::string_view never : {"navigate", "create-webview", "close", "leave-question", "leave-probe"}) {
    EXPECT_FALSE(has_call(calls, std::string(never) + " ")) << never;
  }
  // Its page's reports follow it: a title reaches the other window's list, a
  // link asking for a new tab reaches the other window's interface.
  (void)app.events();
  app.engine(Value(json::Object{{"event", "title-changed"}, {"webview", ids[1]}, {"title", "Typed here"}}));
  EXPECT_EQ(app.ok(other, "get_tabs")[0]["title"], Value("Typed here"));
  app.engine(Value(json::Object{{"event", "new-window"}, {"webview", ids[1]}, {"url", "https://n.example/"}}));
  const auto events = app.events();
  EXPECT_TRUE(std::ranges::count(events, std::pair<std::string, std::string>{"popup-requested", other}) == 1)
      << "popup-requested to " << other;

  // Back by the menu's "Move tab to next window": the default zoom again.
  app.ok(other, "show_tab_menu", tab_arg(ids[1]));
  app.engine(Value(json::Object{{"event", "menu-choose"}, {"id", "ctx-tab-move-window"}}));
  app.session().settle();
  ASSERT_EQ(window_of(app, ids[1]), "main");
  EXPECT_DOUBLE_EQ(app.session().backend().webview(ids[1])->zoom, 1.0);
  EXPECT_EQ(ids_of(app.ok("main", "get_tabs")).back(), ids[1]);

  // Dragged into the other window, then into a new window of its own.
  app.ok("main", "begin_tab_drag", tab_arg(ids[1]));
  EXPECT_EQ(app.ok(other, "drop_tab_into_window", args(R"({"index":1})")), Value(true));
  app.ok("main", "end_tab_drag");
  EXPECT_EQ(ids_of(app.ok(other, "get_tabs"))[1], ids[1]);
  const std::string fresh = *app.ok(other, "move_tab_to_new_window", tab_arg(ids[1])).as_string();
  EXPECT_EQ(app.ok(fresh, "browser_ui_ready"), Value("staged"));
  EXPECT_EQ(ids_of(app.ok(fresh, "get_tabs")), (std::vector<std::string>{ids[1]}));
  EXPECT_EQ(window_of(app, ids[1]), fresh);
  calls = calls_on(app, ids[1]);
  for (std::string_view never : {"navigate", "create-webview", "close", "leave-question"}) {
    EXPECT_FALSE(has_call(calls, std::string(never) + " ")) << never;
  }

  // A tab without a live page yet moves as a record; it loads where it is shown.
  app.state().strips.with([&](auto& strips) { find_tab(strip_for_window(strips, "main"), ids[0])->released = true; });
  app.ok("main", "close_tab", tab_arg(ids[2]));
  ASSERT_TRUE(app.host().find_webview(ids[0]));
  (void)app.host().find_webview(ids[0])->close();
  app.session().settle();
  app.ok("main", "move_tab_to_window", args(R"({"tabId":")" + ids[0] + R"(","window":")" + other + R"(","index":0})"));
  ASSERT_TRUE(app.session().backend().webview(ids[0]));
  EXPECT_EQ(window_of(app, ids[0]), other);
  EXPECT_EQ(app.session().backend().webview(ids[0])->url, "https://a.example/");
}

TEST(TabMoves, ANewWindowThatCannotBeBuiltGivesTheTabBack) {
  fs::testing::TestDir dir;
  WindowsApp app(dir.path());
  ASSERT_TRUE(app.start());
  auto ids = open_web_tabs(app, "main", 3);
  app.ok("main", "activate_tab", tab_arg(ids[1]));
  // A window already carries the next label, so the build fails.
  host::WindowConfig clash = main_window_config();
  clash.label = "window-3";
  ASSERT_TRUE(app.host().create_window(clash));
  auto failed = app.call("main", "move_tab_to_new_window", tab_arg(ids[1]));
  ASSERT_FALSE(failed);
  // The tab is where it was, with its page, still the active one.
  auto tabs = app.ok("main", "get_tabs");
  EXPECT_EQ(ids_of(tabs), ids);
  EXPECT_EQ(active_id(tabs), ids[1]);
  EXPECT_EQ(window_of(app, ids[1]), "main");

  // The next label is free: the tab and its page go to window-4, where its
  // interface finds it when it is ready (and adds no tab of its own).
  EXPECT_EQ(app.ok("main", "move_tab_to_new_window", tab_arg(ids[1])), Value("window-4"));
  EXPECT_EQ(app.ok("window-4", "browser_ui_ready"), Value("staged"));
  auto there = app.ok("window-4", "get_tabs");
  ASSERT_EQ(there.as_array()->size(), 1u);
  EXPECT_EQ(there[0]["id"], Value(ids[1]));
  EXPECT_EQ(window_of(app, ids[1]), "window-4");
}

TEST(TabDrag, NotesPendingAndDrop) {
  fs::testing::TestDir dir;
  WindowsApp app(dir.path());
  ASSERT_TRUE(app.start());
  auto ids = open_web_tabs(app, "main", 2);
  const std::string b = *app.ok("main", "create_window").as_string();
  open_web_tabs(app, b, 1, 'x');
  const std::string priv = *app.ok("main", "create_private_window").as_string();
  EXPECT_EQ(app.ok(b, "pending_tab_drag"), Value());
  EXPECT_EQ(app.ok(b, "drop_tab_into_window", args(R"({"index":0})")), Value(false));
  // Another window's tab records nothing.
  app.ok(b, "begin_tab_drag", tab_arg(ids[0]));
  EXPECT_EQ(app.ok("main", "pending_tab_drag"), Value());

  app.ok("main", "begin_tab_drag", tab_arg(ids[0]));
  auto own = app.ok("main", "pending_tab_drag");
  EXPECT_EQ(json::write(own), R"({"tabId":")" + ids[0] + R"(","sourceWindow":"main","title":"https://a.example/","acceptable":true})");
  EXPECT_EQ(app.ok(b, "pending_tab_drag")["acceptable"], Value(true));
  EXPECT_EQ(app.ok(priv, "pending_tab_drag")["acceptable"], Value(false));
  EXPECT_EQ(app.call(priv, "drop_tab_into_window", args(R"({"index":0})")).error(),
            "a tab cannot move from `main` into `" + priv + "`: a different profile, or one of them is private");
  EXPECT_EQ(app.ok("main", "drop_tab_into_window", args(R"({"index":0})")), Value(false));
  EXPECT_EQ(app.ok(b, "drop_tab_into_window", args(R"({"index":0})")), Value(true));
  auto into = app.ok(b, "get_tabs");
  EXPECT_EQ(into[0]["id"], Value(ids[0]));
  EXPECT_EQ(into[0]["url"], Value("https://a.example/"));
  EXPECT_EQ(ids_of(app.ok("main", "get_tabs")), (std::vector<std::string>{ids[1]}));
  // The note stays until its window ends the drag; the tab it names is gone from it.
  EXPECT_EQ(app.ok(b, "pending_tab_drag")["title"], Value(""));
  app.ok(b, "end_tab_drag");
  EXPECT_FALSE(app.ok(b, "pending_tab_drag").is_null());
  app.ok("main", "end_tab_drag");
  EXPECT_TRUE(app.ok(b, "pending_tab_drag").is_null());

  // The window a tab is dragged from may end its drag before the drop on
  // another window's strip is carried out: the drop still takes the tab
  // its strip saw enter.
  app.ok("main", "begin_tab_drag", tab_arg(ids[1]));
  EXPECT_EQ(app.ok(b, "pending_tab_drag")["tabId"], Value(ids[1]));
  app.ok("main", "end_tab_drag");
  EXPECT_EQ(app.ok(b, "drop_tab_into_window", args(R"({"index":0})")), Value(true));
  EXPECT_EQ(app.ok(b, "get_tabs")[0]["url"], Value("https://b.example/"));
  // Taken once: a later drop with no drag entering takes nothing.
  EXPECT_EQ(app.ok(b, "drop_tab_into_window", args(R"({"index":0})")), Value(false));
}

std::vector<std::string> menu_labels(WindowsApp& app) {
  std::vector<std::string> out;
  const auto& menu = app.session().backend().shown_menu();
  if (!menu) return out;
  for (const auto& item : menu->items) out.push_back(item.id.empty() ? "-" : item.text);
  return out;
}

TEST(TabMenu, ItemsFollowTheTabAndChoicesAct) {
  fs::testing::TestDir dir;
  WindowsApp app(dir.path());
  ASSERT_TRUE(app.start());
  auto only = open_web_tabs(app, "main", 1);
  EXPECT_EQ(app.ok("main", "show_tab_menu", tab_arg(only[0])), Value());
  EXPECT_EQ(menu_labels(app), (std::vector<std::string>{"Duplicate", "Pin tab", "Mute site", "New tab group", "-",
                                                        "Move tab to new window", "-", "Close tab"}));
  auto ids = open_web_tabs(app, "main", 2, 'b');
  app.ok("main", "set_tab_group", args(R"({"tabId":")" + ids[0] + R"(","remove":false})"));
  app.ok("main", "toggle_tab_group", tab_arg(ids[0]));
  app.ok("main", "set_tab_muted", args(R"({"tabId":")" + ids[0] + R"(","muted":true})"));
  app.ok("main", "set_tab_pinned", args(R"({"tabId":")" + ids[0] + R"(","pinned":true})"));
  app.ok("main", "create_window");
  app.ok("main", "show_tab_menu", tab_arg(ids[0]));
  EXPECT_EQ(menu_labels(app),
            (std::vector<std::string>{"Duplicate", "Unpin tab", "Unmute site", "Remove from group", "-", "Expand group",
                                      "Close other tabs", "Close tabs to the right", "Move tab to new window",
                                      "Move tab to next window", "-", "Close tab"}));
  // The last tab: no "Close tabs to the right".
  app.ok("main", "show_tab_menu", tab_arg(ids[1]));
  auto labels = menu_labels(app);
  EXPECT_EQ(std::count(labels.begin(), labels.end(), "Close tabs to the right"), 0);
  EXPECT_EQ(std::count(labels.begin(), labels.end(), "Close other tabs"), 1);
  // Another window's tab is not this window's to show.
  EXPECT_EQ(app.call("window-3", "show_tab_menu", tab_arg(ids[1])).error(), "unknown tab id: " + ids[1]);

  // A choice acts through the tab workers.
  app.engine(args(R"({"event":"menu-choose","id":"ctx-tab-pin"})"));
  app.session().settle();
  EXPECT_EQ(ids_of(app.ok("main", "get_tabs"))[1], ids[1]);
  EXPECT_EQ(app.ok("main", "get_tabs")[1]["pinned"], Value(true));
  app.ok("main", "show_tab_menu", tab_arg(ids[1]));
  app.engine(args(R"({"event":"menu-choose","id":"ctx-tab-move-window"})"));
  app.session().settle();
  EXPECT_EQ(app.ok("window-3", "get_tabs").as_array()->size(), 1u);
  EXPECT_EQ(app.ok("window-3", "get_tabs")[0]["url"], Value("https://c.example/"));

  // A tab closed between the menu and the choice: the failure is logged.
  (void)app.session().take_log();
  app.ok("main", "show_tab_menu", tab_arg(ids[0]));
  app.ok("main", "close_tab", tab_arg(ids[0]));
  app.engine(args(R"({"event":"menu-choose","id":"ctx-tab-close"})"));
  app.session().settle();
  auto log = app.session().take_log();
  EXPECT_NE(std::find(log.begin(), log.end(), "parvello: tab menu `ctx-tab-close` failed: unknown tab id: " + ids[0]),
            log.end());
  EXPECT_FALSE(app.state().menu_context.with([](auto& c) { return c.has_value(); }));
}

TEST(SplitView, PanesBuildShowAndLeave) {
  fs::testing::TestDir dir;
  WindowsApp app(dir.path());
  ASSERT_TRUE(app.start());
  app.engine(args(R"({"event":"resized","window":"main","width":1200,"height":800})"));
  auto newtab = app.ok("main", "create_tab");
  const Value choose = args(R"({"tabId":""})");
  EXPECT_EQ(app.call("main", "toggle_split_view", choose).error(), "split view requires a web page in the active tab");
  auto ids = open_web_tabs(app, "main", 3);  // a b c, c active
  EXPECT_EQ(app.ok("main", "toggle_split_view"), Value(false));
  EXPECT_EQ(app.call("main", "toggle_split_view", tab_arg(ids[2])).error(), "choose a different tab for split view");
  EXPECT_EQ(app.call("main", "toggle_split_view", tab_arg(*newtab["id"].as_string())).error(),
            "choose an open web tab for split view");
  EXPECT_EQ(app.call("main", "toggle_split_view", tab_arg("tab-99")).error(), "choose an open web tab for split view");
  EXPECT_EQ(app.ok("main", "toggle_split_view", choose), Value(true));

  // A released partner is built again in the right pane.
  ASSERT_TRUE(app.host().find_webview(ids[0])->close());
  app.session().settle();
  app.state().strips.with([&](auto& strips) { find_tab(strip_for_window(strips, "main"), ids[0])->released = true; });
  EXPECT_EQ(app.ok("main", "toggle_split_view", tab_arg(ids[0])), Value(true));
  auto left = app.webview(ids[2]);
  auto right = app.webview(ids[0]);
  EXPECT_EQ(right["url"], Value("https://a.example/"));
  EXPECT_EQ(right["visible"], Value(true));
  EXPECT_EQ(left["visible"], Value(true));
  EXPECT_EQ(*left["bounds"]["x"].as_f64(), 8.0);
  EXPECT_GT(*right["bounds"]["x"].as_f64(), *left["bounds"]["x"].as_f64() + *left["bounds"]["width"].as_f64() - 1);

  // Re-pairing hides the previous partner.
  EXPECT_EQ(app.ok("main", "toggle_split_view", tab_arg(ids[1])), Value(true));
  EXPECT_EQ(app.webview(ids[0])["visible"], Value(false));
  EXPECT_EQ(app.webview(ids[1])["visible"], Value(true));
  EXPECT_EQ(app.webview(ids[1])["bounds"], right["bounds"]);

  // Leaving hides all but the active tab, which fills the single rectangle.
  EXPECT_EQ(app.ok("main", "toggle_split_view"), Value(false));
  EXPECT_EQ(app.webview(ids[1])["visible"], Value(false));
  EXPECT_EQ(app.webview(ids[2])["visible"], Value(true));
  EXPECT_EQ(app.webview(ids[2])["bounds"], args(R"({"x":8.0,"y":8.0,"width":1184.0,"height":784.0})"));
}

}  // namespace
}  // namespace parvello
