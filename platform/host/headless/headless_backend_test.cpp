// Engine events of a content webview on the headless backend.
#include "platform/host/headless/headless_backend.h"

#include <gtest/gtest.h>

#include "platform/host/headless/headless_session.h"
#include "platform/host/headless/sample_app.h"

namespace parvello::host::headless {
namespace {

using json::Value;

struct EngineFixture : ::testing::Test {
  EngineFixture() : session(sample::sample_app, SessionOptions{}) {}
  void SetUp() override {
    ASSERT_TRUE(session.start());
    json::Object args;
    args.set("url", "https://example.org/");
    auto tab = session.invoke("main", "open_tab", Value(args));
    ASSERT_TRUE(tab.result && *tab.result);
    label = *(*tab.result)->as_string();
    (void)session.take_events();
  }
  Result<Value> engine(const std::string& event, json::Object fields = {}) {
    fields.set("webview", label);
    fields.set("event", event);
    return session.engine(Value(std::move(fields)));
  }
  HeadlessEngine& eng() { return *session.backend().content_engine(label); }
  HeadlessBackend& session_backend() { return session.backend(); }

  HeadlessSession session;
  std::string label;
};

TEST_F(EngineFixture, CancelledNavigationReportsNoPageLoadStart) {
  json::Object blocked;
  blocked.set("url", "blocked:thing");
  EXPECT_EQ(engine("navigation-starting", blocked).value()["decision"], Value("cancel"));
  EXPECT_EQ(session.take_events(), Value(json::Array()));
  EXPECT_EQ(session.backend().webview(label)->url, "https://example.org/");

  json::Object allowed;
  allowed.set("url", "https://example.org/next");
  EXPECT_EQ(engine("navigation-starting", allowed).value()["decision"], Value("proceed"));
  auto events = session.take_events();
  ASSERT_EQ(events.as_array()->size(), 1u);
  EXPECT_EQ(events[0]["event"], Value("tabs-changed"));
  EXPECT_EQ(events[0]["target"], Value("main"));
  EXPECT_EQ(events[0]["payload"]["phase"], Value("started"));
  EXPECT_EQ(session.host().webview_url(label), Result<std::string>("https://example.org/next"));
}

// The backend's own load of an address: the application asked the webview
// for exactly that load since the last start. Anything else, the reload, back
// and forward the application asked for included, is another navigation.
TEST_F(EngineFixture, OnlyTheLoadsTheApplicationAskedForAreAddressLoads) {
  const auto load = NavigationKind::AddressLoad;
  const auto other = NavigationKind::Other;
  EXPECT_EQ(eng().take_kind("https://example.org/"), load) << "the address it was made with";
  EXPECT_EQ(eng().take_kind("https://example.org/"), other) << "the same address again";
  WebviewRequest nav;
  nav.kind = WebviewRequest::Kind::Navigate;
  nav.url = "https://example.org/a";
  ASSERT_TRUE(session.backend().webview_request(label, nav));
  EXPECT_EQ(eng().take_kind("https://example.org/b"), other) << "another address";
  EXPECT_EQ(eng().take_kind("https://example.org/a"), other) << "the asked one, after another started";
  for (auto step : {&HeadlessEngine::reload, &HeadlessEngine::go_back, &HeadlessEngine::go_forward}) {
    ASSERT_TRUE((eng().*step)());
    EXPECT_EQ(eng().take_kind("https://example.org/anywhere"), other);
  }
  EXPECT_EQ(engine("navigation-starting", {{"url", "https://example.org/c"}, {"initiator", "sideways"}}).error(),
            "`initiator` must be \"browser\" or \"page\"");
  EXPECT_EQ(engine("page-load", {{"phase", "finished"}, {"end", "sideways"}}).error(),
            "`end` must be \"loaded\", \"stopped\" or \"failed\"");
  // A commit moves the webview's address; a navigation the page started does not ask for one.
  ASSERT_TRUE(engine("committed", {{"url", "https://example.org/d"}, {"sameDocument", true}}));
  EXPECT_EQ(session.host().webview_url(label), Result<std::string>("https://example.org/d"));
  ASSERT_TRUE(engine("navigation-starting", {{"url", "https://example.org/e"}}));
  EXPECT_EQ(eng().take_kind("https://example.org/e"), other);
}

TEST_F(EngineFixture, PermissionDeferralsCompleteOnceAndDroppedOnesRefuse) {
  std::shared_ptr<PermissionDeferral> kept;
  int mode = 0;
  eng().on_permission_requested([&](PermissionRequest& request) {
    if (mode == 0) {
      request.state = PermissionState::Allow;
    } else if (mode == 1) {
      kept = request.defer();
      request.saves_in_profile = false;
    } else {
      (void)request.defer();  // taken, then dropped
    }
  });
  auto at_once = eng().request_permission(PermissionKind::OtherSensors, "https://example.org/", true);
  EXPECT_EQ(eng().permission_outcome(at_once), "allow");
  mode = 1;
  auto later = eng().request_permission(PermissionKind::OtherSensors, "https://example.org/", true);
  EXPECT_EQ(eng().permission_outcome(later), "pending");
  kept->complete(PermissionState::Deny);
  kept->complete(PermissionState::Allow);
  EXPECT_EQ(eng().permission_outcome(later), "deny");
  mode = 2;
  auto dropped = eng().request_permission(PermissionKind::OtherSensors, "https://example.org/", false);
  EXPECT_EQ(eng().permission_outcome(dropped), "deny");
}

TEST_F(EngineFixture, DownloadOperationsRaiseStateChanges) {
  std::shared_ptr<DownloadOperation> op;
  std::vector<std::string> states;
  eng().on_download_starting([&](std::shared_ptr<DownloadOperation> started) {
    op = started;
    op->on_state_changed([&] {
      states.push_back(std::to_string(static_cast<int>(op->state())) + ":" + std::to_string(std::to_underlying(op->interrupt_reason())));
    });
  });
  json::Object start;
  start.set("url", "https://example.org/file.zip");
  start.set("total", 1000);
  auto id = engine("download-starting", start).value()["id"];
  ASSERT_TRUE(op);
  EXPECT_EQ(op->uri(), "https://example.org/file.zip");
  EXPECT_EQ(op->total_bytes(), 1000);
  json::Object progress;
  progress.set("id", id);
  progress.set("received", 400);
  ASSERT_TRUE(engine("download-progress", progress));
  EXPECT_EQ(op->bytes_received(), 400);
  ASSERT_TRUE(op->pause());
  EXPECT_FALSE(op->pause());
  ASSERT_TRUE(op->resume());
  json::Object failed;
  failed.set("id", id);
  failed.set("state", "interrupted");
  failed.set("reason", 2);
  ASSERT_TRUE(engine("download-state", failed));
  EXPECT_EQ(states, (std::vector<std::string>{"1:0", "0:0", "1:2"}));
}

TEST_F(EngineFixture, ResourceRequestsTakeTheFirstAnswer) {
  eng().on_web_resource_requested([](const WebResourceRequest& r) -> std::optional<WebResourceResponse> {
    if (r.uri.find("ads") == std::string::npos) return std::nullopt;
    return WebResourceResponse{204, "No Content", {}, ""};
  });
  json::Object ad;
  ad.set("uri", "https://ads.example/x.js");
  EXPECT_EQ(engine("web-resource", ad).value()["response"]["status"], Value(204));
  json::Object page;
  page.set("uri", "https://example.org/app.js");
  EXPECT_TRUE(engine("web-resource", page).value()["response"].is_null());
}

TEST_F(EngineFixture, MessagesCarryTheEngineSourceAndScriptsAnswerOnTheMainThread) {
  std::vector<std::string> messages;
  eng().on_web_message([&](const WebMessage& m) { messages.push_back(m.source_url + " " + m.json); });
  json::Object msg;
  json::Object body;
  body.set("kind", "address");
  msg.set("message", Value(body));
  ASSERT_TRUE(engine("web-message", msg));
  EXPECT_EQ(messages, (std::vector<std::string>{R"(https://example.org/ {"kind":"address"})"}));

  auto view = session.host().find_webview(label);
  std::optional<Result<Value>> got;
  ASSERT_TRUE(view->eval_with_result("document.title", [&](Result<Value> r) { got = std::move(r); }));
  EXPECT_FALSE(got);
  auto waiting = session.state()["windows"][0]["webviews"][1]["waitingScripts"];
  ASSERT_EQ(waiting.as_array()->size(), 1u);
  json::Object answer;
  answer.set("id", waiting[0]["id"]);
  answer.set("result", "Example");
  ASSERT_TRUE(engine("script-result", answer));
  EXPECT_EQ(got, std::optional<Result<Value>>(Value("Example")));

  json::Object queued;
  queued.set("result", 7);
  ASSERT_TRUE(engine("queue-script-result", queued));
  got.reset();
  ASSERT_TRUE(view->eval_with_result("1+6", [&](Result<Value> r) { got = std::move(r); }));
  EXPECT_FALSE(got);  // never inside the call that asked
  session.settle();
  EXPECT_EQ(got, std::optional<Result<Value>>(Value(7)));
}

TEST_F(EngineFixture, AScriptOfAClosedWebviewFailsInsteadOfWaitingForever) {
  auto view = session.host().find_webview(label);
  std::optional<Result<Value>> got;
  ASSERT_TRUE(view->eval_with_result("document.title", [&](Result<Value> r) { got = std::move(r); }));
  ASSERT_TRUE(view->close());
  session.settle();
  ASSERT_TRUE(got);
  EXPECT_FALSE(*got);
  EXPECT_FALSE(session.host().find_webview(label));
}

// A private session's end is recorded, and no page joins it afterwards; an
// ordinary page or one of another session is made as before.
TEST_F(EngineFixture, APageOfAnEndedPrivateSessionIsRefused) {
  const auto make = [&](std::string label, std::optional<std::uint64_t> session) {
    ContentWebviewConfig config;
    config.label = std::move(label);
    config.url = "https://example.org/";
    config.private_session = session;
    return session_backend().create_content_webview("main", config);
  };
  ASSERT_TRUE(make("p1", 1));
  EXPECT_EQ(session.backend().webview("p1")->private_session, 1u);
  session_backend().end_private_session(1);
  EXPECT_EQ(session.backend().calls().back(), (RecordedCall{"", "end-private-session", "1"}));
  auto refused = make("p2", 1);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "the private session has ended");
  EXPECT_TRUE(make("p3", 2));
  EXPECT_TRUE(make("plain", std::nullopt));
}

TEST_F(EngineFixture, MenusReachTheOneGlobalHandler) {
  ASSERT_TRUE(session.invoke("main", "menu", Value(json::Object())).result);
  ASSERT_TRUE(session.backend().shown_menu());
  json::Object choose;
  choose.set("event", "menu-choose");
  choose.set("id", "ctx-two");
  ASSERT_TRUE(session.engine(Value(choose)));
  auto events = session.take_events();
  ASSERT_EQ(events.as_array()->size(), 1u);
  EXPECT_EQ(events[0]["event"], Value("menu-chosen"));
  EXPECT_EQ(events[0]["payload"], Value("ctx-two"));
  EXPECT_FALSE(session.engine(Value(choose)));  // the menu is gone
}

}  // namespace
}  // namespace parvello::host::headless
