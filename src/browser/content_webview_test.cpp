// A tab's content webview on the headless backend: its hooks answer the
// engine's events as the browser does.
#include "src/browser/content_webview.h"

#include <gtest/gtest.h>

#include <fstream>

#include "contract/records/find.h"
#include "platform/fs/test_dir.h"
#include "src/browser/navigation.h"
#include "src/browser/page_reports.h"
#include "src/browser/page_tokens.h"
#include "src/store/history.h"
#include "src/store/settings.h"
#include "src/tab_model/app_handles.h"
#include "src/tab_model/window_manager.h"
#include "tests/support/browser_test_app.h"

namespace parvello {
namespace {

using json::Value;
using testing::WindowsApp;

Value args(std::string_view text) { return *json::parse(text); }

class ContentWebviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(app.start());
    tab = open_web_tab("main");
  }

  // A web tab whose webview is this module's own.
  std::string open_web_tab(const std::string& window) {
    auto created = app.ok(window, "create_tab", args(R"({"url":"parvello//newtab"})"));
    const std::string id = *created["id"].as_string();
    app.state().strips.with([&](std::vector<WindowTabs>& strips) {
      TabRecord* t = find_tab(strip_for_window(strips, window), id);
      t->target = TabTarget::web("https://start.example/");
      t->url = "https://start.example/";
    });
    run([&](const host::AppHost& host) {
      auto w = host.find_window(window);
      auto built = build_content_webview(host, app.state(), *w, window, id, *url::parse("https://start.example/"));
      EXPECT_TRUE(built && built->created);
    });
    app.events();
    app.session().take_log();
    return id;
  }

  // Runs `job` as a task on the async runtime and lets it finish.
  void run(std::function<void(const host::AppHost&)> job) {
    host::AppHost host = app.host();
    host.spawn_task([](host::AppHost h, std::function<void(const host::AppHost&)> j) -> runtime::Task<void> {
      j(h);
      co_return;
    }(host, std::move(job)));
    app.session().settle();
  }

  Value engine(const std::string& event, Value request) { return engine_of(tab, event, std::move(request)); }
  Value engine_of(const std::string& webview, const std::string& event, Value request) {
    request.set("op", "engine");
    request.set("webview", webview);
    request.set("event", event);
    auto answer = app.engine(request);
    app.session().settle();
    return answer;
  }
  std::string navigate(const std::string& url) {
    Value r = json::Object{};
    r.set("url", url);
    return *engine("navigation-starting", r)["decision"].as_string();
  }
  void load(const std::string& phase, const std::string& url) {
    Value r = json::Object{};
    r.set("phase", phase);
    r.set("url", url);
    engine("page-load", r);
  }
  // A navigation that goes ahead; without `initiator` the engine tells who
  // started it from what the browser asked of it.
  void start(const std::string& url, std::optional<std::string> initiator = std::nullopt, bool redirect = false) {
    Value r = json::Object{};
    r.set("url", url);
    if (initiator) r.set("initiator", *initiator);
    if (redirect) r.set("redirect", true);
    ASSERT_EQ(engine("navigation-starting", r)["decision"], Value("proceed")) << url;
  }
  void commit(const std::string& url, bool same_document = false) {
    engine("committed", json::Object{{"url", url}, {"sameDocument", same_document}});
  }
  bool pending() {
    return app.state().strips.with(
        [&](std::vector<WindowTabs>& strips) { return find_tab(strip_for_window(strips, "main"), tab)->navigation_pending; });
  }
  Value tab_json(const std::string& window = "main") {
    const Value tabs = app.ok(window, "get_tabs");
    for (const auto& t : *tabs.as_array()) {
      if (t["id"] == Value(tab)) return t;
    }
    return Value();
  }
  std::vector<HistoryEntry> history() {
    auto store = managed_store_of(app.host());
    return get_history(*store);
  }

  fs::testing::TestDir dir;
  WindowsApp app{dir.path()};
  std::string tab;
};

TEST_F(ContentWebviewTest, BuiltWithTheUserAgentScriptsAndOnce) {
  const auto* view = app.session().backend().webview(tab);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->user_agent, content_user_agent(app.session().backend().engine_version()));
  EXPECT_NE(view->user_agent.find(" Chrome/102.0.5005.177 "), std::string::npos);
  ASSERT_EQ(view->init_scripts.size(), 3u);
  EXPECT_NE(view->init_scripts[0].find("const token = \"" + shortcut_token() + "\""), std::string::npos);
  EXPECT_EQ(view->init_scripts[2], "");
  EXPECT_EQ(view->private_session, std::nullopt);

  run([&](const host::AppHost& host) {
    auto again = build_content_webview(host, app.state(), *host.find_window("main"), "main", tab,
                                       *url::parse("https://other.example/"));
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->created);
  });
  EXPECT_EQ(app.session().backend().webview(tab)->init_scripts.size(), 3u);

  // A webview that is not a content webview is not the tab's: the build is refused.
  run([&](const host::AppHost& host) {
    auto clash = build_content_webview(host, app.state(), *host.find_window("main"), "main", "main",
                                       *url::parse("https://other.example/"));
    EXPECT_FALSE(clash);
  });
}

TEST_F(ContentWebviewTest, PrivateWindowsGetTheShim) {
  const std::string window = *app.ok("main", "create_private_window").as_string();
  const std::string id = open_web_tab(window);
  const auto* view = app.session().backend().webview(id);
  EXPECT_TRUE(view->private_session.has_value());
  EXPECT_NE(view->init_scripts[2].find("prefers-color-scheme"), std::string::npos);
}

// A private tab's favicon is only ever the icon its page loaded, as data:
// (the chrome never fetches it outside the private session); a normal tab
// keeps the address. What brings no icon of the page (the engine's change
// without an image, the page's report of an address, in whatever order they
// come) never takes away the one it loaded; only the next load does.
TEST_F(ContentWebviewTest, PrivateTabsShowOnlyTheIconTheirPageLoaded) {
  const std::string png = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";
  const std::string normal = tab;
  const std::string window = *app.ok("main", "create_private_window").as_string();
  const std::string secret = open_web_tab(window);
  auto icon = [&](std::optional<std::string> image) {
    Value r = json::Object{};
    r.set("webview", secret);
    r.set("op", "engine");
    r.set("event", "favicon-changed");
    r.set("url", "https://private.example/i.png");
    if (image) r.set("image", *image);
    app.engine(r);
    app.session().settle();
  };
  auto reported = [&] {
    run([&](const host::AppHost& host) {
      handle_page_report(host, window, secret, PageReport{"icon", "https://start.example/i.png"}, "https://start.example/");
    });
  };
  const Value loaded("data:image/png;base64," + png);
  struct Case {
    std::string_view what;
    std::function<void()> act;
    Value favicon;
  };
  const Case cases[] = {
      {"no image", [&] { icon(std::nullopt); }, Value()},
      {"the page's report of its icon's address", reported, Value()},
      {"a PNG", [&] { icon(png); }, loaded},
      {"then no image", [&] { icon(std::nullopt); }, loaded},
      {"then the page's report", reported, loaded},
      {"text that is not base64", [&] { icon(std::string("\"><script>")); }, loaded},
      {"base64 of something else", [&] { icon(std::string("R0lGODlhAQABAAAAACw=")); }, loaded},
      {"the next load", [&] { load("started", "https://start.example/next"); }, Value()},
      {"its PNG", [&] { icon(png); }, loaded},
  };
  tab = secret;
  for (const Case& c : cases) {
    c.act();
    EXPECT_EQ(tab_json(window)["favicon"], c.favicon) << c.what;
  }
  tab = normal;
  Value r = json::Object{};
  r.set("webview", normal);
  r.set("op", "engine");
  r.set("event", "favicon-changed");
  r.set("url", "https://start.example/i.png");
  r.set("image", png);
  app.engine(r);
  app.session().settle();
  EXPECT_EQ(tab_json()["favicon"], Value("https://start.example/i.png"));
}

TEST_F(ContentWebviewTest, NavigationHookDecisions) {
  const std::string s = "parvello-shortcut://" + shortcut_token();
  std::string upper = shortcut_token();
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

  EXPECT_EQ(navigate("parvello-shortcut://" + upper + "/find"), "cancel");
  EXPECT_TRUE(app.events().empty());
  EXPECT_EQ(navigate(s + "/find?x=1"), "cancel");
  auto events = app.session().take_events();
  ASSERT_EQ(events.as_array()->size(), 1u);
  EXPECT_EQ(events[0]["event"], Value("shortcut"));
  EXPECT_EQ(events[0]["target"], Value("main"));
  EXPECT_EQ(events[0]["payload"], Value("find"));
  EXPECT_TRUE(app.session().take_log().empty());

  const struct {
    std::string url;
    std::string decision;
    std::string line;
  } cases[] = {
      {"https://localhost:9999/", "cancel", "[NAV] refuse https://localhost:9999/"},
      {"http://127.1/", "cancel", "[NAV] refuse http://127.0.0.1/"},
      // Only the scheme and size of an address that may carry the page's content.
      {"file:///etc/hosts", "cancel", "[NAV] refuse file: (17 bytes)"},
      {"data:text/html,x", "cancel", "[NAV] refuse data: (16 bytes)"},
      {"about:blank", "proceed", "[NAV] allow about:blank"},
      {"https://ann:pw@site.example/", "proceed", "[NAV] allow https://ann@site.example/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(navigate(c.url), c.decision) << c.url;
    auto lines = app.session().take_log();
    ASSERT_FALSE(lines.empty()) << c.url;
    EXPECT_EQ(lines[0], c.line) << c.url;
    // A navigation that goes ahead starts a page load, logged without the password too.
    if (c.decision == "proceed") {
      EXPECT_EQ(lines, (std::vector<std::string>{c.line, "[LOAD] " + c.line.substr(std::string("[NAV] allow ").size())}));
    }
  }
}

TEST_F(ContentWebviewTest, PageLoadsFollowTheTabAndRecordVisits) {
  load("started", "https://a.example/");
  EXPECT_EQ(tab_json()["loading"], Value(true));
  // The page started it: the document on screen is still the tab's.
  EXPECT_EQ(tab_json()["url"], Value("https://start.example/"));
  EXPECT_EQ(app.session().take_log(), std::vector<std::string>{"[LOAD] https://a.example/"});
  load("finished", "https://a.example/");
  EXPECT_EQ(tab_json()["loading"], Value(false));
  EXPECT_EQ(tab_json()["url"], Value("https://a.example/"));

  Value title = json::Object{};
  title.set("title", "A page");
  engine("title-changed", title);
  EXPECT_EQ(tab_json()["title"], Value("A page"));
  EXPECT_EQ(history()[0].title, "A page");
  title.set("title", "   ");
  engine("title-changed", title);
  EXPECT_EQ(tab_json()["title"], Value("A page"));

  // A page that went to about:blank shows about:blank.
  load("finished", "about:blank");
  EXPECT_EQ(tab_json()["url"], Value("about:blank"));

  auto visits = history();
  ASSERT_EQ(visits.size(), 2u);
  EXPECT_EQ(visits[0].url, "https://a.example/");
  EXPECT_EQ(visits[0].visit_id, 1u);
  EXPECT_EQ(visits[0].tab_id, tab);
  EXPECT_EQ(visits[0].window_id, "main");
  EXPECT_EQ(visits[1].url, "about:blank");
  EXPECT_EQ(visits[1].predecessor_id, std::optional<std::uint64_t>(1));
}

// Visits are recorded once a page commits: a navigation that failed (the
// engine's error page) or never committed (stopped before its answer, a
// download, an empty answer) is none, whatever address is on screen then. A
// server's own error page is a document like any other, and so is one the
// user stopped once it had committed.
TEST_F(ContentWebviewTest, OnlyLoadsWhoseDocumentCommittedAreVisits) {
  struct Case {
    const char* what;
    std::string url;
    bool commits;
    const char* end;
    bool visit;
  };
  const Case cases[] = {
      {"a reload of the page on screen, which the engine reports no commit for", "https://start.example/", false,
       "loaded", true},
      {"a document that loaded", "https://loaded.example/", true, "loaded", true},
      {"a server's 404 page", "https://loaded.example/missing", true, "loaded", true},
      {"a failed navigation: its error page commits at its address", "https://down.example/", true, "failed", false},
      {"stopped before its answer", "https://slow.example/", false, "stopped", false},
      {"an answer that became a download", "https://files.example/a.zip", false, "stopped", false},
      {"stopped once its document committed", "https://heavy.example/", true, "stopped", true},
  };
  std::size_t visits = 0;
  std::string on_screen = "https://start.example/";
  for (const Case& c : cases) {
    start(c.url);
    if (c.commits) {
      commit(c.url);
      on_screen = c.url;
    }
    engine("page-load", json::Object{{"phase", "finished"}, {"url", on_screen}, {"end", c.end}});
    if (c.visit) ++visits;
    const auto entries = history();
    ASSERT_EQ(entries.size(), visits) << c.what;
    if (c.visit) {
      EXPECT_EQ(entries.back().url, c.url) << c.what;
    }
  }
}

// A navigation whose answer becomes a download does not change the tab's
// address: over a page the tab stays at that page; a tab that has shown
// nothing (a page's link in a new tab, an address typed into a New Tab page)
// shows a blank page. A page's link names nothing, and is kept nowhere, until
// its document commits. No visit and no closed tab names the file. A load
// the browser started by itself of an address a tab kept (a restored tab)
// never downloads: no start fetches the file again.
TEST_F(ContentWebviewTest, ANavigationThatBecomesADownloadLeavesTheTabsAddress) {
  const std::string file = "https://files.example/again.bin";
  auto session_holds_file = [&] { return app.session_file().value_or("").find("files.example") != std::string::npos; };
  // The engine's answer for `label`'s navigation to the file: its load ends
  // with no commit, then the download is asked for; answers whether it started.
  auto answer_with_download = [&](const std::string& label, const std::string& on_screen) {
    engine_of(label, "page-load", json::Object{{"phase", "finished"}, {"url", on_screen}, {"end", "stopped"}});
    const Value asked = engine_of(label, "download-requested",
                                  json::Object{{"url", file}, {"destination", (dir.path() / "again.bin").string()},
                                               {"navigation", true}});
    return asked["proceed"] == Value(true);
  };
  auto tab_of = [&](const std::string& id) {
    const Value tabs = app.ok("main", "get_tabs");
    for (const auto& t : *tabs.as_array()) {
      if (t["id"] == Value(id)) return t;
    }
    return Value();
  };

  // A page's link opened in a new tab: the tab never names the file, neither
  // in the field nor as its title, and the session never holds it.
  app.ok("main", "open_stored_address", json::Object{{"url", file}, {"fromPage", true}});
  const Value link = app.ok("main", "get_tabs").as_array()->back();
  const std::string opened = *link["id"].as_string();
  EXPECT_EQ(link["target"]["url"], Value(file));
  EXPECT_EQ(link["url"], Value(""));
  EXPECT_EQ(link["title"], Value(""));
  EXPECT_FALSE(session_holds_file()) << "written before the answer was known";
  engine_of(opened, "navigation-starting", json::Object{{"url", file}});
  EXPECT_EQ(tab_of(opened)["url"], Value(""));
  EXPECT_FALSE(session_holds_file());
  EXPECT_TRUE(answer_with_download(opened, ""));
  app.session().settle();
  EXPECT_EQ(tab_of(opened)["url"], Value("about:blank"));
  EXPECT_EQ(tab_of(opened)["title"], Value("about:blank"));
  EXPECT_FALSE(session_holds_file());

  // The browser's own new tab for the address (a download's Retry): it has
  // nothing to show once the download starts, and closes; the tab before it
  // is active again.
  const std::string retried = *app.ok("main", "create_tab", json::Object{{"url", file}})["id"].as_string();
  engine_of(retried, "navigation-starting", json::Object{{"url", file}});
  EXPECT_TRUE(answer_with_download(retried, ""));
  app.session().settle();
  EXPECT_EQ(tab_of(retried), Value());
  EXPECT_EQ(tab_of(opened)["active"], Value(true));

  // An address typed into a New Tab page shows at once; its download starts,
  // and the tab shows a blank page.
  const std::string typed = *app.ok("main", "create_tab")["id"].as_string();
  app.ok("main", "navigate_tab", json::Object{{"tabId", typed}, {"url", file}});
  EXPECT_EQ(tab_of(typed)["url"], Value(file));
  engine_of(typed, "navigation-starting", json::Object{{"url", file}});
  EXPECT_TRUE(answer_with_download(typed, ""));
  app.session().settle();
  EXPECT_EQ(tab_of(typed)["url"], Value("about:blank"));
  EXPECT_FALSE(session_holds_file());

  // An address typed over the page on screen: the page stays.
  commit("https://start.example/");
  app.ok("main", "navigate_tab", json::Object{{"tabId", tab}, {"url", file}});
  start(file);
  EXPECT_TRUE(answer_with_download(tab, "https://start.example/"));
  EXPECT_EQ(tab_json()["url"], Value("https://start.example/"));

  // The page's own link to the file, in the tab: nothing changes.
  start(file);
  EXPECT_TRUE(answer_with_download(tab, "https://start.example/"));
  EXPECT_EQ(tab_json()["url"], Value("https://start.example/"));
  EXPECT_FALSE(session_holds_file());

  for (const auto& visit : history()) {
    EXPECT_EQ(visit.url.text().find("files.example"), std::string::npos) << visit.url.text();
  }
  app.ok("main", "close_tab", json::Object{{"tabId", opened}});
  const Value closed_tabs = app.ok("main", "get_closed_tabs");
  for (const auto& closed : *closed_tabs.as_array()) {
    EXPECT_EQ(closed["url"].as_string()->find("files.example"), std::string::npos) << json::write(closed);
  }

  // A tab that kept the file's address (restored from a session an older run
  // wrote) and loads it: the load is the browser's own, and its download
  // never starts.
  const std::string restored = *app.ok("main", "create_tab", json::Object{{"url", file}})["id"].as_string();
  app.state().strips.with([&](std::vector<WindowTabs>& strips) {
    keep_tab_at(*find_tab(strip_for_window(strips, "main"), restored), TabTarget::web(file));
  });
  engine_of(restored, "navigation-starting", json::Object{{"url", file}});
  EXPECT_FALSE(answer_with_download(restored, ""));
  EXPECT_EQ(app.session().take_log().back(),
            "[DOWNLOAD] refused: a tab the browser loaded by itself answered with a file");
  EXPECT_EQ(tab_of(restored)["url"], Value("about:blank"));
  EXPECT_FALSE(session_holds_file());
}

// A tab a page opened names nothing of the page's address before its
// document commits, whatever the engine says of its own load meanwhile: the
// backend's load of that address starts and ends under it, with nothing
// answered (an empty answer), and the tab still shows nothing. A second
// load whose document commits shows it.
TEST_F(ContentWebviewTest, APagesTabShowsItsAddressOnlyOnceItsDocumentCommits) {
  const std::string hang = "https://hang.example/hang";
  app.ok("main", "open_stored_address", json::Object{{"url", hang}, {"fromPage", true}});
  const std::string opened = *app.ok("main", "get_tabs").as_array()->back()["id"].as_string();
  auto shown = [&] {
    const Value tabs = app.ok("main", "get_tabs");
    for (const auto& t : *tabs.as_array()) {
      if (t["id"] == Value(opened)) return t["url"];
    }
    return Value();
  };
  const auto load = [&](const std::string& phase, Value extra) {
    extra.set("phase", phase);
    extra.set("url", hang);
    engine_of(opened, "page-load", std::move(extra));
  };
  for (const bool commits : {false, true}) {
    const Value asked = engine_of(opened, "navigation-starting", json::Object{{"url", hang}, {"initiator", "browser"}});
    ASSERT_EQ(asked["decision"], Value("proceed"));
    load("started", json::Object{{"initiator", "browser"}});
    EXPECT_EQ(shown(), Value("")) << "as its load starts";
    if (commits) engine_of(opened, "committed", json::Object{{"url", hang}, {"sameDocument", false}});
    load("finished", json::Object{{"end", commits ? "loaded" : "stopped"}});
    EXPECT_EQ(shown(), commits ? Value(hang) : Value("")) << (commits ? "committed" : "an empty answer");
  }
}

// An address the browser chose (a History row, a bookmark, typed) whose
// server redirects to an address that leaves the engine (refused, or handed
// to another program) never commits: the field and the title go back to the
// document on screen, or to a blank page when the tab showed none (an
// internal page), and the load's end, which may still name the address,
// brings it back in neither.
TEST_F(ContentWebviewTest, ARedirectThatGoesNoFurtherLeavesTheDocumentOnScreen) {
  const std::string start_url = "https://start.example/";
  const std::string row = "https://news.example/today";
  struct Case {
    const char* what;
    const char* from;     // what the tab shows before
    const char* command;  // how the browser sends it there
    std::string redirect;
    bool press;  // a press in the page pays for a hand-over
    std::string url;
    std::string title;
  };
  const Case cases[] = {
      {"a History row", "parvello//history", "open_stored_address", "mailto:news@example.test", false,
       "about:blank", "about:blank"},
      {"a bookmark on the Bookmarks page", "parvello//bookmarks", "open_stored_address", "tel:+4930123456", false,
       "about:blank", "about:blank"},
      {"typed into a New Tab page", "parvello//newtab", "navigate_tab", "magnet:?xt=urn:btih:c12f", false,
       "about:blank", "about:blank"},
      {"typed over a web page", start_url.c_str(), "navigate_tab", "mailto:news@example.test", false, start_url,
       "Start"},
      {"typed over a web page, to a file", start_url.c_str(), "navigate_tab", "file:///etc/passwd", false,
       start_url, "Start"},
      {"a History row, handed over", "parvello//history", "open_stored_address", "mailto:news@example.test", true,
       "about:blank", "about:blank"},
  };
  for (const Case& c : cases) {
    app.ok("main", "navigate_tab", json::Object{{"tabId", tab}, {"url", c.from}});
    if (c.from == start_url) {
      start(start_url, "browser");
      commit(start_url);
      engine("title-changed", json::Object{{"title", "Start"}, {"source", start_url}});
      load("finished", start_url);
    }
    const std::string before = json::write(tab_json()["title"]);
    app.ok("main", c.command, json::Object{{"tabId", tab}, {"url", row}});
    start(row, "browser");
    EXPECT_EQ(tab_json()["url"], Value(row)) << c.what << ": the chosen address shows while it loads";
    const Value decision = engine("navigation-starting",
                                  json::Object{{"url", c.redirect}, {"redirect", true}, {"userInitiated", c.press}});
    EXPECT_EQ(decision["decision"], Value("cancel")) << c.what;
    const Value ended = tab_json();
    EXPECT_EQ(ended["url"], Value(c.url)) << c.what << " (the tab said " << before << " before)";
    EXPECT_EQ(ended["title"], Value(c.title)) << c.what;
    // The engine's end of that load, naming the address it was sent to.
    engine("page-load", json::Object{{"phase", "finished"}, {"url", row}, {"end", "stopped"}});
    EXPECT_EQ(tab_json()["url"], Value(c.url)) << c.what << ": after the load's end";
    EXPECT_EQ(tab_json()["loading"], Value(false)) << c.what;
  }
}

// While a page loads, the document it replaces may still set a title: that
// title is neither the tab's nor the new visit's, even when the new page sets
// none. A title the engine cannot place (no address) is not the loading one.
// The address field names the document on screen. A navigation other than
// the browser's own load of an address it chose (a history step or a reload,
// whoever asked, and a page's script, link, form, refresh or redirect) leaves
// it there until its document commits, however long that takes or if it
// never does; an address the browser loads shows at once. The tab shows that
// it is loading meanwhile, and a move within the document on screen shows too.
TEST_F(ContentWebviewTest, TheFieldNamesTheDocumentOnScreenUntilAPageNavigationCommits) {
  const std::string start_url = "https://start.example/";
  struct Step {
    std::string what;
    std::function<void()> act;
    std::string url;  // the tab's address afterwards
    bool loading;
  };
  auto typed = [&](const std::string& input) {
    app.ok("main", "navigate_tab", json::Object{{"tabId", tab}, {"url", input}});
  };
  auto step = [&](const char* command) { app.ok("main", command, json::Object{{"tabId", tab}}); };
  auto failed = [&](int status) {
    engine("navigation-completed", json::Object{{"success", false}, {"webErrorStatus", status}});
  };
  const std::vector<std::vector<Step>> cases = {
      {{"a page's navigation to a host that never answers", [&] { start("https://bank.example/"); }, start_url, true},
       {"stopped", [&] { load("finished", start_url); }, start_url, false}},
      {{"a page's navigation", [&] { start("https://bank.example/login", "page"); }, start_url, true},
       {"its document commits", [&] { commit("https://bank.example/login"); }, "https://bank.example/login", true},
       {"and loads", [&] { load("finished", "https://bank.example/login"); }, "https://bank.example/login", false}},
      {{"the page moves within itself while its navigation is pending",
        [&] { start("https://bank.example/"); commit(start_url + "#moved", true); }, start_url + "#moved", true},
       {"still pending", [&] { EXPECT_TRUE(pending()); }, start_url + "#moved", true}},
      {{"a typed address shows at once", [&] { typed("a.example"); }, "https://a.example/", true},
       {"its start is the browser's", [&] { start("https://a.example/"); }, "https://a.example/", true},
       {"its redirect is not", [&] { start("https://tracker.example/", std::nullopt, true); }, "https://a.example/",
        true},
       {"the redirect's target commits", [&] { commit("https://b.example/"); }, "https://b.example/", true}},
      // A history step or a reload shows its address only when its document
      // commits, whoever asked for it: the toolbar's Back, however many steps
      // it asked for stayed within the document, was cancelled or never
      // happened, gives the page's own steps nothing.
      {{"back from the toolbar", [&] { step("go_back"); start("https://before.example/"); }, start_url, true},
       {"commits", [&] { commit("https://before.example/"); }, "https://before.example/", true}},
      {{"forward and reload from the toolbar", [&] { step("go_forward"); start("https://after.example/"); },
        start_url, true},
       {"a reload", [&] { step("reload_tab"); start(start_url); }, start_url, true}},
      {{"steps the toolbar asked for that moved within the document, or none",
        [&] {
          for (const char* command : {"go_back", "go_back", "go_forward", "reload_tab"}) step(command);
          commit(start_url + "#back", true);
        },
        start_url + "#back", false},
       {"then the page's own history.back()", [&] { start("https://bank.example/"); }, start_url + "#back", true},
       {"its history.forward()", [&] { start("https://bank.example/next"); }, start_url + "#back", true},
       {"and its reload, towards the bank", [&] { start(start_url); }, start_url + "#back", true},
       {"the bank commits", [&] { commit("https://bank.example/next"); }, "https://bank.example/next", true}},
      {{"the page's own history.back()", [&] { start("https://before.example/"); }, start_url, true}},
      {{"a page's navigation that fails", [&] { start("https://down.example/"); }, start_url, true},
       {"the engine's error page commits at its address", [&] { commit("https://down.example/"); },
        "https://down.example/", true},
       {"and the tab shows the failure page for it",
        [&] {
          failed(12);
          EXPECT_EQ(tab_json()["target"], args(R"({"kind":"failed","url":"https://down.example/","reason":"offline"})"));
        },
        "https://down.example/", false}},
      {{"a page's download, or a navigation cancelled", [&] { start("https://files.example/report.pdf"); }, start_url,
        true},
       {"never commits", [&] { failed(14); load("finished", start_url); }, start_url, false}},
      {{"a typed download shows its address while it starts", [&] { typed("https://files.example/a.zip"); },
        "https://files.example/a.zip", true},
       {"and the document on screen once its load ends without a commit",
        [&] { start("https://files.example/a.zip"); load("finished", start_url); }, start_url, false}},
      {{"pushState", [&] { commit(start_url + "pushed", true); }, start_url + "pushed", false},
       {"replaceState", [&] { commit(start_url + "replaced", true); }, start_url + "replaced", false},
       {"a fragment", [&] { commit(start_url + "replaced#part", true); }, start_url + "replaced#part", false}},
      {{"a page's navigation to about:blank", [&] { start("about:blank"); }, start_url, true},
       {"commits", [&] { commit("about:blank"); }, "about:blank", true},
       {"and loads", [&] { load("finished", "about:blank"); }, "about:blank", false}},
  };
  for (const auto& steps : cases) {
    // Each case starts on the tab's page, loaded, with nothing pending.
    app.state().strips.with([&](std::vector<WindowTabs>& strips) {
      TabRecord* t = find_tab(strip_for_window(strips, "main"), tab);
      t->target = TabTarget::web(start_url);
      t->url = start_url;
      t->loading = false;
      t->navigation_pending = false;
    });
    if (!app.session().backend().webview(tab)) {
      run([&](const host::AppHost& host) {
        ASSERT_TRUE(build_content_webview(host, app.state(), *host.find_window("main"), "main", tab,
                                          *url::parse(start_url)));
      });
      load("finished", start_url);
    }
    start(start_url, "browser");
    commit(start_url);
    load("finished", start_url);
    for (const Step& step : steps) {
      step.act();
      const Value t = tab_json();
      EXPECT_EQ(json::write(t["url"]), json::write(Value(step.url))) << step.what;
      EXPECT_EQ(t["loading"], Value(step.loading)) << step.what;
    }
  }
}

// However a load ends (its document commits and loads, it never commits,
// it fails), the tab stops loading and its window hears it: the last
// tabs-changed the window got shows the tab no longer loading, so the
// interface never keeps a tab spinning after its load.
TEST_F(ContentWebviewTest, EveryEndOfALoadTellsTheWindowTheTabStoppedLoading) {
  // The tab's loading state as the last tabs-changed to `main` showed it.
  auto heard_loading = [&]() -> std::optional<bool> {
    std::optional<bool> loading;
    const Value all = app.session().take_events();
    for (const auto& e : *all.as_array()) {
      if (e["event"] != Value("tabs-changed") || e["target"] != Value("main")) continue;
      const Value& payload = e["payload"];
      const Value& tabs = payload.as_array() ? payload : payload["tabs"];
      if (!tabs.as_array()) continue;
      for (const auto& t : *tabs.as_array()) {
        if (t["id"] == Value(tab)) loading = t["loading"].as_bool();
      }
    }
    return loading;
  };
  const std::string next = "https://next.example/";
  const std::vector<std::pair<std::string, std::function<void()>>> ends = {
      {"its document commits and loads", [&] { commit(next); load("finished", next); }},
      {"it never commits", [&] { load("finished", "https://start.example/"); }},
      {"it fails",
       [&] {
         commit(next);
         engine("navigation-completed", json::Object{{"success", false}, {"webErrorStatus", 12}});
       }},
  };
  for (const auto& [what, end] : ends) {
    load("started", next);
    EXPECT_EQ(heard_loading(), std::optional<bool>(true)) << what << ": the window never heard the tab start loading";
    end();
    EXPECT_EQ(heard_loading(), std::optional<bool>(false)) << what << ": the window last heard the tab loading";
    EXPECT_EQ(tab_json()["loading"], Value(false)) << what << ": the tab is still loading";
  }
}

TEST_F(ContentWebviewTest, OnlyTheLoadingDocumentsTitleCounts) {
  struct Case {
    const char* from;
    const char* to;
    const char* late_source;  // the document that sets the late title
  };
  const Case cases[] = {
      {"https://a.example/one", "https://b.example/two", "https://a.example/one"},
      {"https://a.example/one", "https://a.example/two", "https://a.example/one#part"},
      {"https://a.example/one", "https://b.example/two", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    ASSERT_EQ(navigate(c.from), "proceed");
    load("finished", c.from);
    engine("title-changed", json::Object{{"title", "First"}});
    ASSERT_EQ(navigate(c.to), "proceed");
    engine("title-changed", json::Object{{"title", "Late from the old page"}, {"source", c.late_source}});
    EXPECT_EQ(tab_json()["title"], Value("First"));
    load("finished", c.to);
    const auto visits = history();
    ASSERT_FALSE(visits.empty());
    EXPECT_EQ(visits.back().url, c.to);
    EXPECT_EQ(visits.back().title, "");
    EXPECT_EQ(tab_json()["title"], Value("First"));
  }
  // The loading document's own title, also after a move within it, goes with its visit.
  ASSERT_EQ(navigate("https://c.example/start"), "proceed");
  engine("title-changed", json::Object{{"title", "C"}, {"source", "https://c.example/moved"}});
  load("finished", "https://c.example/moved");
  EXPECT_EQ(history().back().title, "C");
  EXPECT_EQ(tab_json()["title"], Value("C"));
}

// A page can move its tab to an about: address that holds any text it likes:
// the tab and its visit keep "about:blank", an address of another scheme is
// not kept, and a failed load reloads the kept address, never a search.
TEST_F(ContentWebviewTest, APagesAboutAddressIsKeptAsBlank) {
  const std::string receipt = "about:blank#receipt 4711 ann@example.test";
  load("started", receipt);
  EXPECT_NE(tab_json()["url"], Value(receipt));
  load("finished", receipt);
  EXPECT_EQ(tab_json()["url"], Value("about:blank"));
  ASSERT_FALSE(history().empty());
  EXPECT_EQ(history().back().url, "about:blank");
  run([&](const host::AppHost& host) {
    record_reported_tab_url(host, app.state(), tab, receipt + " again", receipt + " again");
    record_tab_url(host, app.state(), tab, "data:text/html,<p>ann@example.test</p>");
  });
  EXPECT_EQ(tab_json()["url"], Value("about:blank"));
  for (const auto& visit : history()) EXPECT_EQ(visit.url.text().find("ann@"), std::string::npos) << visit.url.text();

  // Reloading a failed load opens the tab's own address: the kept one, or a
  // blank page for text that names no page.
  for (const std::string& failed : {std::string("about:blank"), receipt}) {
    app.state().strips.with([&](std::vector<WindowTabs>& strips) {
      find_tab(strip_for_window(strips, "main"), tab)->target = TabTarget::failed(failed, FailureReason::Offline);
    });
    app.ok("main", "reload_tab", Value(json::Object{{"tabId", tab}}));
    EXPECT_EQ(tab_json()["target"], args(R"({"kind":"web","url":"about:blank"})")) << failed;
  }
}

// "Open link in new window" opens the link as it was checked, never the raw
// text the page handed over: the new window's waiting tab has the parsed
// address (the page's "HTTPS://Shop.TEST/x" read as typed text would be
// another host).
TEST_F(ContentWebviewTest, ALinkWindowWaitsWithTheCheckedAddress) {
  engine("context-menu", args(R"({"linkUrl":"HTTPS://Shop.TEST/x"})"));
  app.engine(args(R"({"op":"engine","event":"menu-choose","id":"ctx-open-link-window"})"));
  app.session().settle();
  const auto staged = app.state().staged_tabs.with([](std::vector<StagedTabs>& list) { return list; });
  ASSERT_EQ(staged.size(), 1u);
  ASSERT_EQ(staged[0].tabs.size(), 1u);
  EXPECT_EQ(staged[0].tabs[0].url, "https://shop.test/x");
  EXPECT_TRUE(staged[0].tabs[0].active);
  // The page's link has shown nothing yet: no session keeps it until its
  // document commits (its answer may be a download).
  EXPECT_EQ(staged[0].tabs[0].source, AddressSource::Page);
  app.ok("main", "create_tab");
  EXPECT_EQ(app.session_file().value_or("").find("shop.test"), std::string::npos);
}

TEST_F(ContentWebviewTest, ReportedAddressesMustBeTheDocumentsOwn) {
  run([&](const host::AppHost& host) {
    record_reported_tab_url(host, app.state(), tab, "https://bank.example/", "https://start.example/#x");
  });
  EXPECT_EQ(tab_json()["url"], Value("https://start.example/"));
  EXPECT_TRUE(app.events().empty());
  run([&](const host::AppHost& host) {
    record_reported_tab_url(host, app.state(), tab, "https://start.example/#x", "https://start.example/#x");
  });
  EXPECT_EQ(tab_json()["url"], Value("https://start.example/#x"));
  EXPECT_EQ(app.events().size(), 1u);
}

// The vault's receivers of page reports, as the vault's setup installs them.
std::vector<std::string> received_reports;
void receive_vault_pick(const host::AppHost&, const std::string&, const std::string&, const std::string& document_url,
                        const std::string& value) {
  received_reports.push_back("vault-pick " + document_url + " " + value);
}
void receive_credential_submit(const host::AppHost&, const std::string&, const std::string&,
                               const std::string& document_url, const std::string& value) {
  received_reports.push_back("credential-submit " + document_url + " " + value);
}

TEST_F(ContentWebviewTest, EveryPageReportSpeaksOnlyForTheTabsCurrentDocument) {
  ASSERT_TRUE(app.host().manage<PageReportReceivers>(
      PageReportReceivers{&receive_vault_pick, &receive_credential_submit}));
  // What each kind changes when its sender is the tab's current document (an
  // address report is the document's own address, after a move within it).
  struct Kind {
    std::string kind;
    std::string value;
    std::function<bool()> took_effect;
    std::string current_sender = "https://start.example/";
  };
  auto tab_record = [&] {
    return app.state().strips.with([&](std::vector<WindowTabs>& strips) {
      return *find_tab(strip_for_window(strips, "main"), tab);
    });
  };
  const std::vector<Kind> kinds = {
      {"url", "https://start.example/#moved", [&] { return tab_record().url == "https://start.example/#moved"; },
       "https://start.example/#moved"},
      {"icon", "https://start.example/i.png",
       [&] { return tab_record().favicon == std::optional<std::string>("https://start.example/i.png"); }},
      {"autofill", R"([{"kind":"email","type":"email","name":"e"}])", [&] { return tab_record().autofill.size() == 1; }},
      {"vault-pick", "pick", [&] { return !received_reports.empty(); }},
      {"credential-submit", "login", [&] { return !received_reports.empty(); }},
  };
  ASSERT_EQ(kinds.size(), std::size(kPageReportKinds)) << "a report kind without a case here";
  // A document that a navigation is replacing, one with no address, and the
  // tab's own document seen from another window.
  const std::vector<std::pair<std::string, std::string>> not_current = {
      {"main", "https://other.example/"}, {"main", ""}, {"window-9", "https://start.example/"}};
  for (const Kind& k : kinds) {
    for (auto [window, sender] : not_current) {
      // The address report names its own sender; here a document it is not.
      if (k.kind == "url" && sender == "https://start.example/") sender = k.current_sender;
      received_reports.clear();
      const TabRecord before = tab_record();
      run([&](const host::AppHost& host) { handle_page_report(host, window, tab, PageReport{k.kind, k.value}, sender); });
      EXPECT_FALSE(k.took_effect()) << k.kind << " from " << window << " " << sender;
      EXPECT_EQ(tab_record().url, before.url) << k.kind;
      EXPECT_TRUE(received_reports.empty()) << k.kind;
    }
    received_reports.clear();
    run([&](const host::AppHost& host) {
      handle_page_report(host, "main", tab, PageReport{k.kind, k.value}, k.current_sender);
    });
    EXPECT_TRUE(k.took_effect()) << k.kind << " from the current document";
  }
}

TEST_F(ContentWebviewTest, FinishedLoadsKeepTheNewest5000Visits) {
  // The first 4999 visits go straight into the Store's list (each load
  // through the hook rewrites the whole file, which makes thousands slow);
  // the last two loads, across the cap, go through the hook.
  auto store = managed_store_of(app.host());
  store->change_history([&](std::vector<HistoryEntry>& entries, StoreEdit&) {
    for (int i = 0; i < 4999; ++i) {
      apply_page_visit(entries, PageVisit{"https://p" + std::to_string(i) + ".example/", "main", tab, std::nullopt},
                       1'767'225'600'000);
    }
  });
  load("finished", "https://p4999.example/");
  ASSERT_EQ(history().size(), 5000u);
  load("finished", "https://p5000.example/");
  auto visits = history();
  ASSERT_EQ(visits.size(), 5000u);
  EXPECT_EQ(visits.front().url, "https://p1.example/");
  EXPECT_EQ(visits.back().url, "https://p5000.example/");
  EXPECT_EQ(visits.back().visit_id, 5001u);
}

TEST_F(ContentWebviewTest, PrivateWindowsLeaveTheHistoryAlone) {
  load("finished", "https://shared.example/");
  ASSERT_EQ(history().size(), 1u);
  const std::string window = *app.ok("main", "create_private_window").as_string();
  tab = open_web_tab(window);
  load("started", "https://shared.example/");
  load("finished", "https://shared.example/");
  Value title = json::Object{};
  title.set("title", "Secret title");
  engine("title-changed", title);
  auto visits = history();
  ASSERT_EQ(visits.size(), 1u);
  EXPECT_EQ(visits[0].title, "");
}

TEST_F(ContentWebviewTest, LoadFailuresAndFavicons) {
  Value failed = args(R"({"success":false,"webErrorStatus":14})");
  engine("navigation-completed", failed);
  EXPECT_TRUE(app.events().empty());
  failed.set("webErrorStatus", 19);
  engine("navigation-completed", failed);
  EXPECT_EQ(app.session().take_log(),
            std::vector<std::string>{"parvello: unclassified WebView2 navigation status 19; the page was left as-is "
                                     "rather than replaced by an error page"});
  EXPECT_TRUE(app.events().empty());

  Value icon = json::Object{};
  icon.set("url", "   ");
  engine("favicon-changed", icon);
  EXPECT_TRUE(app.events().empty());
  icon.set("url", "https://start.example/i.png ");
  engine("favicon-changed", icon);
  engine("favicon-changed", icon);
  EXPECT_EQ(app.events().size(), 1u);
  EXPECT_EQ(tab_json()["favicon"], Value("https://start.example/i.png "));
  // Only an image the chrome can load is an icon: a known one stays.
  for (const char* address : {"javascript:alert(1)", " JavaScript:alert(1)", "file:///etc/passwd", "blob:https://start.example/1",
                              "about:blank", "not an address"}) {
    icon.set("url", address);
    engine("favicon-changed", icon);
    EXPECT_EQ(tab_json()["favicon"], Value("https://start.example/i.png ")) << address;
  }
  EXPECT_TRUE(app.events().empty());
  icon.set("url", "data:image/png;base64,iVBORw0KGgo=");
  engine("favicon-changed", icon);
  EXPECT_EQ(tab_json()["favicon"], Value("data:image/png;base64,iVBORw0KGgo="));

  failed.set("webErrorStatus", 13);
  engine("navigation-completed", failed);
  const Value t = tab_json();
  EXPECT_EQ(t["target"]["kind"], Value("failed"));
  EXPECT_EQ(t["target"]["reason"], Value("notfound"));
  EXPECT_EQ(t["target"]["url"], Value("https://start.example/"));
  EXPECT_EQ(app.session().backend().webview(tab), nullptr);
}

TEST_F(ContentWebviewTest, ARefusedAddressTheTabWasSentToShowsWhy) {
  // The page's own navigation to a refused address leaves the page.
  EXPECT_EQ(navigate("http://127.0.0.1:8000/"), "cancel");
  EXPECT_EQ(tab_json()["target"]["kind"], Value("web"));
  EXPECT_NE(app.session().backend().webview(tab), nullptr);

  // Typed (or a bookmark): the tab is sent there and the hook refuses it.
  Value typed = json::Object{};
  typed.set("tabId", tab);
  typed.set("url", "127.0.0.1:8000/x");
  app.ok("main", "navigate_tab", typed);
  EXPECT_EQ(navigate("https://127.0.0.1:8000/x"), "cancel");
  const Value t = tab_json();
  EXPECT_EQ(t["target"]["kind"], Value("failed"));
  EXPECT_EQ(t["target"]["reason"], Value("refused"));
  EXPECT_EQ(t["target"]["url"], Value("https://127.0.0.1:8000/x"));
  EXPECT_EQ(t["title"], Value("Could not load"));
  EXPECT_EQ(app.session().backend().webview(tab), nullptr);
}

TEST_F(ContentWebviewTest, NewWindowRequests) {
  // The windows take the popup's clamped size exactly, smaller than the
  // main window's minimum included.
  static_assert(POPUP_MIN_WIDTH == kPopupMinWidth && POPUP_MIN_HEIGHT == kPopupMinHeight);
  const std::pair<const char*, host::LogicalSize> asked[] = {
      {R"({"url":"https://pop.example/","width":800,"height":600})", {800, 600}},
      {R"({"url":"https://pop.example/","width":100,"height":5000})", {240, 1080}},
  };
  for (const auto& [request, size] : asked) {
    EXPECT_EQ(engine("new-window", args(request))["decision"], Value("deny"));
    EXPECT_EQ(app.session().take_log(), std::vector<std::string>{"[POPUP] window https://pop.example/"});
    const std::string popup = app.window_labels().back();
    ASSERT_NE(popup, "main");
    std::vector<std::string> sizes;
    for (const auto& call : app.session().backend().calls()) {
      if (call.target == popup && call.op == "set-size") sizes.push_back(call.detail);
    }
    ASSERT_FALSE(sizes.empty()) << request;
    const host::headless::WindowState* window = app.session().backend().window(popup);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->size, size) << request << " -> " << sizes.back();
  }
  app.events();

  load("finished", "https://start.example/");
  EXPECT_EQ(engine("new-window", args(R"({"url":"https://tab.example/"})"))["decision"], Value("deny"));
  auto events = app.session().take_events();
  ASSERT_EQ(events.as_array()->size(), 1u);
  EXPECT_EQ(events[0]["event"], Value("popup-requested"));
  EXPECT_EQ(events[0]["target"], Value("main"));
  EXPECT_EQ(events[0]["payload"], args(R"({"background":false,"predecessorVisitId":1,"url":"https://tab.example/"})"));
  EXPECT_EQ(app.session().take_log(), std::vector<std::string>{"[POPUP] tab https://tab.example/"});

  Value link = json::Object{};
  link.set("url", "parvello-shortcut://" + shortcut_token() + "/open-link?url=HTTPS%3A%2F%2FLink.example");
  engine("new-window", link);
  events = app.session().take_events();
  ASSERT_EQ(events.as_array()->size(), 1u);
  EXPECT_EQ(events[0]["payload"]["url"], Value("https://link.example/"));
  const auto lines = app.session().take_log();
  EXPECT_TRUE(lines.empty()) << lines.front();

  // Any other address opens nothing, as a tab or as a window: no event, no
  // window, and the line keeps only the address's scheme and size.
  const std::size_t windows = app.window_labels().size();
  const std::string receipt = "data:text/html,<h1>Receipt</h1><p>ann@example.com paid 42.00</p>";
  for (const std::string& address : {receipt, std::string("blob:https://start.example/2b1f4c3e"),
                                     std::string("about:blank"), std::string("javascript:alert(1)")}) {
    for (const bool sized : {false, true}) {
      Value request = json::Object{};
      request.set("url", address);
      if (sized) {
        request.set("width", 400);
        request.set("height", 300);
      }
      EXPECT_EQ(engine("new-window", request)["decision"], Value("deny"));
      EXPECT_EQ(app.session().take_events().as_array()->size(), 0u) << address;
      const std::string scheme = address.substr(0, address.find(':') + 1);
      EXPECT_EQ(app.session().take_log(),
                std::vector<std::string>{std::string("[POPUP] ") + (sized ? "window " : "tab ") + scheme + " (" +
                                         std::to_string(address.size()) + " bytes) not opened"});
    }
  }
  EXPECT_EQ(app.window_labels().size(), windows);
}

// A popup the user's gesture did not ask for opens nothing, as a tab, a
// window or a link hand-off: no event, no window, a line without the address.
// A middle-click's tab is asked for behind the current one.
TEST_F(ContentWebviewTest, PopupsOpenOnlyForTheUsersGesture) {
  const std::size_t windows = app.window_labels().size();
  const std::string link = "parvello-shortcut://" + shortcut_token() + "/open-link?url=https%3A%2F%2Flink.example%2F";
  for (const std::string& address : {std::string("https://ads.example/pop"), link}) {
    for (const bool sized : {false, true}) {
      Value request = json::Object{};
      request.set("url", address);
      request.set("userInitiated", false);
      if (sized) {
        request.set("width", 400);
        request.set("height", 300);
      }
      EXPECT_EQ(engine("new-window", request)["decision"], Value("deny"));
      EXPECT_EQ(app.session().take_events().as_array()->size(), 0u) << address;
      const auto lines = app.session().take_log();
      ASSERT_EQ(lines.size(), 1u) << address;
      EXPECT_TRUE(lines[0].ends_with(" bytes) not opened without a user gesture")) << lines[0];
      EXPECT_EQ(lines[0].find("example"), std::string::npos) << lines[0];
    }
  }
  EXPECT_EQ(app.window_labels().size(), windows);

  EXPECT_EQ(engine("new-window", args(R"({"url":"https://tab.example/","userInitiated":true,"background":true})"))
                ["decision"],
            Value("deny"));
  auto events = app.session().take_events();
  ASSERT_EQ(events.as_array()->size(), 1u);
  EXPECT_EQ(events[0]["event"], Value("popup-requested"));
  EXPECT_EQ(events[0]["payload"], args(R"({"background":true,"predecessorVisitId":null,"url":"https://tab.example/"})"));
}

// An address for another program goes to the system only when the page's
// navigation follows the user's own gesture: a page's timer hands nothing
// over, and the line keeps the scheme alone.
TEST_F(ContentWebviewTest, AddressesForOtherProgramsNeedTheUsersGesture) {
  const auto opened = [&] {
    std::vector<std::string> out;
    for (const auto& call : app.session().backend().calls()) {
      if (call.op == "open-url") out.push_back(call.detail);
    }
    return out;
  };
  const std::string body = "?body=receipt%207731%20ann%40example.com";
  std::vector<std::string> handed;
  for (const std::string scheme : {"mailto", "tel", "magnet", "webcal"}) {
    const std::string address = scheme + ":x" + body;
    Value timer = json::Object{};
    timer.set("url", address);
    timer.set("userInitiated", false);
    EXPECT_EQ(*engine("navigation-starting", timer)["decision"].as_string(), "cancel");
    EXPECT_EQ(app.session().take_log(), std::vector<std::string>{"[NAV] refuse " + scheme + ": without a user gesture"});
    EXPECT_EQ(opened(), handed) << address;

    Value click = json::Object{};
    click.set("url", address);
    click.set("userInitiated", true);
    EXPECT_EQ(*engine("navigation-starting", click)["decision"].as_string(), "cancel");
    handed.push_back(address);
    EXPECT_EQ(opened(), handed) << address;
    EXPECT_TRUE(app.session().take_log().empty());
  }
}

// A press pays once, for a popup or a hand-over, in the document it was made
// in or through the redirects of the navigation it started; never in the
// document that navigation brings, and never for a frame's hand-over.
TEST_F(ContentWebviewTest, APressPaysOnceInItsOwnDocument) {
  const auto opened = [&] {
    std::size_t n = 0;
    for (const auto& call : app.session().backend().calls()) n += call.op == "open-url";
    return n;
  };
  const auto popups = [&] {
    std::size_t n = 0;
    const Value events = app.session().take_events();
    for (const auto& e : *events.as_array()) n += e["event"] == Value("popup-requested");
    return n;
  };
  // The page's own requests, after no press of their own (`press` false).
  const auto hand_over = [&](const std::string& address, json::Object more = {}) {
    Value r = json::Object{{"url", address}, {"press", false}};
    for (auto& [key, value] : more) r.set(key, value);
    const std::size_t before = opened();
    EXPECT_EQ(engine("navigation-starting", r)["decision"], Value("cancel")) << address;
    app.session().take_log();
    return opened() - before;
  };
  const auto popup = [&] {
    engine("new-window", json::Object{{"url", "https://pop.example/"}, {"press", false}});
    app.session().take_log();
    return popups();
  };
  const auto press = [&] { engine("press", json::Object{}); };
  const std::string mail = "mailto:ann@example.com?body=receipt%207731";
  const std::string magnet = "magnet:?xt=urn:btih:c12fe1c06bba254a9dc9f519b335aa7c1367a88a&dn=receipt";
  const std::string calendar = "webcal://calendar.example/feed.ics?note=receipt";
  popups();

  // The press on a link to B: B's own script or refresh hands nothing over.
  press();
  ASSERT_EQ(engine("navigation-starting", json::Object{{"url", "https://b.example/"}, {"press", false}})["decision"],
            Value("proceed"));
  commit("https://b.example/");
  for (const std::string& address : {mail, magnet, calendar}) EXPECT_EQ(hand_over(address), 0u) << address;
  EXPECT_EQ(hand_over(mail, {{"redirect", true}}), 0u);
  EXPECT_EQ(popup(), 0u);
  // A press on B pays for one of them.
  press();
  EXPECT_EQ(hand_over(mail), 1u);
  EXPECT_EQ(hand_over(magnet), 0u);
  EXPECT_EQ(popup(), 0u);

  // A frame never hands over, also through the top page, whoever pressed;
  // the press stays for what it may pay for: a popup, and then nothing.
  press();
  EXPECT_EQ(hand_over(mail, {{"frame", true}}), 0u);
  EXPECT_EQ(popup(), 1u);
  EXPECT_EQ(hand_over(mail), 0u);
  // A popup or a hand-over, never both, in either order.
  press();
  EXPECT_EQ(hand_over(calendar), 1u);
  EXPECT_EQ(popup(), 0u);
  // Nor does a press held past its lifespan pay.
  press();
  app.session().advance(std::chrono::milliseconds(5001));
  EXPECT_EQ(hand_over(mail), 0u);
  EXPECT_EQ(popup(), 0u);

  // The navigation a press started keeps it through its redirects, however
  // late the server answers, once; and no further.
  press();
  ASSERT_EQ(engine("navigation-starting", json::Object{{"url", "https://b.example/help"}, {"press", false}})["decision"],
            Value("proceed"));
  app.session().advance(std::chrono::milliseconds(8000));
  EXPECT_EQ(hand_over(mail, {{"redirect", true}}), 1u);
  EXPECT_EQ(hand_over(mail, {{"redirect", true}}), 0u);
  // A navigation of the browser's own (an address typed after the press)
  // keeps nothing of the page's.
  press();
  start("https://typed.example/", "browser");
  EXPECT_EQ(hand_over(mail, {{"redirect", true}}), 0u);
}

TEST_F(ContentWebviewTest, TypedAddressesAndHome) {
  std::vector<host::Result<>> results;
  auto go = [&](std::string input) {
    run([&](const host::AppHost& host) { results.push_back(navigate_tab_to_input(host, app.state(), tab, TypedText::typed_in_interface(input))); });
    return tab_json();
  };
  EXPECT_EQ(go("  PARVELLO://History?tab=1 ")["target"], args(R"({"kind":"internal","route":"history"})"));
  EXPECT_EQ(go("10.0.0.1:8080")["url"], Value("https://10.0.0.1:8080/"));
  go("   ");
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[2], host::Result<>(std::unexpected(std::string("empty address"))));
  run([&](const host::AppHost& host) { results.push_back(navigate_tab_to_input(host, app.state(), "tab-99", TypedText::typed_in_interface("x"))); });
  EXPECT_FALSE(results.back());
}

// The window's find status as `find_status` answers it (and `find-changed`
// carries it): every member, in its order.
TEST_F(ContentWebviewTest, FindStatusKeepsItsMembersInOrder) {
  app.state().strips.with([&](std::vector<WindowTabs>& strips) {
    WindowTabs& strip = strip_for_window(strips, "main");
    strip.find_bar_open = true;
    strip.find_tab = tab;
    strip.find_support = static_cast<std::uint8_t>(FindSupport::Unavailable);
    strip.find_query = "q";
    strip.find_case_sensitive = true;
    strip.find_match_count = -1;
    strip.find_current_match = 7;
  });
  EXPECT_EQ(json::write(app.ok("main", "find_status")),
            R"({"support":"unavailable","query":"q","case_sensitive":true,"match_count":-1,"current_match":7,"open":true})");
}

// The toolbar's page commands, called as the interface calls them. With a
// live page the engine decides (its own session history, its reload and
// stop); without one back and forward walk the tab's own list of targets,
// and reload leaves a released tab released.
TEST_F(ContentWebviewTest, BackForwardReloadAndStop) {
  auto command = [&](const char* name, const std::string& id) {
    return app.call("main", name, json::Object{{"tabId", id}});
  };
  auto go = [&](const std::string& input) { app.ok("main", "navigate_tab", json::Object{{"tabId", tab}, {"url", input}}); };
  auto engine_calls = [&](const std::string& op) {
    int n = 0;
    for (const auto& call : app.session().backend().calls()) n += call.target == tab && call.op == op;
    return n;
  };
  auto live = [&] { return app.session().backend().webview(tab) != nullptr; };
  auto released = [&] {
    return app.state().strips.with(
        [&](std::vector<WindowTabs>& strips) { return find_tab(strip_for_window(strips, "main"), tab)->released; });
  };
  // What a resource saver does to a background tab: its webview closed, the tab marked.
  auto release = [&] {
    run([&](const host::AppHost& host) { ASSERT_TRUE(host.find_webview(tab)->close()); });
    app.state().strips.with(
        [&](std::vector<WindowTabs>& strips) { find_tab(strip_for_window(strips, "main"), tab)->released = true; });
    ASSERT_FALSE(live());
  };
  go("https://a.example/");
  go("parvello//history");
  go("https://b.example/");
  ASSERT_TRUE(live());

  // The tab's list: the New Tab page it opened on, then the three typed. A
  // live page goes back and forward in its own history; the list stays.
  EXPECT_EQ(command("go_back", tab), host::CommandResult(Value()));
  EXPECT_EQ(command("go_forward", tab), host::CommandResult(Value()));
  EXPECT_EQ(engine_calls("go-back"), 1);
  EXPECT_EQ(engine_calls("go-forward"), 1);
  EXPECT_EQ(tab_json()["url"], Value("https://b.example/"));

  // Reloading a released tab leaves it released: nothing is built or loaded,
  // and the window hears of the tab again.
  release();
  app.events();
  EXPECT_EQ(command("reload_tab", tab), host::CommandResult(Value()));
  EXPECT_FALSE(live());
  EXPECT_TRUE(released());
  EXPECT_EQ(engine_calls("reload"), 0);
  EXPECT_EQ(app.events(), (std::vector<std::pair<std::string, std::string>>{{"tabs-changed", "main"}}));

  // Without a live page back walks the list: to the internal page, then to
  // the web page before it, whose webview is built and loads.
  EXPECT_EQ(command("go_back", tab), host::CommandResult(Value()));
  EXPECT_EQ(tab_json()["target"], args(R"({"kind":"internal","route":"history"})"));
  EXPECT_FALSE(live());
  EXPECT_EQ(command("go_back", tab), host::CommandResult(Value()));
  EXPECT_EQ(tab_json()["url"], Value("https://a.example/"));
  EXPECT_TRUE(live());
  EXPECT_EQ(command("go_back", tab), host::CommandResult(Value()));
  EXPECT_EQ(engine_calls("go-back"), 2);
  EXPECT_EQ(tab_json()["url"], Value("https://a.example/"));

  // At the start of the list back changes nothing; forward goes on from there.
  release();
  EXPECT_EQ(command("go_back", tab), host::CommandResult(Value()));
  EXPECT_EQ(tab_json()["url"], Value("parvello//newtab"));
  EXPECT_EQ(command("go_back", tab), host::CommandResult(Value()));
  EXPECT_EQ(tab_json()["url"], Value("parvello//newtab"));
  EXPECT_EQ(command("go_forward", tab), host::CommandResult(Value()));
  EXPECT_EQ(tab_json()["url"], Value("https://a.example/"));
  EXPECT_TRUE(tab_json()["loading"] == Value(true));
  EXPECT_TRUE(live());

  // Stepping keeps the list: typing after a step back drops what was ahead.
  go("https://c.example/");
  release();
  EXPECT_EQ(command("go_forward", tab), host::CommandResult(Value()));
  EXPECT_EQ(tab_json()["url"], Value("https://c.example/"));
  EXPECT_FALSE(live());

  // Selecting the released tab builds its page again.
  app.ok("main", "activate_tab", json::Object{{"tabId", tab}});
  ASSERT_TRUE(live());
  EXPECT_FALSE(released());
  EXPECT_EQ(app.session().backend().webview(tab)->url, "https://c.example/");

  // Stop and reload ask the live page's engine; stop clears the loading flag.
  load("started", "https://c.example/");
  ASSERT_TRUE(tab_json()["loading"] == Value(true));
  EXPECT_EQ(command("stop_tab", tab), host::CommandResult(Value()));
  EXPECT_EQ(engine_calls("stop"), 1);
  EXPECT_TRUE(tab_json()["loading"] == Value(false));
  EXPECT_EQ(command("reload_tab", tab), host::CommandResult(Value()));
  EXPECT_EQ(engine_calls("reload"), 1);

  // A failed load is tried again at its address.
  app.state().strips.with([&](std::vector<WindowTabs>& strips) {
    find_tab(strip_for_window(strips, "main"), tab)->target = TabTarget::failed("https://d.example/", FailureReason::Offline);
  });
  EXPECT_EQ(command("reload_tab", tab), host::CommandResult(Value()));
  EXPECT_EQ(tab_json()["target"], args(R"({"kind":"web","url":"https://d.example/"})"));
  EXPECT_TRUE(live());

  for (const char* name : {"reload_tab", "stop_tab", "go_back", "go_forward"}) {
    EXPECT_EQ(command(name, "tab-99"), host::CommandResult(std::unexpected(std::string("unknown tab id: tab-99"))))
        << name;
  }
}

}  // namespace
}  // namespace parvello
