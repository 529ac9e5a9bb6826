// The resource savers on virtual time: which tabs are probed when, the exact
// probe, and which answers release a tab.
#include "src/windows/resource_savers.h"

#include <gtest/gtest.h>

#include "platform/fs/test_dir.h"
#include "src/store/downloads.h"
#include "src/tab_model/app_handles.h"
#include "src/windows/release_probe.h"
#include "tests/support/browser_test_app.h"

namespace parvello {
namespace {

using json::Value;
using testing::WindowsApp;

constexpr std::uint64_t kMinute = 60'000;

struct Probe {
  std::string tab;
  std::uint64_t id = 0;
};

// The release probes waiting for an answer, in window and webview order.
std::vector<Probe> waiting_probes(WindowsApp& app) {
  std::vector<Probe> out;
  const Value state = app.session().state();
  for (const auto& w : *state["windows"].as_array()) {
    for (const auto& v : *w["webviews"].as_array()) {
      for (const auto& s : *v["waitingScripts"].as_array()) {
        EXPECT_EQ(*s["script"].as_string(), kReleaseProbeScript);
        if (*s["script"].as_string() == kReleaseProbeScript) {
          out.push_back({*v["label"].as_string(), *s["id"].as_u64()});
        }
      }
    }
  }
  return out;
}

void answer(WindowsApp& app, const Probe& probe, Value result) {
  app.engine(Value(json::Object{{"event", "script-result"}, {"webview", probe.tab}, {"id", probe.id}, {"result", result}}));
  app.session().settle();
}

// Advances virtual time in steps of one saver pass.
void advance_ms(WindowsApp& app, std::uint64_t ms) {
  for (std::uint64_t done = 0; done < ms; done += 30'000) {
    app.session().advance(std::chrono::milliseconds(std::min<std::uint64_t>(30'000, ms - done)));
    app.session().settle();
  }
}

// Web tabs a.example, b.example, …, each opened one second after the one
// before and marked loaded; the last one is active.
std::vector<std::string> open_loaded_tabs(WindowsApp& app, int count) {
  std::vector<std::string> ids;
  for (int i = 0; i < count; ++i) {
    if (i) advance_ms(app, 1'000);
    const std::string url = std::string(1, static_cast<char>('a' + i)) + ".example";
    ids.push_back(*app.ok("main", "create_tab", Value(json::Object{{"url", url}}))["id"].as_string());
  }
  app.state().strips.with([](auto& strips) {
    for (auto& s : strips) {
      for (auto& t : s.tabs) t.loading = false;
    }
  });
  return ids;
}

bool released(WindowsApp& app, const std::string& id) {
  return app.state().strips.with([&](auto& strips) {
    for (auto& s : strips) {
      if (const TabRecord* t = find_tab(s, id)) return t->released;
    }
    return false;
  });
}

void turn_on(WindowsApp& app, const char* saver) {
  app.ok("main", saver, Value(json::Object{{"enabled", true}}));
}

TEST(ResourceSavers, MemorySaverProbesAtTenMinutesAndReleasesOnTrue) {
  fs::testing::TestDir dir;
  WindowsApp app(dir.path());
  ASSERT_TRUE(app.start());
  const std::uint64_t start = app.host().now_unix_ms();
  auto ids = open_loaded_tabs(app, 2);
  // Idle from the start on: passes run every 30 s from the start too.
  app.state().strips.with([&](auto& strips) { find_tab(strip_for_window(strips, "main"), ids[0])->last_active_ms = start; });
  turn_on(app, "set_memory_saver");
  advance_ms(app, 9 * kMinute - 1'000);  // the pass at 9 minutes has run
  EXPECT_TRUE(waiting_probes(app).empty());
  advance_ms(app, kMinute);  // and the one at 10
  auto probes = waiting_probes(app);
  ASSERT_EQ(probes.size(), 1u);
  EXPECT_EQ(probes[0].tab, ids[0]);
  (void)app.events();
  answer(app, probes[0], Value(true));
  EXPECT_TRUE(released(app, ids[0]));
  EXPECT_TRUE(app.webview(ids[0]).is_null());
  EXPECT_EQ(app.events().size(), 1u);  // tabs-changed, no session write needed
  // Activation brings it back with a new webview.
  app.ok("main", "activate_tab", Value(json::Object{{"tabId", ids[0]}}));
  EXPECT_FALSE(released(app, ids[0]));
  EXPECT_EQ(app.webview(ids[0])["url"], Value("https://a.example/"));
}

TEST(ResourceSavers, AtMostFourProbesAPassInStripOrder) {
  fs::testing::TestDir dir;
  WindowsApp app(dir.path());
  ASSERT_TRUE(app.start());
  auto ids = open_loaded_tabs(app, 7);  // six idle since 1 to 6 s after the start
  turn_on(app, "set_memory_saver");
  advance_ms(app, 10 * kMinute + 25'000);  // the pass at 630 s is the first to find them idle
  std::vector<std::string> asked;
  for (const auto& p : waiting_probes(app)) asked.push_back(p.tab);
  EXPECT_EQ(asked, (std::vector<std::string>{ids[0], ids[1], ids[2], ids[3]}));
}

TEST(ResourceSavers, BoosterKeepsTheThreeNewestWarm) {
  fs::testing::TestDir dir;
  {
    WindowsApp app(dir.path());
    ASSERT_TRUE(app.start());
    open_loaded_tabs(app, 2);
    turn_on(app, "set_booster");
    advance_ms(app, 10 * kMinute);
    EXPECT_TRUE(waiting_probes(app).empty());
  }
  fs::testing::TestDir other;
  WindowsApp app(other.path());
  ASSERT_TRUE(app.start());
  auto ids = open_loaded_tabs(app, 5);
  turn_on(app, "set_booster");
  advance_ms(app, 2 * kMinute + 27'000);  // the pass at 150 s
  std::vector<std::string> asked;
  for (const auto& p : waiting_probes(app)) asked.push_back(p.tab);
  EXPECT_EQ(asked, (std::vector<std::string>{ids[0], ids[1]}));
}

// The leave-page questions asked since the last look, as "webview op detail".
std::vector<std::string> leave_questions(WindowsApp& app) {
  std::vector<std::string> out;
  const Value calls = app.session().take_calls();
  for (const auto& c : *calls.as_array()) {
    if (c["op"].as_string()->find("leave-") == std::string::npos) continue;
    out.push_back(*c["target"].as_string() + " " + *c["op"].as_string() + " " + *c["detail"].as_string());
  }
  return out;
}

// A release closes the page, so it follows the close rule: a page the user
// edited since its document committed (any key, paste or drop the backend
// saw, in any frame) and one whose leave-page question would ask are never
// released, however their probe answers; their question is shown to no one.
TEST(ResourceSavers, APageTheUserEditedOrOneThatWouldAskIsNeverReleased) {
  fs::testing::TestDir dir;
  WindowsApp app(dir.path());
  ASSERT_TRUE(app.start());
  auto ids = open_loaded_tabs(app, 4);  // a, b, c idle, d active
  app.engine(Value(json::Object{{"event", "user-edit"}, {"webview", ids[0]}}));
  app.engine(Value(json::Object{{"event", "leave-question"}, {"webview", ids[1]}}));
  turn_on(app, "set_booster");
  // Booster alone: a is kept warm with b, c and d until a fourth tab is newer.
  app.ok("main", "create_tab", Value(json::Object{{"url", "e.example"}}));
  app.state().strips.with([](auto& strips) {
    for (auto& s : strips) {
      for (auto& t : s.tabs) t.loading = false;
    }
  });
  (void)app.session().take_calls();
  advance_ms(app, 2 * kMinute + 30'000);
  auto probes = waiting_probes(app);
  ASSERT_EQ(probes.size(), 2u);  // the three newest (c, d, e) are warm
  EXPECT_EQ(probes[0].tab, ids[0]);
  EXPECT_EQ(probes[1].tab, ids[1]);
  for (const auto& p : probes) answer(app, p, Value(true));
  EXPECT_FALSE(released(app, ids[0]));
  EXPECT_FALSE(released(app, ids[1]));
  EXPECT_FALSE(app.webview(ids[0]).is_null());
  EXPECT_FALSE(app.webview(ids[1]).is_null());
  // The edited page is not even asked; the one that would ask is only
  // looked at, never asked the question the user answers.
  EXPECT_EQ(leave_questions(app), std::vector<std::string>{ids[1] + " leave-probe asks"});

  // A new document of the edited tab starts unedited; a move within the
  // document (pushState) does not.
  app.engine(Value(json::Object{{"event", "committed"}, {"webview", ids[0]}, {"sameDocument", true}}));
  advance_ms(app, 30'000);
  probes = waiting_probes(app);
  ASSERT_EQ(probes.size(), 2u);
  answer(app, probes[0], Value(true));
  EXPECT_FALSE(released(app, ids[0]));
  app.engine(Value(json::Object{{"event", "committed"}, {"webview", ids[0]}, {"url", "https://a.example/next"}}));
  answer(app, probes[1], Value(true));
  advance_ms(app, 30'000);
  probes = waiting_probes(app);
  ASSERT_FALSE(probes.empty());
  ASSERT_EQ(probes[0].tab, ids[0]);
  answer(app, probes[0], Value(true));
  EXPECT_TRUE(released(app, ids[0]));
  EXPECT_TRUE(app.webview(ids[0]).is_null());
  EXPECT_FALSE(released(app, ids[1]));
}

// A page behind that opened a box of its own (an alert, a sign-in) keeps
// it for when the user comes to its tab: it is never released, however its
// probe answers; once its box is answered it may go.
TEST(ResourceSavers, APageWithABoxOfItsOwnUpIsNeverReleased) {
  fs::testing::TestDir dir;
  WindowsApp app(dir.path());
  ASSERT_TRUE(app.start());
  auto ids = open_loaded_tabs(app, 2);  // a idle, b active
  app.engine(Value(json::Object{{"event", "page-box"}, {"webview", ids[0]}}));
  turn_on(app, "set_energy_saver");
  advance_ms(app, 5 * kMinute + 30'000);  // the pass at 330 s, a idle since 1 s
  auto probes = waiting_probes(app);
  ASSERT_EQ(probes.size(), 1u);
  ASSERT_EQ(probes[0].tab, ids[0]);
  answer(app, probes[0], Value(true));
  EXPECT_FALSE(released(app, ids[0]));
  EXPECT_FALSE(app.webview(ids[0]).is_null());

  app.engine(Value(json::Object{{"event", "page-box"}, {"webview", ids[0]}, {"shown", false}}));
  advance_ms(app, 30'000);
  probes = waiting_probes(app);
  ASSERT_EQ(probes.size(), 1u);
  answer(app, probes[0], Value(true));
  EXPECT_TRUE(released(app, ids[0]));
  EXPECT_TRUE(app.webview(ids[0]).is_null());
}

TEST(ResourceSavers, OnlyTheExactTrueOfAnUnchangedTabReleases) {
  fs::testing::TestDir dir;
  WindowsApp app(dir.path());
  ASSERT_TRUE(app.start());
  auto ids = open_loaded_tabs(app, 4);
  turn_on(app, "set_energy_saver");
  advance_ms(app, 5 * kMinute + 28'000);  // the pass at 330 s
  auto probes = waiting_probes(app);
  ASSERT_EQ(probes.size(), 3u);
  answer(app, probes[0], Value("True"));
  answer(app, probes[1], Value(false));
  EXPECT_FALSE(released(app, ids[0]));
  EXPECT_FALSE(released(app, ids[1]));
  // Activated between the probe and its answer: kept.
  app.ok("main", "activate_tab", Value(json::Object{{"tabId", ids[2]}}));
  answer(app, probes[2], Value(true));
  EXPECT_FALSE(released(app, ids[2]));
  EXPECT_FALSE(app.webview(ids[2]).is_null());
}

TEST(ResourceSavers, CandidatesSkipWhatMustStay) {
  auto web = [](std::string id, std::uint64_t last) {
    TabRecord t;
    t.id = t.label = id;
    t.url = "https://" + id + ".example/";
    t.target = TabTarget::web(t.url);
    t.active = false;
    t.last_active_ms = last;
    return t;
  };
  WindowTabs strip;
  strip.label = "main";
  for (const char* id : {"active", "partner", "pinned", "audio", "loading", "released", "internal", "future", "ok"}) {
    strip.tabs.push_back(web(id, 0));
  }
  strip.tabs[0].active = true;
  strip.active_tab = "active";
  strip.split_partner = "partner";
  strip.tabs[2].pinned = true;
  strip.tabs[3].audio = true;
  strip.tabs[4].loading = true;
  strip.tabs[5].released = true;
  strip.tabs[6].target = TabTarget::internal(InternalRoute::NewTab);
  strip.tabs[7].last_active_ms = 10 * kMinute + 1;
  const SaverSettings memory{true, false, false};
  auto found = saver_candidates({strip}, memory, 10 * kMinute);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0], (SaverCandidate{"main", "ok", "https://ok.example/", 0}));
  EXPECT_TRUE(saver_candidates({strip}, memory, 10 * kMinute - 1).empty());
  EXPECT_EQ(saver_idle_threshold_ms({false, true, true}), 300'000u);
  EXPECT_EQ(saver_idle_threshold_ms({false, false, true}), 120'000u);
  EXPECT_EQ(saver_idle_threshold_ms({true, false, false}), 600'000u);

  EXPECT_TRUE(still_releasable(strip, found[0]));
  auto moved = found[0];
  moved.url = "https://elsewhere.example/";
  EXPECT_FALSE(still_releasable(strip, moved));
  strip.split_partner = "ok";
  EXPECT_FALSE(still_releasable(strip, found[0]));
  EXPECT_EQ(kReleaseProbeScript.size(), 506u);
}

TEST(ResourceSavers, AFollowedDownloadBlocksAStaleRecordDoesNot) {
  fs::testing::TestDir dir;
  WindowsApp app(dir.path());
  ASSERT_TRUE(app.start());
  auto ids = open_loaded_tabs(app, 3);
  // A record an earlier run left running: this run follows no such download.
  auto store = managed_store_of(app.host());
  ASSERT_TRUE(append_download_record(*store, "https://old.example/f.bin", (dir.path() / "f.bin").string(), "f.bin", 1));
  turn_on(app, "set_memory_saver");
  advance_ms(app, 10 * kMinute + 28'000);  // the pass at 630 s
  auto probes = waiting_probes(app);
  ASSERT_EQ(probes.size(), 2u);

  // A download this run follows, paused: no pass probes and no answer releases.
  auto requested = app.engine(Value(json::Object{{"event", "download-requested"}, {"webview", ids[2]},
                                                 {"url", "https://h.example/w.bin"},
                                                 {"destination", (dir.path() / "w.bin").string()}}));
  app.engine(Value(json::Object{{"event", "download-starting"}, {"webview", ids[2]}, {"url", "https://h.example/w.bin"},
                                {"id", requested["id"]}, {"total", 100}}));
  app.session().settle();
  const auto followed = store_downloads_snapshot(*store).back().id;
  app.ok("main", "control_download", Value(json::Object{{"id", followed}, {"action", "pause"}}));
  answer(app, probes[0], Value(true));
  EXPECT_FALSE(released(app, ids[0]));
  advance_ms(app, kMinute);
  EXPECT_EQ(waiting_probes(app).size(), 1u);  // only the unanswered one of before
  // Cancelled: the next pass probes again and a true releases.
  app.ok("main", "control_download", Value(json::Object{{"id", followed}, {"action", "cancel"}}));
  app.session().settle();
  advance_ms(app, 30'000);
  probes = waiting_probes(app);
  ASSERT_GE(probes.size(), 2u);
  answer(app, probes.front(), Value(true));
  EXPECT_TRUE(released(app, probes.front().tab));
}

}  // namespace
}  // namespace parvello
