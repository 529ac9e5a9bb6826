// Ad blocking in the application on the headless backend: the request hook
// of a tab, the activity command, cosmetic probes and the page sweep.
#include <gtest/gtest.h>

#include <set>

#include "platform/fs/test_dir.h"
#include "src/velmoray/activity.h"
#include "src/velmoray/cosmetic.h"
#include "src/velmoray/page_sweep.h"
#include "src/velmoray/verdict_cache.h"
#include "tests/support/browser_test_app.h"

namespace parvello::velmoray {
namespace {

using json::Value;
using parvello::testing::WindowsApp;
using namespace std::chrono_literals;

// Dereferences the parse result unchecked, so the text must be valid JSON.
Value args(std::string_view text) { return *json::parse(text); }

// One network rule for a host and two hiding rules: one for a class and one for an id. "###sky" is
// the "##" marker followed by the selector "#sky".
constexpr std::string_view kRules = "||ads.example^\n##.ad-slot\n###sky\n";

// Starts a new app with one open web tab for each test. Some state belongs to the process and
// outlives the app, so it is reset in SetUp or, like the engine's check counter, compared with an
// earlier reading.
class VelmorayAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Probes left unanswered by an earlier test would still hold places here, and only two probes
    // may be in flight at a time.
    process_probes_in_flight().clear();
    ASSERT_TRUE(app.start());
    // The rules stand for one loaded list; no refresh task runs here.
    app.host().manage<Velmoray>(Velmoray(filter::Engine::build(kRules), 1));
    tab = open_web_tab();
    // The activity map lives as long as the process, across the tests.
    clear_velmoray_activity(tab);
  }

  // Opens a new-tab page through the command, then rewrites its record into a web tab and builds
  // the content webview by hand. The record has to be changed first, so that record and webview
  // name the same page.
  std::string open_web_tab() {
    auto created = app.ok("main", "create_tab", args(R"({"url":"parvello//newtab"})"));
    const std::string id = *created["id"].as_string();
    app.state().strips.with([&](std::vector<WindowTabs>& strips) {
      TabRecord* t = find_tab(strip_for_window(strips, "main"), id);
      t->target = TabTarget::web("https://start.example/");
      t->url = "https://start.example/";
    });
    run([&](const host::AppHost& host) {
      auto w = host.find_window("main");
      auto built = build_content_webview(host, app.state(), *w, "main", id, *url::parse("https://start.example/"));
      EXPECT_TRUE(built && built->created);
    });
    app.events();
    return id;
  }

  // Runs the job as an app task and settles the session before returning, so its effects can be
  // tested on the next line and the job may capture the caller's locals by reference.
  void run(std::function<void(const host::AppHost&)> job) {
    host::AppHost host = app.host();
    // The lambda captures nothing and gets its data as parameters. A coroutine copies its
    // parameters into its own frame, while captures would stay in the temporary lambda object,
    // which is gone once this statement ends.
    host.spawn_task([](host::AppHost h, std::function<void(const host::AppHost&)> j) -> runtime::Task<void> {
      j(h);
      co_return;
    }(host, std::move(job)));
    app.session().settle();
  }

  // Sends one engine event for a webview. The answer is taken first and the session settled
  // afterwards, so tasks the event spawned have run when the caller goes on.
  Value engine(const std::string& label, const std::string& event, Value request) {
    request.set("op", "engine");
    request.set("webview", label);
    request.set("event", event);
    auto answer = app.engine(request);
    app.session().settle();
    return answer;
  }
  // Returns only the "response" member: null when the request passes, an object when it is
  // answered here.
  Value resource(const std::string& uri, int context, const std::string& method = "GET") {
    Value r = json::Object{};
    r.set("uri", uri);
    r.set("method", method);
    r.set("context", context);
    return engine(tab, "web-resource", r)["response"];
  }
  void load(const std::string& label, const std::string& phase, const std::string& url) {
    Value r = json::Object{};
    r.set("phase", phase);
    r.set("url", url);
    engine(label, "page-load", r);
  }
  std::string activity(const std::string& id) {
    return json::write(app.ok("main", "velmoray_activity", Value(json::Object{{"tabId", Value(id)}})));
  }
  // Taking the scripts also removes them, so each call returns those posted since the last one.
  // Tests call it and drop the result to start from an empty list.
  std::vector<std::string> scripts(const std::string& label) {
    std::vector<std::string> out;
    const Value taken = app.session().take_scripts(label);
    for (const auto& s : *taken.as_array()) out.push_back(*s["script"].as_string());
    return out;
  }
  // Answers the webview's scripts that wait for a result.
  void answer_waiting(const std::string& label, const Value& result) {
    // The loop walks a copy of the webview's state, so answering one script does not change the
    // list under it. Each waiting script gets the same result.
    const Value view = app.webview(label);
    for (const auto& s : *view["waitingScripts"].as_array()) {
      Value r = json::Object{};
      r.set("id", s["id"]);
      r.set("result", result);
      engine(label, "script-result", r);
    }
  }
  // Reads how often the engine itself was asked; a verdict from the cache does not add to it.
  std::uint64_t checks() const { return verdict_engine_checks().load(); }

  // Declared before the app, so the folder is made first and removed only after the app has been
  // destroyed.
  fs::testing::TestDir dir;
  WindowsApp app{dir.path()};
  std::string tab;
};

TEST_F(VelmorayAppTest, BlockedRequestGetsAnEmpty204AndIsCounted) {
  const Value response = resource("https://ads.example/a.js", 6);
  EXPECT_EQ(json::write(response),
            R"({"status":204,"reason":"No Content","headers":{"Content-Length":"0","Cache-Control":"no-store"},"body":""})");
  // A second URL on the same host raises the count to 2 but adds no second domain.
  resource("https://ads.example/b.png", 3);
  EXPECT_EQ(activity(tab), R"({"blocked":2,"domains":["ads.example"],"cosmeticRules":0,"networkCountsAvailable":true,"listsLoaded":true,"nextListTry":null})");
  EXPECT_TRUE(resource("https://cdn.example/a.js", 6).is_null());
  // A page load that starts sets the counts back.
  load(tab, "started", "https://start.example/next");
  EXPECT_EQ(activity(tab), R"({"blocked":0,"domains":[],"cosmeticRules":0,"networkCountsAvailable":true,"listsLoaded":true,"nextListTry":null})");
}

TEST_F(VelmorayAppTest, DocumentsAndTheDocumentItselfPass) {
  const std::uint64_t before = checks();
  EXPECT_TRUE(resource("https://ads.example/frame.html", 1).is_null());  // a frame
  EXPECT_TRUE(resource("https://start.example/", 6).is_null());          // the document's own URL
  // The counter has not moved, so both requests passed before a verdict was asked for.
  EXPECT_EQ(checks(), before);
  // Context 0 and 9 and later are "other"; they still go through the engine.
  EXPECT_FALSE(resource("https://ads.example/x", 0).is_null());
  // 14 has no case of its own in request_type_for and falls to the default branch.
  EXPECT_FALSE(resource("https://ads.example/y", 14).is_null());
}

TEST_F(VelmorayAppTest, SwitchedOffNeitherBlocksNorAsks) {
  app.ok("main", "set_velmoray", args(R"({"enabled":false})"));
  const std::uint64_t before = checks();
  // The URL is the same as in the second half on purpose: had this pass stored an "allowed"
  // verdict, the request after switching on again would get it and pass.
  EXPECT_TRUE(resource("https://ads.example/off.js", 6).is_null());
  EXPECT_EQ(checks(), before);
  app.ok("main", "set_velmoray", args(R"({"enabled":true})"));
  EXPECT_FALSE(resource("https://ads.example/off.js", 6).is_null());
}

TEST_F(VelmorayAppTest, FetchAndXhrShareOneVerdictAndASwapAsksAgain) {
  const std::uint64_t before = checks();
  EXPECT_FALSE(resource("https://ads.example/api", 8).is_null());
  EXPECT_FALSE(resource("https://ads.example/api", 7).is_null());
  // The two contexts map to one type name, so the second request is a cache hit and the engine is
  // asked once.
  EXPECT_EQ(checks(), before + 1);
  run([](const host::AppHost& host) {
    // The new engine is built from an empty list, so it blocks nothing.
    auto old = host.try_state<Velmoray>()->exchange(std::make_shared<filter::Engine>(filter::Engine::build("")));
    // Raising the generation makes the stored verdict stale. Without it the next request would
    // still be blocked from the cache, and the new engine would not be asked.
    verdict_generation().fetch_add(1);
  });
  EXPECT_TRUE(resource("https://ads.example/api", 8).is_null());
  EXPECT_EQ(checks(), before + 2);
}

TEST_F(VelmorayAppTest, ActivityDecodesBeforeTheGuard) {
  // A window the access list admits but that is no registered browser window.
  run([](const host::AppHost& host) {
    host::WindowConfig config;
    config.label = "window-99";
    EXPECT_TRUE(host.create_window(config));
  });
  // Missing arguments and a refused window are two different errors. With an empty object the
  // message names "tabId", so decoding ran first; the guard's refusal appears only once the
  // arguments can be read.
  auto missing = app.call("window-99", "velmoray_activity", json::Object{});
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("tabId"), std::string::npos) << missing.error();
  auto refused = app.call("window-99", "velmoray_activity", args(R"({"tabId":"tab-1"})"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "this command is only available to the browser's own interface");
}

TEST_F(VelmorayAppTest, FinishedLoadProbesAndTheAnswerIsInjected) {
  // Drops whatever opening the tab has posted, so the count below covers the finished load alone.
  scripts(tab);
  load(tab, "finished", "https://start.example/");
  auto posted = scripts(tab);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_NE(posted[0].find("__parvelloVelmorayProbe"), std::string::npos);
  // Class "x" matches no rule, so three names go in and two selectors come out.
  answer_waiting(tab, args(R"({"url":"https://start.example/","classes":["ad-slot","x"],"ids":["sky"]})"));
  posted = scripts(tab);
  ASSERT_EQ(posted.size(), 1u);
  // The id selector comes before the class selector, although the answer lists classes first.
  EXPECT_NE(posted[0].find(R"(const selectors = ["#sky",".ad-slot"];)"), std::string::npos);
  // The script carries the URL the probe reported and compares it with the page it runs in, as the
  // page may have changed since.
  EXPECT_NE(posted[0].find(R"(location.href !== "https://start.example/")"), std::string::npos);
  // The count is that of the selectors injected, here "#sky" and ".ad-slot".
  EXPECT_EQ(activity(tab), R"({"blocked":0,"domains":[],"cosmeticRules":2,"networkCountsAvailable":true,"listsLoaded":true,"nextListTry":null})");
  EXPECT_EQ(process_probes_in_flight().size(), 0u);

  // "null" forgets the probe at once and changes nothing.
  load(tab, "finished", "https://start.example/");
  answer_waiting(tab, Value());
  EXPECT_EQ(process_probes_in_flight().size(), 0u);
  EXPECT_EQ(scripts(tab).size(), 1u);  // the probe only

  // Switched off: the cleanup script, no probe.
  app.ok("main", "set_velmoray", args(R"({"enabled":false})"));
  posted = scripts(tab);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_NE(posted[0].find("__parvelloVelmorayCosmetics"), std::string::npos);
  // The script that runs on switching off names the cosmetics but must not create a style sheet.
  EXPECT_EQ(posted[0].find("new CSSStyleSheet"), std::string::npos);
  EXPECT_EQ(process_probes_in_flight().size(), 0u);
}

TEST_F(VelmorayAppTest, MalformedAnswersChangeNothingAndFreeTheirEntry) {
  // Through the page: a member missing.
  load(tab, "finished", "https://start.example/");
  scripts(tab);
  // "ids" is left out; the whole answer is then dropped, not read as an empty list.
  answer_waiting(tab, args(R"({"url":"u","classes":[]})"));
  EXPECT_TRUE(scripts(tab).empty());
  EXPECT_EQ(process_probes_in_flight().size(), 0u);
  // Texts a JSON value cannot carry, straight to the pass.
  for (const char* bad : {R"({"url":"u","classes":[],"ids":[],"ids":[]})", R"({"url":"u","classes":[],"ids":[]}])",
                          "\xFF"}) {
    // These texts skip the probe, so its entry is made by hand; otherwise the size test below
    // would hold without anything having been freed. The bad texts are a repeated "ids" member, a
    // stray closing bracket and a byte that is not UTF-8.
    ASSERT_TRUE(process_probes_in_flight().try_begin(tab, [] { return std::chrono::nanoseconds(0); }));
    run([&](const host::AppHost& host) { apply_cosmetic_filters(host, tab, bad); });
    EXPECT_TRUE(scripts(tab).empty()) << bad;
    EXPECT_EQ(process_probes_in_flight().size(), 0u) << bad;
  }
  // Still equal to a default record, so none of the bad answers left a count.
  EXPECT_EQ(velmoray::process_activity_map().snapshot(tab), VelmorayActivity{});
}

TEST_F(VelmorayAppTest, NameLimitIs13000) {
  auto answer = [](std::size_t names) {
    std::string classes;
    // Builds "c0","c1" and so on, all different, with a comma before every name but the first.
    for (std::size_t i = 0; i < names; ++i) classes += (i ? ",\"c" : "\"c") + std::to_string(i) + "\"";
    return R"({"url":"https://start.example/","classes":[)" + classes + R"(],"ids":[]})";
  };
  scripts(tab);
  // One name above the limit drops the whole answer: no script is posted and no activity recorded.
  run([&](const host::AppHost& host) { apply_cosmetic_filters(host, tab, answer(13'001)); });
  EXPECT_TRUE(scripts(tab).empty());
  EXPECT_EQ(process_activity_map().snapshot(tab), VelmorayActivity{});
  run([&](const host::AppHost& host) { apply_cosmetic_filters(host, tab, answer(13'000)); });
  // At exactly 13,000 names the answer is worked through. A script is posted even though no rule
  // matches, and the rule count is 0.
  EXPECT_EQ(scripts(tab).size(), 1u);
  EXPECT_EQ(process_activity_map().snapshot(tab).cosmetic_rules, 0u);
  EXPECT_EQ(process_activity_map().size() > 0, true);
}

TEST_F(VelmorayAppTest, TwoProbesAtATimeAndExpiryAfterThirtySeconds) {
  const std::string second = open_web_tab();
  const std::string third = open_web_tab();
  for (const auto& label : {tab, second, third}) scripts(label);
  run([&](const host::AppHost& host) {
    // The first two probes take both places, so the third tab gets none and is not queued: it has
    // to ask again.
    for (const auto& label : {tab, second, third}) inject_cosmetic_probe(host, *host.find_webview(label));
  });
  EXPECT_EQ(scripts(tab).size(), 1u);
  EXPECT_EQ(scripts(second).size(), 1u);
  EXPECT_TRUE(scripts(third).empty());
  app.session().advance(29s);
  run([&](const host::AppHost& host) { inject_cosmetic_probe(host, *host.find_webview(third)); });
  EXPECT_TRUE(scripts(third).empty());
  // One more second makes exactly 30, which already counts as expired. The first two probes were
  // never answered, so only their age can free a place.
  app.session().advance(1s);
  run([&](const host::AppHost& host) { inject_cosmetic_probe(host, *host.find_webview(third)); });
  EXPECT_EQ(scripts(third).size(), 1u);
}

// Ten tabs at two a pass need all five passes. If a tab were probed twice, another would be left
// out and the set would end below ten.
TEST_F(VelmorayAppTest, SweepReachesEveryTabInTurnNeverMoreThanTwo) {
  std::vector<std::string> tabs{tab};
  while (tabs.size() < 10) tabs.push_back(open_web_tab());
  for (const auto& label : tabs) scripts(label);
  std::set<std::string> probed;
  for (int pass = 0; pass < 5; ++pass) {
    run([](const host::AppHost& host) { page_sweep_pass(host); });
    std::size_t this_pass = 0;
    for (const auto& label : tabs) {
      if (!scripts(label).empty()) {
        probed.insert(label);
        ++this_pass;
      }
    }
    EXPECT_EQ(this_pass, 2u) << pass;
    EXPECT_LE(process_probes_in_flight().size(), 2u);
    // A null answer ends each waiting probe. Without it both places would stay taken and the next
    // pass would post nothing.
    for (const auto& label : tabs) answer_waiting(label, Value());
  }
  EXPECT_EQ(probed.size(), 10u);
}

TEST_F(VelmorayAppTest, SweepSettlesALoadingTabWhoseDocumentIsReady) {
  // Starting a navigation marks the tab as loading but does not commit it, which is the state the
  // first cases need.
  Value nav = json::Object{};
  nav.set("url", "https://start.example/page");
  ASSERT_EQ(json::write(engine(tab, "navigation-starting", nav)), R"({"decision":"proceed"})");
  auto loading = [&] {
    return app.state().strips.with([&](std::vector<WindowTabs>& strips) {
      return find_tab(strip_for_window(strips, "main"), tab)->loading;
    });
  };
  ASSERT_TRUE(loading());
  // With blocking off a pass posts no cosmetic probe, so each script seen below is the readiness
  // probe.
  app.ok("main", "set_velmoray", args(R"({"enabled":false})"));
  struct Case {
    std::string answer;
    bool settles;
    // The engine commits the loading document before the probe.
    bool commit = false;
  };
  // The outer quotes make this a JSON string that holds the object as text, the form the handler
  // expects. One case below sends the bare object and must be ignored.
  const std::string ready = R"("{\"url\":\"https://start.example/page\",\"ready\":true}")";
  const std::vector<Case> cases = {
      {R"("{\"url\":\"https://start.example/page\",\"ready\":false}")", false},
      {R"("{\"url\":\"https://start.example/other\",\"ready\":true}")", false},
      {R"("{\"url\":\"https://start.example/page\"}")", false},
      {R"({"url":"https://start.example/page","ready":true})", false},  // not a string
      {"null", false},
      // Until the loading document commits, the one that answers is the
      // document it replaces.
      {ready, false},
      {ready, true, true},
  };
  // The cases share one tab and run in order. The one that settles must come last, because a tab
  // that no longer loads gets no probe and the size test would stop the loop.
  for (const Case& c : cases) {
    // The commit ends the wait for the new document. The same answer that changed nothing in the
    // case before now clears the mark.
    if (c.commit) engine(tab, "committed", json::Object{{"url", "https://start.example/page"}});
    scripts(tab);
    run([](const host::AppHost& host) { page_sweep_pass(host); });
    auto posted = scripts(tab);
    ASSERT_EQ(posted.size(), 1u) << c.answer;
    EXPECT_EQ(posted[0], kReadinessProbe);
    answer_waiting(tab, args(c.answer));
    EXPECT_EQ(loading(), !c.settles) << c.answer;
  }
  scripts(tab);
  // Once settled, the tab is skipped by the next pass, so the probing stops by itself.
  run([](const host::AppHost& host) { page_sweep_pass(host); });
  EXPECT_TRUE(scripts(tab).empty());
}

}  // namespace
}  // namespace parvello::velmoray
