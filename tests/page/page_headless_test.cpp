// Page commands through the real headless tool: find in page with the
// page's answers injected, window zoom, page source, save page, the page
// context menu and its choices, forced dark and the site switches.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "platform/fs/fs.h"
#include "platform/json/json.h"
#include "src/browser/page_answer.h"
#include "tests/support/headless_app.h"

namespace parvello {
namespace json {
// Readable values in failure messages.
inline void PrintTo(const Value& value, std::ostream* out) { *out << write(value); }
}  // namespace json
namespace {

namespace sfs = std::filesystem;
using json::Value;
using testing::HeadlessEnv;

Value obj(std::string_view text) { return *json::parse(text); }

// A page that never answers counts as hung after this much of the runtime's
// time; a slower answer than the old 1.5 s still counts.
constexpr int kHangBoundMs = static_cast<int>(std::chrono::milliseconds(kPageAnswerHangBound).count());
constexpr int kSlowAnswerMs = 2000;


class App : public testing::HeadlessApp {
 public:
  App(const HeadlessEnv& env, const sfs::path& data) : HeadlessApp(env, data, kEvents) {}

  void listen(const std::string& webview) { HeadlessApp::listen(webview, kEvents); }
  std::vector<Value> events(const std::string& name) {
    std::vector<Value> out;
    for (const auto& e : all_events()) {
      if (e["event"] == Value(name)) out.push_back(e);
    }
    return out;
  }
  std::vector<Value> events() { return all_events(); }
  // "target op detail" of the recorded calls named in `ops`, in order.
  std::vector<std::string> calls(std::initializer_list<std::string_view> ops) {
    std::vector<std::string> out;
    auto list = process().request(R"({"op":"calls"})");
    if (!list.as_array()) return out;
    for (const auto& c : *list.as_array()) {
      const std::string op = *c["op"].as_string();
      if (std::find(ops.begin(), ops.end(), op) == ops.end()) continue;
      out.push_back(*c["target"].as_string() + " " + op + " " + *c["detail"].as_string());
    }
    return out;
  }
  // "target detail" of the recorded calls named `op`.
  std::vector<std::string> calls(const std::string& op) {
    std::vector<std::string> out;
    for (const auto& c : recorded_calls(op)) out.push_back(*c["target"].as_string() + " " + *c["detail"].as_string());
    return out;
  }
  void queue_result(const std::string& tab, const Value& result) {
    engine(tab, "queue-script-result", json::Object{{"result", result}});
  }
  void advance(int ms) { process().request(json::write(Value(json::Object{{"op", "advance"}, {"ms", ms}}))); }
  // Labels of the windows, in the tool's order.
  std::vector<std::string> windows() {
    std::vector<std::string> out;
    const Value all = state();
    for (const auto& w : *all["windows"].as_array()) out.push_back(*w["label"].as_string());
    return out;
  }
  Value webview(const std::string& label) {
    const Value all = state();
    for (const auto& w : *all["windows"].as_array()) {
      for (const auto& v : *w["webviews"].as_array()) {
        if (v["label"] == Value(label)) return v;
      }
    }
    return Value();
  }

 private:
  inline static const std::vector<std::string> kEvents = {"find-changed", "popup-requested", "shortcut", "tabs-changed"};
};

Value status(std::string_view support, std::string_view query, int count, int current, bool open = true,
             bool case_sensitive = false) {
  return Value(json::Object{{"support", std::string(support)},
                            {"query", std::string(query)},
                            {"case_sensitive", case_sensitive},
                            {"match_count", count},
                            {"current_match", current},
                            {"open", open}});
}

Value engine_answer(int count, int current) {
  return Value(json::Object{{"supported", true}, {"match_count", count}, {"current_match", current}});
}

class PageHeadless : public ::testing::Test {
 protected:
  sfs::path data() const { return env.root.path() / "data"; }
  HeadlessEnv env;
};

// Two searches asked for at once (typing in the find bar) are answered the
// other way round: the later search's answer stands.
TEST_F(PageHeadless, AnEarlierSearchAnsweredLastLeavesTheLaterOnesAnswer) {
  App app(env, data());
  ASSERT_TRUE(app.started());
  const std::string tab = app.open_tab("https://a.test/");
  auto first = app.call("find_search", obj(R"({"query":"a","caseSensitive":false})"));
  auto second = app.call("find_search", obj(R"({"query":"ab","caseSensitive":false})"));
  ASSERT_TRUE(first.find("pending") && second.find("pending")) << json::write(first) << json::write(second);
  const Value asked = app.webview(tab)["waitingScripts"];
  ASSERT_EQ(asked.as_array()->size(), 2u);
  app.engine(tab, "script-result", json::Object{{"id", asked[1]["id"]}, {"result", engine_answer(2, 1)}});
  EXPECT_EQ(app.answer(second)["ok"], status("supported", "ab", 2, 1));
  app.engine(tab, "script-result", json::Object{{"id", asked[0]["id"]}, {"result", engine_answer(9, 4)}});
  EXPECT_EQ(app.answer(first)["ok"], status("supported", "ab", 2, 1));
  EXPECT_EQ(app.ok("find_status"), status("supported", "ab", 2, 1));
}

TEST_F(PageHeadless, FindAsksThePageAndReadsItsAnswer) {
  App app(env, data());
  ASSERT_TRUE(app.started());
  const std::string tab = app.open_tab("https://a.test/");
  app.queue_result(tab, engine_answer(4, 1));
  EXPECT_EQ(app.ok("find_search", obj(R"({"query":"x","caseSensitive":true})")), status("supported", "x", 4, 1, true, true));
  const auto evals = app.calls("eval");
  ASSERT_EQ(evals.size(), 1u);
  EXPECT_NE(evals[0].find(R"(e.run({"op":"search","query":"x","caseSensitive":true}))"), std::string::npos);

  // Answers that are not the engine's: unavailable, counts 0.
  for (const Value& bad : {Value(), Value(json::Object{{"supported", false}, {"match_count", 3}}),
                           Value(json::Object{{"supported", true}, {"match_count", 4294967296.0}}),
                           Value(json::Object{{"supported", true}, {"match_count", "3"}}), Value("text")}) {
    app.queue_result(tab, bad);
    EXPECT_EQ(app.ok("find_next"), status("unavailable", "x", 0, 0, true, true)) << json::write(bad);
  }
  // A script that failed gives no answer either.
  app.engine(tab, "queue-script-result", json::Object{{"error", "ReferenceError"}});
  EXPECT_EQ(app.ok("find_previous")["support"], Value("unavailable"));

  // A slow page (a large one, a busy machine) is still heard.
  auto slow = app.call("find_refresh");
  ASSERT_TRUE(slow.find("pending")) << json::write(slow);
  app.advance(kSlowAnswerMs);
  EXPECT_TRUE(app.answer(slow).find("pending"));
  auto asked = app.webview(tab)["waitingScripts"];
  ASSERT_EQ(asked.as_array()->size(), 1u);
  app.engine(tab, "script-result", json::Object{{"id", (*asked.as_array())[0]["id"]}, {"result", engine_answer(2, 1)}});
  EXPECT_EQ(app.answer(slow)["ok"], status("supported", "x", 2, 1, true, true));

  // No answer: the call waits out the hang bound of the runtime's time, then
  // gives up; the late answer is dropped.
  auto pending = app.call("find_refresh");
  ASSERT_TRUE(pending.find("pending")) << json::write(pending);
  app.advance(kHangBoundMs - 1);
  EXPECT_TRUE(app.answer(pending).find("pending"));
  app.advance(1);
  EXPECT_EQ(app.answer(pending)["ok"], status("unavailable", "x", 0, 0, true, true));
  // (Over that much time the page's periodic work asks it too: answer the find.)
  Value find_script;
  const Value view = app.webview(tab);
  for (const auto& w : *view["waitingScripts"].as_array()) {
    if (w["script"].as_string()->find("\"op\":\"refresh\"") != std::string::npos) find_script = w["id"];
  }
  ASSERT_FALSE(find_script.is_null());
  app.engine(tab, "script-result", json::Object{{"id", find_script}, {"result", engine_answer(9, 9)}});
  // With the bar open and no tab answered yet, a status request searches again.
  app.queue_result(tab, engine_answer(1, 1));
  EXPECT_EQ(app.ok("find_status"), status("supported", "x", 1, 1, true, true));
  app.calls("eval");
  EXPECT_EQ(app.ok("find_status"), status("supported", "x", 1, 1, true, true)) << "same tab: the stored status";
  EXPECT_EQ(app.calls("eval").size(), 0u);

  // find_close clears the page's highlights and keeps support and case.
  app.queue_result(tab, engine_answer(0, 0));
  EXPECT_EQ(app.ok("find_close"), status("supported", "", 0, 0, false, true));
  EXPECT_EQ(app.calls("eval").size(), 1u);
  EXPECT_EQ(app.ok("find_status"), status("supported", "", 0, 0, false, true));
  EXPECT_EQ(app.calls("eval").size(), 0u) << "a closed bar never touches the page";
}

// A PDF in the engine's viewer holds no text the find engine can read: the
// page says so, and the engine's own find searches it instead.
TEST_F(PageHeadless, FindInTheViewerUsesTheEnginesOwnFind) {
  App app(env, data());
  ASSERT_TRUE(app.started());
  const std::string tab = app.open_tab("https://a.test/doc.pdf");
  const auto viewer_finds = [&](int matches, int active) {
    app.queue_result(tab, Value("viewer"));
    app.engine(tab, "find-result", json::Object{{"matches", matches}, {"active", active}});
  };
  app.calls("find-text");
  viewer_finds(3, 1);
  EXPECT_EQ(app.ok("find_search", obj(R"({"query":"the","caseSensitive":false})")), status("supported", "the", 3, 1));
  viewer_finds(3, 2);
  EXPECT_EQ(app.ok("find_next"), status("supported", "the", 3, 2));
  viewer_finds(3, 1);
  EXPECT_EQ(app.ok("find_previous"), status("supported", "the", 3, 1));
  viewer_finds(0, 0);
  EXPECT_EQ(app.ok("find_search", obj(R"({"query":"MIME","caseSensitive":true})")),
            status("supported", "MIME", 0, 0, true, true));
  // Nothing found (the viewer may not have had the document): next searches afresh.
  viewer_finds(1, 1);
  EXPECT_EQ(app.ok("find_next"), status("supported", "MIME", 1, 1, true, true));
  EXPECT_EQ(app.calls("find-text"), (std::vector<std::string>{
                                        tab + " new forward case-insensitive the",
                                        tab + " again forward case-insensitive the",
                                        tab + " again backward case-insensitive the",
                                        tab + " new forward case-sensitive MIME",
                                        tab + " new forward case-sensitive MIME",
                                    }));

  // An engine that does not answer is a page not responding.
  app.queue_result(tab, Value("viewer"));
  auto pending = app.call("find_next");
  ASSERT_TRUE(pending.find("pending")) << json::write(pending);
  app.advance(kHangBoundMs);
  EXPECT_EQ(app.answer(pending)["ok"], status("unavailable", "MIME", 0, 0, true, true));
  app.engine(tab, "find-result", json::Object{{"matches", 9}, {"active", 9}});  // late: dropped

  app.queue_result(tab, Value("viewer"));
  EXPECT_EQ(app.ok("find_close"), status("supported", "", 0, 0, false, true));
  EXPECT_EQ(app.calls("find-text"), (std::vector<std::string>{tab + " again forward case-sensitive MIME",
                                                              tab + " stop"}));
}

// The viewer reads a PDF after the page has loaded and names it then: a
// search that found nothing before runs again at that title, and finds the
// document's words. A title change after a search that found something, or
// in a tab that is not the active one, searches nothing.
TEST_F(PageHeadless, AFindThatFoundNothingInAPdfRunsAgainWhenTheViewerNamesTheDocument) {
  App app(env, data());
  ASSERT_TRUE(app.started());
  const std::string tab = app.open_tab("https://a.test/doc.pdf");
  const auto viewer_finds = [&](int matches, int active) {
    app.queue_result(tab, Value("viewer"));
    app.engine(tab, "find-result", json::Object{{"matches", matches}, {"active", active}});
  };
  app.engine(tab, "navigation-starting", obj(R"({"url":"https://a.test/doc.pdf"})"));
  // Typed while the document loads: the viewer has nothing yet.
  viewer_finds(0, 0);
  EXPECT_EQ(app.ok("find_search", obj(R"({"query":"MIME","caseSensitive":false})")), status("supported", "MIME", 0, 0));
  // The load ends before the viewer has read the document.
  app.queue_result(tab, Value());  // the ad-block probe after a load
  viewer_finds(0, 0);
  app.events();
  app.engine(tab, "page-load", obj(R"({"phase":"finished","url":"https://a.test/doc.pdf"})"));
  auto changed = app.events("find-changed");
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0]["payload"], status("supported", "MIME", 0, 0));

  viewer_finds(1, 1);
  app.engine(tab, "title-changed", obj(R"({"title":"doc.pdf"})"));
  changed = app.events("find-changed");
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0]["target"], Value("main"));
  EXPECT_EQ(changed[0]["payload"], status("supported", "MIME", 1, 1));

  // Found: a later title leaves the current match where it is.
  app.calls("find-text");
  app.engine(tab, "title-changed", obj(R"({"title":"Quarterly notes"})"));
  EXPECT_TRUE(app.events("find-changed").empty());
  EXPECT_TRUE(app.calls("find-text").empty());

  // Nothing found, but the title is another tab's: nothing either.
  viewer_finds(0, 0);
  app.ok("find_search", obj(R"({"query":"zebra","caseSensitive":false})"));
  const std::string other = app.open_tab("https://b.test/");
  app.ok("activate_tab", obj(R"({"tabId":")" + tab + R"("})"));
  app.events();
  app.calls("eval");
  app.engine(other, "title-changed", obj(R"({"title":"Another page"})"));
  EXPECT_TRUE(app.events("find-changed").empty());
  EXPECT_TRUE(app.calls("eval").empty());
}

TEST_F(PageHeadless, FindOnNewTabIsUnsupportedAndALoadRepeatsTheSearch) {
  App app(env, data());
  ASSERT_TRUE(app.started());
  const std::string page = app.open_tab("https://a.test/");
  app.open_tab("parvello//newtab");
  EXPECT_EQ(app.ok("find_open", obj(R"({"query":"abc"})")), status("unsupported", "abc", 0, 0));
  EXPECT_EQ(app.calls("eval"), std::vector<std::string>{});
  EXPECT_EQ(app.ok("find_status"), status("unsupported", "abc", 0, 0)) << "no tab: searched again, still none";

  app.ok("activate_tab", obj(R"({"tabId":")" + page + R"("})"));
  app.queue_result(page, engine_answer(2, 1));
  EXPECT_EQ(app.ok("find_status"), status("supported", "abc", 2, 1)) << "the bar follows the active tab";
  // A finished load first asks the page for its ad-block probe: no answer.
  app.queue_result(page, Value());
  app.queue_result(page, engine_answer(5, 5));
  app.events();
  app.engine(page, "page-load", obj(R"({"phase":"finished","url":"https://a.test/next"})"));
  auto changed = app.events("find-changed");
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0]["target"], Value("main"));
  EXPECT_EQ(changed[0]["payload"], status("supported", "abc", 5, 5));

  // An empty query: the counts reset, no search and no event.
  app.queue_result(page, engine_answer(0, 0));
  app.ok("find_search", obj(R"({"query":"","caseSensitive":false})"));
  app.engine(page, "page-load", obj(R"({"phase":"finished","url":"https://a.test/third"})"));
  EXPECT_EQ(app.events("find-changed").size(), 0u);
  EXPECT_FALSE(app.err("find_search", obj(R"({"query":1,"caseSensitive":false})")).empty());
}

TEST_F(PageHeadless, ZoomSteps) {
  App app(env, data());
  ASSERT_TRUE(app.started());
  const std::string first = app.open_tab("https://a.test/");
  const std::string second = app.open_tab("https://b.test/");  // the first is now hidden
  EXPECT_EQ(app.ok("get_zoom"), Value(1.0));
  std::vector<Value> answers;
  for (int i = 0; i < 17; ++i) answers.push_back(app.ok("zoom_window", obj(R"({"direction":"in"})")));
  EXPECT_EQ(answers[15], Value(4.63));
  EXPECT_EQ(answers[16], Value(5.0));
  EXPECT_EQ(app.ok("zoom_window", obj(R"({"direction":"out"})")), Value(4.55));
  EXPECT_EQ(app.err("zoom_window", obj(R"({"direction":"IN"})")).empty(), false);
  EXPECT_EQ(app.ok("get_zoom"), Value(4.55));
  EXPECT_EQ(app.webview(first)["zoom"], Value(4.55));
  EXPECT_EQ(app.webview(second)["zoom"], Value(4.55));
  for (int i = 0; i < 15; ++i) app.ok("zoom_window", obj(R"({"direction":"out"})"));
  EXPECT_EQ(app.ok("zoom_window", obj(R"({"direction":"reset"})")), Value(1.0));
  EXPECT_EQ(app.ok("zoom_window", obj(R"({"direction":"in"})")), Value(1.1));
  app.calls("zoom");
  const std::string later = app.open_tab("https://c.test/");
  EXPECT_EQ(app.calls("zoom"), std::vector<std::string>{later + " 1.100000"});
  EXPECT_EQ(app.webview("main")["zoom"], Value(1.0)) << "the chrome never zooms";
}

// The wheel with Ctrl in a page steps the window's one zoom level through
// the interface, as the zoom keys pressed in a page do; the page's own
// factor is never changed apart from it.
TEST_F(PageHeadless, ZoomStepsAskedInAPageReachTheWindowAsZoomShortcuts) {
  App app(env, data());
  ASSERT_TRUE(app.started());
  const std::string tab = app.open_tab("https://a.test/");
  app.calls("zoom");
  app.events("shortcut");
  for (const char* direction : {"in", "in", "in", "out"}) {
    EXPECT_EQ(app.engine(tab, "zoom-requested", json::Object{{"direction", direction}}), Value(true)) << direction;
  }
  std::vector<Value> intents;
  for (const auto& e : app.events("shortcut")) {
    EXPECT_EQ(e["target"], Value("main"));
    intents.push_back(e["payload"]);
  }
  EXPECT_EQ(intents, (std::vector<Value>{Value("zoom-in"), Value("zoom-in"), Value("zoom-in"), Value("zoom-out")}));
  EXPECT_TRUE(app.calls("zoom").empty());
  EXPECT_EQ(app.ok("get_zoom"), Value(1.0));
}

TEST_F(PageHeadless, PageSourceAndItsLimits) {
  App app(env, data());
  ASSERT_TRUE(app.started());
  const std::string tab = app.open_tab("https://a.test/doc");
  const auto source = [](const std::string& html, const std::string& title) {
    return Value(json::write(Value(json::Object{{"html", html}, {"title", title}})));
  };
  app.queue_result(tab, source(std::string(4'194'305, 'a'), ""));
  EXPECT_EQ(app.err("view_source"), "this page is too large to save (4 MB of source)");
  app.queue_result(tab, source(std::string(6'000'000, 'a'), ""));
  EXPECT_EQ(app.err("save_page"), "this page is too large to save (5 MB of source)");
  app.queue_result(tab, Value());
  EXPECT_EQ(app.err("view_source"), "the page did not answer");

  app.queue_result(tab, source("<html><body>x--y</body></html>", "a--b<c>&"));
  auto opened = app.ok("view_source");
  EXPECT_EQ(opened["url"], Value("parvello//viewsource")) << json::write(opened);
  const std::string viewer = *opened["id"].as_string();
  EXPECT_EQ(app.ok("view_source_for", obj(R"({"tabId":")" + viewer + R"("})")),
            Value(json::Object{{"source",
                                "<!DOCTYPE html>\n<!-- Saved by Parvello from the live page. -->\n"
                                "<!-- Title: a&#45;&#45;b&lt;c&gt;&amp; -->\n<html><body>x--y</body></html>"},
                               {"from", "https://a.test/doc"}}));
  EXPECT_EQ(app.ok("view_source_for", obj(R"({"tabId":"tab-99"})")), Value());
  EXPECT_EQ(app.err("view_source"), "this page has no document") << "the viewer is active now";

  // No answer within the hang bound.
  app.ok("activate_tab", obj(R"({"tabId":")" + tab + R"("})"));
  auto pending = app.call("view_source");
  ASSERT_TRUE(pending.find("pending"));
  app.advance(kHangBoundMs - 1);
  EXPECT_TRUE(app.answer(pending).find("pending"));
  app.advance(1);
  EXPECT_EQ(app.answer(pending)["err"], Value("the page did not answer"));
}

// A large page on a busy machine answers late, and its answer still counts:
// the source opens and the page saves. The answer comes after 2 s of the
// runtime's time, past the old 1.5 s deadline.
TEST_F(PageHeadless, ALatePageAnswerStillCounts) {
  App app(env, data());
  ASSERT_TRUE(app.started());
  const std::string tab = app.open_tab("https://a.test/large");
  const std::string html = "<html><body>" + std::string(660'000, 'w') + "</body></html>";
  const Value source(json::write(Value(json::Object{{"html", html}, {"title", "Large"}})));
  const auto answer_late = [&](const Value& pending) {
    app.advance(kSlowAnswerMs);
    EXPECT_TRUE(app.answer(pending).find("pending")) << json::write(app.answer(pending));
    auto waiting = app.webview(tab)["waitingScripts"];
    ASSERT_EQ(waiting.as_array()->size(), 1u);
    app.engine(tab, "script-result", json::Object{{"id", (*waiting.as_array())[0]["id"]}, {"result", source}});
  };

  const sfs::path target = env.root.path() / "large.html";
  auto saving = app.call("save_page");
  answer_late(saving);
  app.engine("", "dialog-answer", json::Object{{"paths", json::Array{target.string()}}});
  EXPECT_EQ(app.answer(saving)["ok"], Value(target.string()));
  EXPECT_NE(fs::read_file(target).value_or("").find(html), std::string::npos);

  auto viewing = app.call("view_source");
  answer_late(viewing);
  EXPECT_EQ(app.answer(viewing)["ok"]["url"], Value("parvello//viewsource"));
}

// An internal page typed over a web page, or the Home button's New Tab,
// replaces the page by closing its webview: the page is asked first, as a
// load of a web address asks it (which the engine does itself).
TEST_F(PageHeadless, AnInternalPageOverAWebPageAsksItFirst) {
  App app(env, data());
  ASSERT_TRUE(app.started());
  const std::string tab = app.open_tab("https://a.test/form");
  app.engine(tab, "leave-question", json::Object{{"asks", true}});
  const Value history = obj(R"({"tabId":")" + tab + R"(","url":"parvello//history"})");
  const Value unknown = obj(R"({"tabId":")" + tab + R"(","url":"parvello//no-such-page"})");
  const Value home = obj(R"({"tabId":")" + tab + R"("})");
  const auto shown = [&] { return app.ok("get_tabs")[0]["url"]; };
  // Every page the browser shows itself, the not-found page of an unknown
  // route included, replaces the page by closing it.
  for (const auto& [cmd, args] :
       {std::pair{"navigate_tab", history}, std::pair{"navigate_tab", unknown}, std::pair{"go_home", home}}) {
    SCOPED_TRACE(std::string(cmd) + " " + json::write(args));
    app.calls("leave-question");
    auto pending = app.call(cmd, args);
    ASSERT_TRUE(pending.find("pending")) << "answered without asking the page: " << json::write(pending);
    EXPECT_EQ(app.calls("leave-question").size(), 1u) << cmd;
    app.engine(tab, "leave-answer", json::Object{{"leave", false}});
    EXPECT_EQ(app.answer(pending), obj(R"({"ok":null})")) << cmd;
    EXPECT_EQ(shown(), Value("https://a.test/form")) << cmd << ": the page stays";
    EXPECT_FALSE(app.webview(tab).is_null()) << cmd << ": and its webview";
  }
  auto pending = app.call("navigate_tab", history);
  app.engine(tab, "leave-answer", json::Object{{"leave", true}});
  EXPECT_EQ(app.answer(pending), obj(R"({"ok":null})"));
  EXPECT_EQ(shown(), Value("parvello//history"));
  EXPECT_TRUE(app.webview(tab).is_null()) << "the page went";

  // A web address is the engine's to ask about while it loads.
  const std::string other = app.open_tab("https://a.test/other");
  app.engine(other, "leave-question", json::Object{{"asks", true}});
  app.calls("leave-question");
  EXPECT_EQ(app.call("navigate_tab", obj(R"({"tabId":")" + other + R"(","url":"https://b.test/"})")),
            obj(R"({"ok":null})"));
  EXPECT_EQ(app.calls("leave-question").size(), 0u);
}

TEST_F(PageHeadless, SavePageWritesWhatWasCaptured) {
  App app(env, data());
  ASSERT_TRUE(app.started());
  const std::string tab = app.open_tab("https://a.test/");
  app.engine(tab, "title-changed", obj(R"({"title":"Report: Q1/Q2 <final>"})"));
  const auto source = Value(json::write(Value(json::Object{{"html", "<html>new</html>"}, {"title", "t"}})));
  const sfs::path target = env.root.path() / "saved.html";
  ASSERT_TRUE(fs::write_file_bytes(target, std::string(50'000, 'o')).has_value());

  app.queue_result(tab, source);
  app.calls("dialog");
  auto pending = app.call("save_page");
  ASSERT_TRUE(pending.find("pending"));
  EXPECT_EQ(app.calls("dialog"), std::vector<std::string>{" save-file  in downloads"})
      << "the desktop's download folder";
  app.engine("", "dialog-answer", json::Object{{"paths", json::Array{target.string()}}});
  EXPECT_EQ(app.answer(pending)["ok"], Value(target.string()));
  EXPECT_EQ(fs::read_file(target).value_or(""),
            "<!DOCTYPE html>\n<!-- Saved by Parvello from the live page. -->\n<!-- Title: t -->\n<html>new</html>");

  app.queue_result(tab, source);
  pending = app.call("save_page");
  app.engine("", "dialog-answer", json::Object{});
  EXPECT_EQ(app.answer(pending)["ok"], Value()) << "cancelled";

  app.queue_result(tab, source);
  pending = app.call("save_page");
  app.engine("", "dialog-answer", json::Object{{"drop", true}});
  EXPECT_EQ(app.answer(pending)["err"], Value("the file dialog closed without an answer"));

  app.queue_result(tab, source);
  pending = app.call("save_page");
  app.engine("", "dialog-answer", json::Object{{"paths", json::Array{(env.root.path() / "no" / "x.html").string()}}});
  EXPECT_EQ(app.answer(pending)["err"], Value("No such file or directory"));

  // A chosen download folder is where the next save starts.
  const sfs::path folder = env.root.path() / "chosen";
  sfs::create_directories(folder);
  app.engine("", "dialog-answer", json::Object{{"paths", json::Array{folder.string()}}});
  EXPECT_EQ(app.settled_call("pick_download_dir")["ok"], Value(folder.string()));
  app.queue_result(tab, source);
  app.calls("dialog");
  pending = app.call("save_page");
  EXPECT_EQ(app.calls("dialog"), std::vector<std::string>{" save-file  in " + folder.string()});
  app.engine("", "dialog-answer", json::Object{});
  EXPECT_EQ(app.answer(pending)["ok"], Value());
}

TEST_F(PageHeadless, TheEnginesContextMenuGetsTheBrowsersMenu) {
  App app(env, data());
  ASSERT_TRUE(app.started());
  const std::string tab = app.open_tab("https://a.test/");
  app.calls("popup-menu");
  EXPECT_EQ(app.engine(tab, "context-menu", obj(R"({"x":5,"y":5,"pageUrl":"https://a.test/"})")),
            obj(R"({"handled":true})"));
  EXPECT_EQ(app.calls("popup-menu"),
            std::vector<std::string>{"main ctx-back=Back,ctx-forward=Forward,ctx-reload=Reload,-,"
                                     "ctx-view-source=View page source,ctx-save-page=Save page as\u2026,"
                                     "ctx-copy-page-url=Copy page address,-,ctx-print=Print\u2026,"
                                     "ctx-devtools=Open DevTools"});
  app.events();
  app.engine("", "menu-choose", obj(R"({"id":"ctx-back"})"));
  auto shortcuts = app.events("shortcut");
  ASSERT_EQ(shortcuts.size(), 1u);
  EXPECT_EQ(shortcuts[0]["target"], Value("main"));
  EXPECT_EQ(shortcuts[0]["payload"], Value("back"));

  // A search for the selection exactly as the page gave it.
  app.engine(tab, "context-menu", obj(R"({"selection":" two words ","linkUrl":"https://l.test/x"})"));
  app.engine("", "menu-choose", obj(R"({"id":"ctx-search"})"));
  auto tabs = app.ok("get_tabs");
  const Value& opened = tabs.as_array()->back();
  EXPECT_NE(opened["url"].as_string()->find("q=%20two%20words%20"), std::string::npos) << json::write(opened);
  EXPECT_EQ(opened["active"], Value(true));

  app.engine(tab, "context-menu", obj(R"({"linkUrl":"https://l.test/x"})"));
  app.engine("", "menu-choose", obj(R"({"id":"ctx-copy-link"})"));
  EXPECT_EQ(app.calls("write-clipboard"), std::vector<std::string>{" https://l.test/x"});
}

TEST_F(PageHeadless, LinkWindowsAreLikeTheirWindow) {
  App app(env, data());
  ASSERT_TRUE(app.started());
  auto window = app.ok("create_private_window");
  ASSERT_TRUE(window.as_string());
  const std::string priv = *window.as_string();
  const std::string tab = app.open_tab("https://a.test/", priv);
  const auto before = app.windows().size();
  app.engine(tab, "context-menu", obj(R"({"linkUrl":"https://l.test/x"})"));
  app.engine("", "menu-choose", obj(R"({"id":"ctx-open-link-window"})"));
  const auto labels = app.windows();
  ASSERT_EQ(labels.size(), before + 1);
  const std::string opened = labels.back();
  // The new window is private: its first tab takes no history.
  auto staged = app.ok("browser_ui_ready", json::Object{}, opened);
  auto tabs = app.ok("get_tabs", json::Object{}, opened);
  ASSERT_EQ(tabs.as_array()->size(), 1u) << json::write(staged);
  // A page's link names nothing until its document commits.
  EXPECT_EQ((*tabs.as_array())[0]["url"], Value(""));
  EXPECT_EQ((*tabs.as_array())[0]["target"]["url"], Value("https://l.test/x"));
  const Value info = app.ok("window_info", json::Object{}, opened);
  EXPECT_EQ(info["isPrivate"], Value(true)) << json::write(info);
  EXPECT_EQ(info["chrome"], Value("full"));

  // From a popup window: a full window, not a minimal one.
  const std::string page = app.open_tab("https://a.test/");
  app.engine(page, "new-window", obj(R"({"url":"https://p.test/","width":300,"height":200})"));
  const std::string popup = app.windows().back();
  ASSERT_EQ(app.ok("window_info", json::Object{}, popup)["chrome"], Value("minimal"));
  app.ok("browser_ui_ready", json::Object{}, popup);
  auto popup_tabs = app.ok("get_tabs", json::Object{}, popup);
  ASSERT_EQ(popup_tabs.as_array()->size(), 1u);
  const std::string popup_tab = *(*popup_tabs.as_array())[0]["id"].as_string();
  app.engine(popup_tab, "context-menu", obj(R"({"linkUrl":"https://l.test/y"})"));
  app.engine("", "menu-choose", obj(R"({"id":"ctx-open-link-window"})"));
  const std::string from_popup = app.windows().back();
  ASSERT_NE(from_popup, popup);
  const Value popup_info = app.ok("window_info", json::Object{}, from_popup);
  EXPECT_EQ(popup_info["chrome"], Value("full"));
  EXPECT_EQ(popup_info["isPrivate"], Value(false));
}

// Whatever a private window's page does, no log line carries its address
// or its site: its navigations, loads, popups and permission requests are
// logged with the address left out; an ordinary window's keep theirs.
TEST_F(PageHeadless, APrivatePagesAddressesStayOutOfTheLog) {
  App app(env, data());
  ASSERT_TRUE(app.started());
  const auto browse = [&](const std::string& window) {
    const std::string tab = app.open_tab("https://bank.example/acct?id=1", window);
    app.log();
    app.engine(tab, "navigation-starting", obj(R"({"url":"https://bank.example/next"})"));
    app.engine(tab, "navigation-starting", obj(R"({"url":"https://localhost/bank.example"})"));
    app.engine(tab, "page-load", obj(R"({"phase":"started","url":"https://bank.example/next"})"));
    app.engine(tab, "new-window", obj(R"({"url":"https://bank.example/pop"})"));
    app.engine(tab, "new-window", obj(R"({"url":"https://bank.example/sized","width":400,"height":300})"));
    app.engine(tab, "permission-requested", obj(R"({"kind":3,"uri":"https://maps.bank.example/"})"));
    return app.log();
  };
  const auto with_tag = [](const std::vector<std::string>& lines, std::string_view tag) {
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(tag); });
  };
  const auto naming_the_site = [](const std::vector<std::string>& lines) {
    return std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.contains("bank.example"); });
  };

  const std::vector<std::string_view> tags = {"[NAV] allow",    "[NAV] refuse",   "[LOAD]",
                                              "[POPUP] tab",    "[POPUP] window", "[PERMISSION]"};
  const std::vector<std::string> ordinary = browse("main");
  for (std::string_view tag : tags) EXPECT_GE(with_tag(ordinary, tag), 1) << tag;
  EXPECT_GE(naming_the_site(ordinary), 6);

  const Value window = app.ok("create_private_window");
  ASSERT_TRUE(window.as_string());
  const std::vector<std::string> in_private = browse(*window.as_string());
  for (std::string_view tag : tags) EXPECT_GE(with_tag(in_private, tag), 1) << tag;
  for (const std::string& line : in_private) EXPECT_FALSE(line.contains("bank")) << line;
}

// What a page hands over to open elsewhere (a popup, a link in a new tab or
// window) opens only at an http or https address: anything else opens
// nothing, never a search of it, and the log keeps its scheme and size.
TEST_F(PageHeadless, APagesOtherAddressesOpenNothingAndReachNoSearch) {
  App app(env, data());
  ASSERT_TRUE(app.started());
  const std::string tab = app.open_tab("https://shop.test/order");
  const std::string receipt = "data:text/html,<h1>Receipt</h1><p>ann@example.com paid 42.00</p>";
  const std::string blob = "blob:https://shop.test/2b1f4c3e-5d6a-4b7c-8d9e-0f1a2b3c4d5e";
  const auto tab_count = [&] { return app.ok("get_tabs").as_array()->size(); };
  const std::size_t tabs = tab_count();
  const std::size_t windows = app.windows().size();
  app.events();
  app.log();
  for (const std::string& address : {receipt, blob, std::string("about:blank"),
                                     std::string("javascript:alert(document.cookie)")}) {
    for (const bool sized : {false, true}) {
      Value request = json::Object{{"url", address}};
      if (sized) {
        request.set("width", 400);
        request.set("height", 300);
      }
      EXPECT_EQ(app.engine(tab, "new-window", request)["decision"], Value("deny"));
      const std::string kind = sized ? "window " : "tab ";
      const std::string scheme = address.substr(0, address.find(':') + 1);
      EXPECT_EQ(app.log(), std::vector<std::string>{"[POPUP] " + kind + scheme + " (" +
                                                    std::to_string(address.size()) + " bytes) not opened"});
    }
    // The page's menu on a link to it: neither a tab nor a window opens.
    app.engine(tab, "context-menu", Value(json::Object{{"linkUrl", address}}));
    app.engine("", "menu-choose", obj(R"({"id":"ctx-open-link-tab"})"));
    app.engine(tab, "context-menu", Value(json::Object{{"linkUrl", address}}));
    app.engine("", "menu-choose", obj(R"({"id":"ctx-open-link-window"})"));
  }
  EXPECT_TRUE(app.events("popup-requested").empty());
  EXPECT_EQ(tab_count(), tabs);
  EXPECT_EQ(app.windows().size(), windows);
  for (const std::string& line : app.log()) {
    EXPECT_EQ(line.find("ann@example.com"), std::string::npos) << line;
    EXPECT_EQ(line.find("shop.test/2b1f"), std::string::npos) << line;
  }

  // A web address still opens, from the menu as from a popup, at the
  // address itself.
  app.engine(tab, "context-menu", obj(R"({"linkUrl":"HTTPS://Shop.TEST/receipt/7"})"));
  app.engine("", "menu-choose", obj(R"({"id":"ctx-open-link-tab"})"));
  EXPECT_EQ(app.ok("get_tabs").as_array()->back()["target"]["url"], Value("https://shop.test/receipt/7"));
  app.engine(tab, "new-window", obj(R"({"url":"https://shop.test/receipt/8"})"));
  const auto popups = app.events("popup-requested");
  ASSERT_EQ(popups.size(), 1u);
  EXPECT_EQ(popups[0]["payload"]["url"], Value("https://shop.test/receipt/8"));

  // Typed text keeps its meaning: words are a search.
  const Value typed = app.ok("create_tab", obj(R"({"url":"receipt ann"})"));
  EXPECT_NE(typed["url"].as_string()->find("q=receipt%20ann"), std::string::npos) << json::write(typed);
}

TEST_F(PageHeadless, ForcedDarkAndSiteSwitches) {
  App app(env, data());
  ASSERT_TRUE(app.started());
  app.calls("devtools-protocol");
  const std::string normal = app.open_tab("https://a.test/");
  app.engine(normal, "page-load", obj(R"({"phase":"started","url":"https://a.test/"})"));
  EXPECT_EQ(app.calls("devtools-protocol"), std::vector<std::string>{});
  auto window = app.ok("create_private_window");
  const std::string priv = app.open_tab("https://b.test/", *window.as_string());
  app.engine(priv, "page-load", obj(R"({"phase":"started","url":"https://b.test/"})"));
  const std::string dark =
      priv + R"( Emulation.setEmulatedMedia {"features":[{"name":"prefers-color-scheme","value":"dark"}]})";
  EXPECT_EQ(app.calls("devtools-protocol"), (std::vector<std::string>{dark, dark}));

  // Autoplay is allowed by default, clipboard reading is not.
  app.calls("site-switches");
  app.engine(normal, "page-load", obj(R"({"phase":"started","url":"https://a.test/2"})"));
  EXPECT_EQ(app.calls("site-switches"), std::vector<std::string>{normal + " autoplay on clipboard_read off"});
  app.ok("set_site_permission", obj(R"({"origin":"https://a.test","kind":"clipboard_read","state":"allow"})"));
  app.ok("set_site_permission", obj(R"({"origin":"https://a.test","kind":"autoplay","state":"block"})"));
  // After a change every live tab is set for its own page; the private
  // window's page is of another origin, in another store.
  const auto last_for = [](const std::vector<std::string>& calls, const std::string& tab) {
    std::string last;
    for (const auto& c : calls) {
      if (c.starts_with(tab + " ")) last = c;
    }
    return last;
  };
  auto switched = app.calls("site-switches");
  EXPECT_EQ(last_for(switched, normal), normal + " autoplay off clipboard_read on");
  EXPECT_EQ(last_for(switched, priv), priv + " autoplay on clipboard_read off");
  app.engine(normal, "page-load", obj(R"({"phase":"started","url":"https://a.test/3"})"));
  EXPECT_EQ(app.calls("site-switches"), std::vector<std::string>{normal + " autoplay off clipboard_read on"});
  // While another site loads, the page on screen is still a.test's: a switch
  // is on only where both sites allow it, until the new document commits, or
  // back to a.test's when it never does.
  const std::string neither = normal + " autoplay off clipboard_read off";
  app.engine(normal, "page-load", obj(R"({"phase":"started","url":"https://other.test/"})"));
  EXPECT_EQ(app.calls("site-switches"), std::vector<std::string>{neither});
  app.engine(normal, "page-load", obj(R"({"phase":"finished","url":"https://a.test/"})"));
  EXPECT_EQ(app.calls("site-switches"), std::vector<std::string>{normal + " autoplay off clipboard_read on"});
  app.engine(normal, "page-load", obj(R"({"phase":"started","url":"https://other.test/"})"));
  EXPECT_EQ(app.calls("site-switches"), std::vector<std::string>{neither});
  app.engine(normal, "committed", obj(R"({"url":"https://other.test/"})"));
  EXPECT_EQ(app.calls("site-switches"), std::vector<std::string>{normal + " autoplay on clipboard_read off"});
  app.engine(normal, "page-load", obj(R"({"phase":"started","url":"https://a.test/4"})"));
  app.calls("site-switches");
  app.ok("reset_site_permissions", obj(R"({"origin":"https://a.test"})"));
  EXPECT_EQ(last_for(app.calls("site-switches"), normal), normal + " autoplay on clipboard_read off");
}

TEST_F(PageHeadless, TabPageCommandsUseTheEngine) {
  App app(env, data());
  ASSERT_TRUE(app.started());
  const std::string tab = app.open_tab("https://a.test/");
  const std::string internal = app.open_tab("parvello//newtab");
  const auto args = [](const std::string& id) { return Value(json::Object{{"tabId", id}}); };
  app.calls("stop");
  for (const char* cmd : {"go_back", "go_forward", "print_tab", "reload_tab", "stop_tab", "toggle_devtools"}) {
    EXPECT_EQ(app.ok(cmd, args(tab)), Value()) << cmd;
    EXPECT_EQ(app.err(cmd, args("tab-x")), "unknown tab id: tab-x") << cmd;
  }
  // Engine calls only, never a script in the page's world.
  EXPECT_EQ(app.calls({"go-back", "go-forward", "print", "reload", "stop", "devtools", "eval"}),
            (std::vector<std::string>{tab + " go-back ", tab + " go-forward ", tab + " print ", tab + " reload ",
                                      tab + " stop ", tab + " devtools "}));
  EXPECT_EQ(app.err("print_tab", args(internal)), "this page cannot be printed");
  EXPECT_EQ(app.err("toggle_devtools", args(internal)), "this page has nothing to inspect");

  // stop_tab sends tabs-changed only when the flag changes.
  app.engine(tab, "page-load", obj(R"({"phase":"started","url":"https://a.test/x"})"));
  app.events();
  app.ok("stop_tab", args(tab));
  EXPECT_EQ(app.events("tabs-changed").size(), 1u);
  app.ok("stop_tab", args(tab));
  EXPECT_EQ(app.events("tabs-changed").size(), 0u);

  // Back on a tab without a live page steps its own list: to the web page it came from.
  app.ok("navigate_tab", Value(json::Object{{"tabId", tab}, {"url", "parvello//settings"}}));
  EXPECT_EQ(app.webview(tab), Value());
  app.ok("go_back", args(tab));
  EXPECT_EQ(*app.webview(tab)["url"].as_string(), "https://a.test/");
}

}  // namespace
}  // namespace parvello
