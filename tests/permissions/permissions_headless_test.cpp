// Site permissions through the real headless tool: engine requests injected
// into a tab, the prompt event, the decision commands, the deferrals they
// complete, permissions.json, private windows and the profile resets.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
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

Value obj(std::string_view text) { return *json::parse(text); }


class App : public testing::HeadlessApp {
 public:
  App(const HeadlessEnv& env, const sfs::path& data) : HeadlessApp(env, data, kEvents) {}

  void listen(const std::string& webview) { HeadlessApp::listen(webview, kEvents); }
  // The permission events since the last look: [{"event","target","payload"}].
  std::vector<Value> events() {
    std::vector<Value> out;
    for (const auto& e : all_events()) {
      const std::string name = e["event"].as_string() ? *e["event"].as_string() : "";
      if (name.starts_with("permission-")) out.push_back(e);
    }
    return out;
  }
  std::vector<Value> calls(const std::string& op) { return recorded_calls(op); }
  // {"id","outcome"} of an injected request.
  Value request(const std::string& tab, int kind, const std::string& uri) {
    return engine(tab, "permission-requested", json::Object{{"kind", kind}, {"uri", uri}});
  }
  std::string outcome(const std::string& tab, const Value& request) {
    auto o = engine(tab, "permission-outcome", json::Object{{"id", request["id"]}});
    return o.as_string() ? *o.as_string() : "?";
  }

 private:
  inline static const std::vector<std::string> kEvents = {"permission-requested", "permission-changed"};
};

std::vector<std::string> kinds_of(const Value& rows) {
  std::vector<std::string> out;
  for (const auto& r : *rows.as_array()) out.push_back(*r["kind"].as_string() + "=" + *r["state"].as_string());
  return out;
}

class PermissionsHeadless : public ::testing::Test {
 protected:
  sfs::path data() const { return env.root.path() / "data"; }
  std::string file() const { return fs::read_file(data() / "permissions.json").value_or("<missing>"); }
  HeadlessEnv env;
};

TEST_F(PermissionsHeadless, APromptIsAnsweredAndRemembered) {
  App app(env, data());
  ASSERT_TRUE(app.started());
  const std::string tab = app.open_tab("https://a.test/page");
  app.log();
  app.events();

  auto camera = app.request(tab, 2, "https://a.test/frame");
  auto microphone = app.request(tab, 1, "https://a.test/");
  EXPECT_EQ(camera["outcome"], Value("pending"));
  EXPECT_EQ(microphone["outcome"], Value("pending"));
  EXPECT_EQ(app.log(), (std::vector<std::string>{
                           "[PERMISSION] tab=" + tab +
                               " requester=https://a.test top_level=https://a.test kind=Camera stored=Ask decision=Prompt",
                           "[PERMISSION] tab=" + tab +
                               " requester=https://a.test top_level=https://a.test kind=Microphone stored=Ask "
                               "decision=Prompt"}));
  auto events = app.events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]["target"], Value("main"));
  const Value prompt = obj(R"({"id":1,"tabId":")" + tab +
                           R"(","origin":"https://a.test","topLevelOrigin":"https://a.test","thirdParty":false,)"
                           R"("kinds":["camera","microphone"],"phrases":["use your camera","use your microphone"]})");
  EXPECT_EQ(events[1]["payload"], prompt);
  EXPECT_EQ(app.ok("permission_prompts"), Value(json::Array{prompt}));

  EXPECT_EQ(app.ok("answer_permission", obj(R"({"id":1,"answer":"allow"})")), Value());
  EXPECT_EQ(app.outcome(tab, camera), "allow");
  EXPECT_EQ(app.outcome(tab, microphone), "allow");
  EXPECT_EQ(file(), "{\n  \"sites\": {\n    \"https://a.test\": {\n      \"camera\": \"allow\",\n"
                    "      \"microphone\": \"allow\"\n    }\n  }\n}");
  events = app.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["event"], Value("permission-changed"));
  EXPECT_EQ(events[0]["target"], Value());
  EXPECT_EQ(events[0]["payload"], Value());
  EXPECT_EQ(app.call("answer_permission", obj(R"({"id":1,"answer":"allow"})")),
            obj(R"({"err":"that request is no longer waiting"})"));
  EXPECT_EQ(app.ok("permission_prompts"), Value(json::Array{}));

  // Stored now: answered at once, no prompt.
  app.log();
  EXPECT_EQ(app.request(tab, 2, "https://a.test/")["outcome"], Value("allow"));
  EXPECT_TRUE(app.events().empty());
  EXPECT_EQ(app.log(), std::vector<std::string>{"[PERMISSION] tab=" + tab +
                                                " requester=https://a.test top_level=https://a.test kind=Camera "
                                                "stored=Allow decision=Allow"});
}

TEST_F(PermissionsHeadless, DecisionsWithoutAPrompt) {
  App app(env, data());
  ASSERT_TRUE(app.started());
  const std::string tab = app.open_tab("https://a.test/");
  app.log();
  // Autoplay is allowed by default; a frame without an http(s) origin is refused.
  EXPECT_EQ(app.request(tab, 9, "https://a.test/")["outcome"], Value("allow"));
  EXPECT_EQ(app.request(tab, 2, "about:blank")["outcome"], Value("deny"));
  // A stored block refuses at once.
  app.ok("set_site_permission", obj(R"({"origin":"https://b.test","kind":"geolocation","state":"block"})"));
  EXPECT_EQ(app.request(tab, 3, "https://b.test/")["outcome"], Value("deny"));
  EXPECT_EQ(app.log(),
            (std::vector<std::string>{
                "[PERMISSION] tab=" + tab +
                    " requester=https://a.test top_level=https://a.test kind=Autoplay stored=Allow decision=Allow",
                "[PERMISSION] tab=" + tab + " requester=<none> top_level=https://a.test kind=Camera stored=no origin "
                                            "decision=Deny",
                "[PERMISSION] tab=" + tab +
                    " requester=https://b.test top_level=https://a.test kind=Geolocation stored=Block decision=Deny"}));
  EXPECT_TRUE(app.events().size() == 1u);  // the one permission-changed of set_site_permission
}

// Durable storage is the engine's kind 13 both ways: a request of it finds
// the stored decision, and every reset of it reaches the engine as 13.
TEST_F(PermissionsHeadless, DurableStorageIsTheEnginesKind13) {
  App app(env, data());
  ASSERT_TRUE(app.started());
  const std::string tab = app.open_tab("https://a.test/");
  app.ok("set_site_permission", obj(R"({"origin":"https://a.test","kind":"durable_storage","state":"block"})"));
  app.log();
  EXPECT_EQ(app.outcome(tab, app.request(tab, 13, "https://a.test/")), "deny");
  EXPECT_EQ(app.log(), (std::vector<std::string>{"[PERMISSION] tab=" + tab +
                                                 " requester=https://a.test top_level=https://a.test "
                                                 "kind=DurableStorage stored=Block decision=Deny"}));
  app.calls("permission-state");
  const std::vector<Value> reset_13{
      Value(json::Object{{"target", tab}, {"op", "permission-state"}, {"detail", "13 https://a.test default"}})};
  app.ok("reset_site_permission", obj(R"({"origin":"https://a.test","kind":"durable_storage"})"));
  EXPECT_EQ(app.calls("permission-state"), reset_13);
  // The whole site's reset: autoplay's allow (9) and the stored durable storage.
  app.ok("set_site_permission", obj(R"({"origin":"https://a.test","kind":"durable_storage","state":"allow"})"));
  app.calls("permission-state");
  app.ok("reset_site_permissions", obj(R"({"origin":"https://a.test"})"));
  EXPECT_EQ(app.calls("permission-state"),
            (std::vector<Value>{Value(json::Object{{"target", tab}, {"op", "permission-state"},
                                                   {"detail", "9 https://a.test default"}}),
                                reset_13[0]}));
}

TEST_F(PermissionsHeadless, UnclassifiedKindsAreAlwaysAsked) {
  App app(env, data());
  ASSERT_TRUE(app.started());
  const std::string tab = app.open_tab("https://a.test/");
  // Even a stored decision under "unknown" never applies.
  app.ok("set_site_permission", obj(R"({"origin":"https://a.test","kind":"unknown","state":"allow"})"));
  app.events();
  app.log();
  auto r = app.request(tab, 99, "https://a.test/");
  EXPECT_EQ(r["outcome"], Value("pending"));
  EXPECT_EQ(app.log(), (std::vector<std::string>{
                           "[PERMISSION] tab=" + tab + " engine kind 99 is unclassified - asking the user",
                           "[PERMISSION] tab=" + tab +
                               " requester=https://a.test top_level=https://a.test kind=Unknown stored=Ask "
                               "decision=Prompt"}));
  auto events = app.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["payload"]["kinds"], obj(R"(["unknown"])"));
  EXPECT_EQ(events[0]["payload"]["phrases"], obj(R"(["use an unrecognised capability"])"));
  // "allow_once" grants and stores nothing.
  EXPECT_EQ(app.ok("answer_permission", Value(json::Object{{"id", events[0]["payload"]["id"]}, {"answer", "allow_once"}})),
            Value());
  EXPECT_EQ(app.outcome(tab, r), "allow");
  EXPECT_EQ(file(), "<missing>");
}

// A page's downloads beyond its document's first, with no press of the
// user's to ask for them, are the site's to allow (automatic downloads):
// asked once for the burst, downloaded again when allowed.
TEST_F(PermissionsHeadless, DownloadsAPageStartsOnItsOwnAreTheSitesToAllow) {
  App app(env, data());
  ASSERT_TRUE(app.started());
  const std::string tab = app.open_tab("https://a.test/");
  app.engine(tab, "committed", json::Object{{"url", "https://a.test/files"}});
  app.events();
  const auto download = [&](const std::string& name, bool press = false) {
    auto r = app.engine(tab, "download-requested", json::Object{{"url", "https://a.test/" + name},
                                                                 {"destination", "/proposed/" + name},
                                                                 {"press", press}});
    return r["proceed"] == Value(true);
  };
  // The prompts shown since the last look: each request joins its tab's and
  // site's prompt, which is sent again with it, under one id.
  const auto prompts = [&] {
    std::vector<Value> out;
    for (auto& e : app.events()) {
      if (e["event"] != Value("permission-requested")) continue;
      if (!out.empty() && out.back()["id"] == e["payload"]["id"]) out.pop_back();
      out.push_back(e["payload"]);
    }
    return out;
  };
  // Every download the browser made again so far.
  std::vector<std::string> again;
  const auto downloaded_again = [&] {
    for (const auto& c : app.calls("download")) again.push_back(*c["detail"].as_string());
    return again;
  };

  EXPECT_TRUE(download("one.txt")) << "the document's first";
  EXPECT_FALSE(download("two.txt"));
  EXPECT_FALSE(download("three.txt"));
  auto asked = prompts();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0]["origin"], Value("https://a.test"));
  EXPECT_EQ(asked[0]["kinds"], obj(R"(["automatic_downloads"])"));
  EXPECT_EQ(asked[0]["phrases"], obj(R"(["download multiple files"])"));
  EXPECT_EQ(downloaded_again(), std::vector<std::string>{});

  // Allowed once: both are downloaded again, as the browser's own, and go.
  app.ok("answer_permission", Value(json::Object{{"id", asked[0]["id"]}, {"answer", "allow_once"}}));
  EXPECT_EQ(downloaded_again(),
            (std::vector<std::string>{"https://a.test/two.txt two.txt", "https://a.test/three.txt three.txt"}));
  EXPECT_TRUE(download("two.txt"));
  EXPECT_TRUE(download("three.txt"));

  // Nothing was stored: the next is asked about again, while a press lets
  // one through.
  EXPECT_FALSE(download("four.txt"));
  asked = prompts();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_TRUE(download("five.txt", true));
  // Blocked for the site: refused at once, with no question, and nothing
  // downloaded again.
  app.ok("answer_permission", Value(json::Object{{"id", asked[0]["id"]}, {"answer", "block"}}));
  EXPECT_FALSE(download("six.txt"));
  EXPECT_EQ(prompts().size(), 0u);
  EXPECT_EQ(downloaded_again().size(), 2u);
  // A new document's first download is its own again.
  app.engine(tab, "committed", json::Object{{"url", "https://a.test/other"}});
  EXPECT_TRUE(download("seven.txt"));
  EXPECT_FALSE(download("eight.txt"));
}

// A document the browser loads by itself from an address a tab kept (the
// session at start, a reopened closed tab, a duplicate) gets no download its
// page starts as it loads: the site is asked. Only an address the user chose
// (typed) brings its document its first download, and a press in the page
// lets one through either way.
TEST_F(PermissionsHeadless, APageLoadedFromAKeptAddressGetsNoDownloadOfItsOwn) {
  sfs::create_directories(data());
  ASSERT_TRUE(fs::write_file_bytes(data() / "session.json",
                                   R"({"windows":[{"tabs":[{"url":"https://a.test/restored"}]}]})"));
  App app(env, data());
  ASSERT_TRUE(app.started());
  ASSERT_EQ(app.ok("browser_ui_ready"), Value("restored"));
  const std::string restored = *app.ok("get_tabs")[0]["id"].as_string();
  const std::string typed = app.open_tab("https://a.test/typed");
  const std::string closed = app.open_tab("https://a.test/closed");
  app.ok("close_tab", Value(json::Object{{"tabId", closed}}));
  const std::string reopened = *app.ok("reopen_tab")["id"].as_string();
  const std::string duplicate = *app.ok("duplicate_tab", Value(json::Object{{"tabId", restored}}))["id"].as_string();

  // The tab's page loads its address and, as it loads, starts a download
  // with no press of the user's; then a press asks for another.
  const auto downloads = [&](const std::string& tab, bool press) {
    auto r = app.engine(tab, "download-requested", json::Object{{"url", "https://a.test/file.bin"},
                                                                 {"destination", "/proposed/file.bin"},
                                                                 {"press", press}});
    return r["proceed"] == Value(true);
  };
  const struct {
    const char* how;
    std::string tab;
    bool own;
  } cases[] = {
      {"restored at start", restored, false},
      {"typed", typed, true},
      {"reopened", reopened, false},
      {"duplicated", duplicate, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    std::string url;
    const Value tabs = app.ok("get_tabs");
    for (const auto& t : *tabs.as_array()) {
      if (t["id"] == Value(c.tab)) url = *t["url"].as_string();
    }
    ASSERT_FALSE(url.empty());
    app.engine(c.tab, "navigation-starting",
               json::Object{{"url", url}, {"initiator", "browser"}, {"userInitiated", false}, {"press", false}});
    app.engine(c.tab, "committed", json::Object{{"url", url}});
    EXPECT_EQ(downloads(c.tab, false), c.own) << "the document's first, started by its page";
    EXPECT_TRUE(downloads(c.tab, true)) << "after a press";
  }
}

TEST_F(PermissionsHeadless, ALoadStartRefusesTheTabsWaitingRequests) {
  App app(env, data());
  ASSERT_TRUE(app.started());
  const std::string tab = app.open_tab("https://a.test/");
  const std::string other = app.open_tab("https://a.test/");
  auto mine = app.request(tab, 4, "https://a.test/");
  auto theirs = app.request(other, 4, "https://a.test/");
  // One prompt per tab, each with its own id.
  auto prompts = app.events();
  ASSERT_EQ(prompts.size(), 2u);
  const Value mine_id = prompts[0]["payload"]["id"];
  const Value theirs_id = prompts[1]["payload"]["id"];
  EXPECT_EQ(mine_id, Value(1));
  EXPECT_EQ(theirs_id, Value(2));
  app.engine(tab, "page-load", json::Object{{"phase", "started"}, {"url", "https://a.test/next"}});
  EXPECT_EQ(app.outcome(tab, mine), "deny");
  EXPECT_EQ(app.outcome(other, theirs), "pending");
  auto events = app.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["event"], Value("permission-changed"));
  // Nothing left for the tab: no second event; the old id is gone.
  app.engine(tab, "page-load", json::Object{{"phase", "started"}, {"url", "https://a.test/again"}});
  EXPECT_TRUE(app.events().empty());
  EXPECT_EQ(app.call("answer_permission", Value(json::Object{{"id", mine_id}, {"answer", "block"}})),
            obj(R"({"err":"that request is no longer waiting"})"));
  EXPECT_EQ(file(), "<missing>");
  // Any other answer text blocks.
  EXPECT_EQ(app.ok("answer_permission", Value(json::Object{{"id", theirs_id}, {"answer", "Allow"}})), Value());
  EXPECT_EQ(app.outcome(other, theirs), "deny");
  EXPECT_EQ(file(), "{\n  \"sites\": {\n    \"https://a.test\": {\n      \"notifications\": \"block\"\n    }\n  }\n}");
}

TEST_F(PermissionsHeadless, APrivateWindowNeverTouchesTheFile) {
  App app(env, data());
  ASSERT_TRUE(app.started());
  auto window = app.ok("create_private_window");
  ASSERT_TRUE(window.as_string()) << json::write(window);
  const std::string label = *window.as_string();
  app.listen(label);
  const std::string tab = app.open_tab("https://a.test/", label);
  auto r = app.request(tab, 2, "https://a.test/");
  auto events = app.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["target"], Value(label));
  EXPECT_EQ(app.ok("permission_prompts"), Value(json::Array{}));  // not main's
  EXPECT_EQ(app.ok("permission_prompts", json::Object{}, label).as_array()->size(), 1u);
  app.ok("answer_permission", Value(json::Object{{"id", events[0]["payload"]["id"]}, {"answer", "allow"}}), label);
  EXPECT_EQ(app.outcome(tab, r), "allow");
  EXPECT_EQ(app.ok("permission_sites", json::Object{}, label), obj(R"(["https://a.test"])"));
  EXPECT_EQ(app.ok("permission_sites"), obj("[]"));
  EXPECT_EQ(file(), "<missing>");
  EXPECT_EQ(app.ok("reset_all_site_permissions", json::Object{}, label), Value(1));
  EXPECT_EQ(file(), "<missing>");
}

TEST_F(PermissionsHeadless, SiteRowsAndResets) {
  App app(env, data());
  ASSERT_TRUE(app.started());
  const std::string tab = app.open_tab("https://a.test/");
  app.open_tab("parvello//newtab");  // a tab without a content webview
  const std::string second = app.open_tab("https://c.test/");
  app.events();

  EXPECT_EQ(kinds_of(app.ok("site_permissions", obj(R"({"origin":"https://A.test/x"})"))),
            (std::vector<std::string>{"camera=ask", "microphone=ask", "geolocation=ask", "notifications=ask",
                                      "clipboard_read=ask", "midi=ask", "autoplay=allow", "durable_storage=ask"}));
  auto rows = app.ok("set_site_permission", obj(R"({"origin":"https://A.test/x","kind":"local_fonts","state":"block"})"));
  EXPECT_EQ(rows.as_array()->size(), 9u);
  EXPECT_EQ(rows[8], obj(R"({"kind":"local_fonts","label":"Local fonts","state":"block","defaultState":"ask"})"));
  EXPECT_EQ(app.ok("tab_site_permissions", Value(json::Object{{"tabId", tab}}))["origin"], Value("https://a.test"));
  EXPECT_EQ(app.ok("tab_site_permissions", obj(R"({"tabId":"tab-999"})")), obj(R"({"origin":null,"records":[]})"));

  // Bad input: the decoding text; a non-http(s) origin, an unknown kind or
  // an unknown state is refused by name and changes and sends nothing.
  EXPECT_TRUE(app.call("site_permissions", obj(R"({"origin":5})")).find("err"));
  EXPECT_TRUE(app.call("set_site_permission", obj(R"({"origin":"https://a.test","kind":"camera"})")).find("err"));
  app.ok("set_site_permission", obj(R"({"origin":"https://a.test","kind":"camera","state":"allow"})"));
  const std::string before = file();
  app.events();
  app.calls("permission-state");
  const std::pair<const char*, const char*> refused[] = {
      {R"({"origin":"file:///x","kind":"camera","state":"allow"})", "not an http or https origin: file:///x"},
      {R"({"origin":"https://a.test","kind":"Camera","state":"allow"})", "unknown permission kind: Camera"},
      {R"({"origin":"https://a.test","kind":"camera","state":"Block"})", "unknown permission state: Block"},
      {R"({"origin":"https://a.test","kind":"camera","state":""})", "unknown permission state: "},
  };
  for (const auto& [arguments, error] : refused) {
    EXPECT_EQ(app.call("set_site_permission", obj(arguments)), Value(json::Object{{"err", std::string(error)}})) << arguments;
  }
  EXPECT_EQ(app.call("reset_site_permission", obj(R"({"origin":"https://a.test","kind":"cam"})")),
            obj(R"({"err":"unknown permission kind: cam"})"));
  EXPECT_EQ(app.ok("reset_site_permissions", obj(R"({"origin":"about:blank"})")), obj("[]"));
  EXPECT_TRUE(app.events().empty());
  EXPECT_TRUE(app.calls("permission-state").empty());
  EXPECT_EQ(file(), before);
  EXPECT_EQ(kinds_of(app.ok("site_permissions", obj(R"({"origin":"https://a.test"})")))[0], "camera=allow");
  app.ok("reset_site_permission", obj(R"({"origin":"https://a.test","kind":"camera"})"));

  // Resetting a blocked camera: one profile reset per live tab.
  app.ok("set_site_permission", obj(R"({"origin":"https://a.test","kind":"camera","state":"block"})"));
  app.calls("permission-state");
  app.events();
  app.ok("reset_site_permission", obj(R"({"origin":"https://a.test","kind":"camera"})"));
  auto resets = app.calls("permission-state");
  ASSERT_EQ(resets.size(), 2u);
  EXPECT_EQ(resets[0], Value(json::Object{{"target", tab}, {"op", "permission-state"},
                                          {"detail", "2 https://a.test default"}}));
  EXPECT_EQ(resets[1]["target"], Value(second));
  EXPECT_EQ(app.events().size(), 1u);

  // reset_site_permissions resets every kind not at ask (autoplay's
  // default allow included), then lists the defaults.
  rows = app.ok("reset_site_permissions", obj(R"({"origin":"https://a.test/"})"));
  EXPECT_EQ(rows.as_array()->size(), 8u);
  EXPECT_EQ(app.calls("permission-state").size(), 4u);  // autoplay and local_fonts, two tabs each
  EXPECT_EQ(file(), "{\n  \"sites\": {}\n}");

  // Clearing an empty store: 0, still an event, nothing written.
  sfs::remove(data() / "permissions.json");
  app.events();
  EXPECT_EQ(app.ok("reset_all_site_permissions"), Value(0));
  EXPECT_EQ(app.events().size(), 1u);
  EXPECT_EQ(file(), "<missing>");

  app.ok("set_site_permission", obj(R"({"origin":"https://a.test","kind":"midi","state":"allow"})"));
  app.calls("permission-state");
  EXPECT_EQ(app.ok("reset_all_site_permissions"), Value(1));
  // 14 kinds, two tabs: each tab gets every engine kind once, 0 to 13 in turn.
  auto all = app.calls("permission-state");
  ASSERT_EQ(all.size(), 28u);
  std::vector<std::string> first_tab;
  for (const auto& c : all) {
    if (c["target"] == Value(tab)) first_tab.push_back(*c["detail"].as_string());
  }
  std::vector<std::string> expected;
  for (int n = 0; n <= 13; ++n) expected.push_back(std::to_string(n) + " https://a.test default");
  EXPECT_EQ(first_tab, expected);
}

TEST_F(PermissionsHeadless, ADamagedFileIsKeptAsideBeforeItIsReplaced) {
  sfs::create_directories(data());
  const std::string damaged = "\xEF\xBB\xBF{\"sites\":{\"https://a.test\":{\"camera\":\"allow\"}}}";
  ASSERT_TRUE(fs::write_file_bytes(data() / "permissions.json", damaged));
  App app(env, data());
  ASSERT_TRUE(app.started());
  auto lines = app.log();
  const auto parsed = std::find_if(lines.begin(), lines.end(),
                                   [](const std::string& l) { return l.find("could not be parsed") != std::string::npos; });
  ASSERT_NE(parsed, lines.end());
  EXPECT_TRUE(parsed->ends_with("); every decision is back to Ask"));
  EXPECT_EQ(*(parsed + 1), "[PERMISSION] loaded 0 site(s) from the permission store");
  EXPECT_EQ(file(), damaged);  // untouched until a save
  app.ok("set_site_permission", obj(R"({"origin":"https://a.test","kind":"camera","state":"block"})"));
  std::vector<std::string> kept;
  for (const auto& e : sfs::directory_iterator(data())) {
    const std::string name = e.path().filename().string();
    if (name.starts_with("permissions.json.corrupt-")) kept.push_back(fs::read_file(e.path()).value_or(""));
  }
  EXPECT_EQ(kept, std::vector<std::string>{damaged});
  EXPECT_EQ(file(), "{\n  \"sites\": {\n    \"https://a.test\": {\n      \"camera\": \"block\"\n    }\n  }\n}");
}

}  // namespace
}  // namespace parvello
