// The sign-in through the whole application on the headless backend: the
// start, the callback from a content page or a deep link, the exchange
// against a token server on 127.0.0.1, the stored session, the status and
// sign-out.
#include "src/corvanta_id/sign_in_callback.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>

#include "platform/fs/fs.h"
#include "platform/fs/test_dir.h"
#include "platform/host/headless/headless_session.h"
#include "platform/http/test_server.h"
#include "platform/url/url.h"
#include "src/corvanta_id/pending_login.h"
#include "src/corvanta_id/test_support.h"
#include "src/lib/run.h"
#include "tests/support/desktop_environment.h"

namespace parvello::corvanta_id {
namespace {

using host::headless::HeadlessSession;
using host::headless::SessionOptions;
using http::testing::ReceivedRequest;
using http::testing::Reply;
using http::testing::TestServer;
using json::Value;

// Registers the environment during static initialisation, before the tests run. GoogleTest takes
// ownership of the object, so nothing here deletes it; the variable exists just to make the call
// happen.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new parvello::testing::DesktopEnvironment);

TEST(CallbackParameters, ARepeatedKeyIsAmbiguous) {
  // One query covers four decoding rules: '+' becomes a space, the empty piece between the two '&'
  // is skipped, %41 becomes 'A', and a name without '=' gets an empty value.
  auto map = callback_parameters("code=a+b&&state=%41&x");
  ASSERT_TRUE(map);
  EXPECT_EQ(*map, (std::map<std::string, std::string>{{"code", "a b"}, {"state", "A"}, {"x", ""}}));
  EXPECT_FALSE(callback_parameters("state=a&state=a"));
  // %74 is 't', so both names decode to "state". Comparing the raw names would miss the repeat.
  EXPECT_FALSE(callback_parameters("s%74ate=a&state=b"));
  // An empty query gives an empty map, which is not the same as none: the callback goes on and
  // fails later for lack of a state.
  EXPECT_TRUE(callback_parameters(""));
}

TEST(DeepLinkPayload, IsAnArrayOfUrlsOrDroppedWhole) {
  EXPECT_EQ(deep_link_urls(*json::parse(R"(["https://a.test/","parvello://auth/callback?x=1"])")),
            (std::vector<std::string>{"https://a.test/", "parvello://auth/callback?x=1"}));
  // The first element is a good callback, yet it is dropped together with the bad one.
  EXPECT_FALSE(deep_link_urls(*json::parse(R"(["parvello://auth/callback","no url"])")));
  EXPECT_FALSE(deep_link_urls(*json::parse(R"(["parvello://auth/callback",1])")));
  EXPECT_FALSE(deep_link_urls(*json::parse(R"("parvello://auth/callback")")));
  // An empty array is a valid payload with no links, so the result holds an empty list instead of
  // none.
  EXPECT_EQ(deep_link_urls(*json::parse("[]")), std::vector<std::string>{});
}

// The whole application in a headless session, with an in-memory credential store and two local
// servers for identity and profile data. The session is declared last and so destroyed first,
// while the servers, store and directories it uses still exist. The identity server's handler
// holds this, so the object must stay where it was built.
struct SignInApp {
  fs::testing::TestDir data;
  fs::testing::TestDir runtime;
  testing::Store store;
  std::string token_status_body;
  int token_status = 200;
  // Reads the status and body when a request arrives, so a test can set the reply after the app
  // has started, as long as it does so before the callback.
  TestServer identity{[this](const ReceivedRequest&) {
    return Reply(TestServer::response(token_status, token_status_body));
  }};
  TestServer backend{[](const ReceivedRequest&) {
    return Reply(TestServer::response(200, R"([{"display_name":"Ann"}])"));
  }};
  std::unique_ptr<HeadlessSession> session;

  explicit SignInApp(std::vector<std::string> launch_args = {}) {
    SessionOptions options;
    options.data_dir = data.path();
    options.launch_args = std::move(launch_args);
    // The ports are known only once the servers exist, which the member order ensures: both are
    // built before this constructor body runs.
    IdentityEndpoints endpoints{"http://127.0.0.1:" + std::to_string(identity.port()),
                                "http://127.0.0.1:" + std::to_string(backend.port()), "key"};
    session = std::make_unique<HeadlessSession>(
        [endpoints, credentials = store.backend(), runtime_dir = runtime.path()](const host::LaunchContext& launch) {
          ShellOptions shell;
          shell.runtime_dir = runtime_dir;
          auto builder = make_app_builder(launch, shell);
          if (builder) {
            builder->manage<CredentialBackend>(credentials);
            builder->manage<IdentityEndpoints>(endpoints);
          }
          return builder;
        },
        options);
  }
  // Runs a command from the main window with no arguments and expects it to have finished. If it
  // is still waiting, the test is marked as failed and gets an error result, so the caller has a
  // value to compare instead of an empty optional.
  host::CommandResult call(const std::string& command) {
    auto c = session->invoke("main", command, Value(json::Object()));
    EXPECT_TRUE(c.result) << command << " is still waiting";
    return c.result.value_or(host::CommandResult(std::unexpected(std::string("waiting"))));
  }
  // The payloads of corvanta-id-auth-result since the last look.
  std::vector<std::string> results() {
    // Settling first lets spawned completions and exchanges report. Taking the events also empties
    // the queue, so tests call this and ignore the result to discard events from the setup.
    session->settle();
    std::vector<std::string> out;
    const Value events = session->take_events();
    for (const auto& e : *events.as_array()) {
      if (*e["event"].as_string() == "corvanta-id-auth-result") out.push_back(json::write(e["payload"]));
    }
    return out;
  }
  // The newest content webview of `main` and its address.
  std::pair<std::string, std::string> last_tab() {
    // Each content webview overwrites the one before, so the last in the window's list wins. Both
    // texts are empty when there is no main window or it has no content webview.
    auto state = session->state();
    for (const auto& w : *state["windows"].as_array()) {
      if (*w["label"].as_string() != "main") continue;
      std::pair<std::string, std::string> last;
      for (const auto& v : *w["webviews"].as_array()) {
        if (*v["kind"].as_string() == "content") last = {*v["label"].as_string(), *v["url"].as_string()};
      }
      return last;
    }
    return {};
  }
  // Plays the engine asking whether a webview may load an address. The outcome is the app's
  // decision; a failure comes back as a text value, so a comparison with the expected decision
  // fails and shows the message.
  Value navigate(const std::string& webview, const std::string& url) {
    json::Object o;
    o.set("event", "navigation-starting");
    o.set("webview", webview);
    o.set("url", url);
    auto outcome = session->engine(Value(std::move(o)));
    return outcome ? *outcome : Value(outcome.error());
  }
};

// Returns the decoded value of the first pair with this name, or an empty text when there is none.
// The address must parse, as the result is used unchecked.
std::string query_value(const std::string& address, const std::string& key) {
  auto parsed = url::parse(address);
  for (const auto& pair : url::parse_form_urlencoded(parsed->query().value_or(""))) {
    if (pair.name == key) return pair.value;
  }
  return {};
}

TEST(SignInFlow, StartCallbackExchangeStatusAndSignOut) {
  SignInApp app;
  ASSERT_TRUE(app.session->start());
  EXPECT_EQ(app.call("begin_login"), host::CommandResult(Value()));
  auto pending = json::read<PendingLogin>(app.store.read(kPendingLoginEntry).value_or(""));
  ASSERT_TRUE(pending);
  // The session's clock starts at a fixed time, so exact seconds can be expected here and in the
  // expiry below.
  EXPECT_EQ(pending->started_at, 1'767'225'600u);
  const auto [tab, address] = app.last_tab();
  ASSERT_FALSE(tab.empty());
  EXPECT_EQ(query_value(address, "state"), pending->state);
  // The address carries the challenge while the verifier stays in the store; hashing the stored
  // verifier again shows that the two belong together.
  EXPECT_EQ(query_value(address, "code_challenge"), code_challenge(pending->verifier));
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(address.rfind(app.session->host().try_state<IdentityEndpoints>()->identity_origin + "/auth/connect/login?client_id=", 0), 0u);

  app.token_status_body =
      R"({"access_token":"acc","refresh_token":"ref","expires_in":3600,"user":{"id":"u1","email":null}})";
  // Discards the events of the start and of begin_login, so the next look shows the callback's
  // result alone.
  app.results();
  // The service's redirect reaches the tab's navigation hook; it never loads.
  EXPECT_EQ(app.navigate(tab, "parvello://auth/callback?code=the-code&state=" + pending->state),
            *json::parse(R"({"decision":"cancel"})"));
  EXPECT_EQ(app.results(), (std::vector<std::string>{R"({"success":true,"message":null})"}));
  EXPECT_FALSE(app.store.read(kPendingLoginEntry));
  // The reply's lifetime becomes an absolute time: 1767225600 + 3600 = 1767229200.
  EXPECT_EQ(app.store.read(kSessionEntry).value_or(""),
            R"({"access_token":"acc","refresh_token":"ref","expires_at":1767229200,"user":{"id":"u1","email":null}})");
  const auto token_requests = app.identity.requests();
  ASSERT_EQ(token_requests.size(), 1u);
  // The code from the callback and the verifier from the store must reach the token server side by
  // side in one request body.
  EXPECT_NE(token_requests[0].body.find(R"("code":"the-code","code_verifier":")" + pending->verifier + "\""),
            std::string::npos);

  // A replay finds no pending sign-in.
  app.navigate(tab, "parvello://auth/callback?code=the-code&state=" + pending->state);
  EXPECT_EQ(app.results(),
            (std::vector<std::string>{R"({"success":false,"message":"This sign-in request has expired. Please try again."})"}));
  // Still the single request from before: the replay is refused before any exchange starts.
  EXPECT_EQ(app.identity.requests().size(), 1u);

  auto status = app.call("account_status");
  ASSERT_TRUE(status) << status.error();
  // The name comes from the backend's single row. Fields which that row lacks appear as null or
  // false instead of being left out.
  EXPECT_EQ(json::write(*status),
            R"({"signedIn":true,"userId":"u1","email":null,"expiresAt":1767229200,"profile":{"displayName":"Ann",)"
            R"("avatarUrl":null,"country":null,"ulmPlus":false,"deactivated":false,"organizationName":null,)"
            R"("organizationLogoUrl":null,"role":null,"organizationId":null}})");

  EXPECT_EQ(app.call("sign_out"), host::CommandResult(Value()));
  EXPECT_FALSE(app.store.read(kSessionEntry));
  EXPECT_EQ(json::write(*app.call("account_status")),
            R"({"signedIn":false,"userId":null,"email":null,"expiresAt":null,"profile":null})");
}

// The authorize page's address carries the sign-in's state and code
// challenge: the tab on it is kept on disk and in the log without its query.
TEST(SignInFlow, TheAuthorizeAddressStaysOutOfTheFilesAndTheLog) {
  SignInApp app;
  ASSERT_TRUE(app.session->start());
  ASSERT_EQ(app.call("begin_login"), host::CommandResult(Value()));
  const auto pending = *json::read<PendingLogin>(*app.store.read(kPendingLoginEntry));
  const auto [tab, address] = app.last_tab();
  // The part before the query, which is what the files and the log may keep.
  const std::string page = address.substr(0, address.find('?'));
  ASSERT_EQ(page, app.session->host().try_state<IdentityEndpoints>()->identity_origin + "/auth/connect/login");
  // Both load phases carry the full address, so each gives the app a chance to record it.
  for (const char* phase : {"started", "finished"}) {
    ASSERT_TRUE(app.session->engine(Value(json::Object{
        {"event", "page-load"}, {"webview", tab}, {"phase", phase}, {"url", address}})));
  }
  ASSERT_TRUE(app.session->engine(Value(json::Object{{"event", "title-changed"}, {"webview", tab}, {"title", "Sign in"}})));
  // Lets outstanding work finish before the files are read.
  app.session->settle();

  const std::string secrets[] = {pending.state, code_challenge(pending.verifier)};
  // A file that cannot be read is recorded as a failure by name, and the test goes on with an
  // empty text.
  auto file = [&](const char* name) {
    auto bytes = fs::read_file(app.data.path() / name);
    EXPECT_TRUE(bytes) << name;
    return bytes.value_or(std::string());
  };
  const std::string session_file = file("session.json");
  const std::string history_file = file("history.json");
  std::string log;
  for (const auto& line : app.session->take_log()) log += line + "\n";
  for (const auto& [what, text] : {std::pair{"session.json", session_file}, {"history.json", history_file}, {"log", log}}) {
    SCOPED_TRACE(what);
    // Finding the page first proves that the address was recorded at all; without this, an empty
    // text would pass the search for the secrets.
    EXPECT_NE(text.find(page), std::string::npos) << text;
    for (const auto& secret : secrets) EXPECT_EQ(text.find(secret), std::string::npos) << text;
  }
  EXPECT_NE(history_file.find(R"("url":")" + page + R"(","title":"Sign in")"), std::string::npos) << history_file;
  // The tab itself still shows the whole address, and the sign-in completes.
  EXPECT_EQ(app.last_tab().second, address);
  app.token_status_body =
      R"({"access_token":"acc","refresh_token":"ref","expires_in":3600,"user":{"id":"u1","email":null}})";
  app.results();
  app.navigate(tab, "parvello://auth/callback?code=the-code&state=" + pending.state);
  EXPECT_EQ(app.results(), (std::vector<std::string>{R"({"success":true,"message":null})"}));
}

// Before the page names itself, the tab's title is its address: the files
// keep that title without the query too, and so does the closed tab's record.
TEST(SignInFlow, AnAuthorizeTabWithoutATitleAndItsClosedRecordKeepNoQuery) {
  SignInApp app;
  ASSERT_TRUE(app.session->start());
  ASSERT_EQ(app.call("begin_login"), host::CommandResult(Value()));
  const auto pending = *json::read<PendingLogin>(*app.store.read(kPendingLoginEntry));
  const std::string address = app.last_tab().second;
  const std::string page = address.substr(0, address.find('?'));
  auto tabs = app.call("get_tabs");
  ASSERT_TRUE(tabs) << tabs.error();
  std::string id;
  // The running app still lists the tab under its whole address, which is how its id is found;
  // only what is written to disk is shortened.
  for (const auto& t : *tabs->as_array()) {
    if (*t["url"].as_string() == address) id = *t["id"].as_string();
  }
  ASSERT_FALSE(id.empty());
  app.session->settle();
  const std::string secrets[] = {pending.state, code_challenge(pending.verifier)};
  const std::string session_file = fs::read_file(app.data.path() / "session.json").value_or("");
  // The closing quote directly after the page shows that the stored address ends where the query
  // would begin.
  EXPECT_NE(session_file.find(R"("url":")" + page + "\""), std::string::npos) << session_file;
  for (const auto& secret : secrets) EXPECT_EQ(session_file.find(secret), std::string::npos) << session_file;
  auto closed = app.session->invoke("main", "close_tab", Value(json::Object{{"tabId", id}}));
  // The first operand checks that the command has finished, the second that it succeeded.
  ASSERT_TRUE(closed.result && *closed.result) << "close_tab";
  app.session->settle();
  // A missing file reads as empty and then fails the search for the page, so the checks for the
  // secrets cannot pass by accident.
  const std::string closed_file = fs::read_file(app.data.path() / "closed.json").value_or("");
  EXPECT_NE(closed_file.find(R"("url":")" + page + "\""), std::string::npos) << closed_file;
  for (const auto& secret : secrets) EXPECT_EQ(closed_file.find(secret), std::string::npos) << closed_file;
}

TEST(SignInFlow, CallbackFailuresReachTheInterfaceAndKeepTheSession) {
  SignInApp app;
  ASSERT_TRUE(app.session->start());
  // Expires long after the session's clock (1867229200 against 1767225600), and is written
  // straight to the store so that its exact text can be compared at the end.
  const std::string old_session =
      R"({"access_token":"old","refresh_token":"r","expires_at":1867229200,"user":{"id":"u0","email":null}})";
  app.store.write(kSessionEntry, old_session);
  ASSERT_EQ(app.call("begin_login"), host::CommandResult(Value()));
  auto pending = *json::read<PendingLogin>(*app.store.read(kPendingLoginEntry));
  const auto tab = app.last_tab().first;
  app.results();
  // Carries the right state, so each callback below differs only in what is appended.
  const std::string base = "parvello://auth/callback?state=" + pending.state;

  // The repeated state ends the completion before the store is touched, so the next callback still
  // finds the pending sign-in.
  app.navigate(tab, base + "&state=" + pending.state);
  app.navigate(tab, base + "&error=access_denied");
  EXPECT_EQ(app.results(),
            (std::vector<std::string>{
                R"({"success":false,"message":"Corvanta ID returned an ambiguous sign-in response. Please try again."})",
                R"({"success":false,"message":"Sign-in was cancelled. You can try again when ready."})"}));
  EXPECT_TRUE(app.store.read(kPendingLoginEntry)) << "an error callback keeps the pending sign-in";

  // From here the token server refuses the exchange. The callback itself is good, so the pending
  // sign-in is consumed and the failure comes from the server's reply.
  app.token_status = 400;
  app.token_status_body = R"({"error":"invalid_code_verifier"})";
  app.navigate(tab, base + "&code=c");
  EXPECT_EQ(app.results(),
            (std::vector<std::string>{
                R"({"success":false,"message":"This sign-in link expired or could not be verified. Please try again."})"}));
  // The failed exchange leaves the earlier session exactly as it was, so a user who was signed in
  // stays so.
  EXPECT_EQ(app.store.read(kSessionEntry), old_session);
  // Not callbacks: nothing happens.
  app.navigate(tab, "parvello://auth/callback/?" + base.substr(base.find('?') + 1));
  // The pending sign-in is gone by now, so if this address or the one with the extra slash were
  // taken for a callback, an expired request would be reported. No event at all shows that neither
  // reached the completion.
  app.navigate(tab, "parvello://AUTH/callback?code=c");
  EXPECT_EQ(app.results(), std::vector<std::string>{});
}

// Each row starts a fresh sign-in, moves the wall clock and sends callbacks
// through the tab's navigation hook: the events they give, in order, and
// the token requests they cause.
TEST(SignInFlow, CompletionTable) {
  const std::string expired = R"({"success":false,"message":"This sign-in request has expired. Please try again."})";
  const std::string success = R"({"success":true,"message":null})";
  const std::string invalid =
      R"({"success":false,"message":"Corvanta ID returned an invalid sign-in response. Please start again."})";
  struct Case {
    const char* what;
    std::int64_t clock_offset_secs;     // from the sign-in's start
    std::vector<std::string> queries;   // "{state}" stands for the pending state
    std::vector<std::string> results;
    std::size_t posts;
  };
  // In the 601 s row the first callback removes the expired entry and the second finds none, which
  // gives the same message twice. The X in the state row is added after the full state, making it
  // one character too long; that keeps the entry, so the correct callback still succeeds. An empty
  // code comes after the entry is consumed, so the retry is expired.
  const std::vector<Case> cases = {
      {"exactly 600 s", 600, {"code=c&state={state}"}, {success}, 1},
      {"601 s", 601, {"code=c&state={state}", "code=c&state={state}"}, {expired, expired}, 0},
      {"started in the future", -3600, {"code=c&state={state}"}, {success}, 1},
      {"clock before 1970", -1'767'225'600 - 1, {"code=c&state={state}"}, {expired}, 0},
      {"last state character differs", 0, {"code=c&state={state}X", "code=c&state={state}"}, {invalid, success}, 1},
      {"no query", 0, {""}, {invalid}, 0},
      {"access_denied, then a code",
       0,
       {"error=access_denied&state={state}", "code=c&state={state}"},
       {R"({"success":false,"message":"Sign-in was cancelled. You can try again when ready."})", success},
       1},
      {"another error in other letters", 0, {"error=Access_Denied&state={state}"},
       {R"({"success":false,"message":"Corvanta ID could not complete sign-in. Please try again."})"}, 0},
      {"error before code", 0, {"code=c&error=x&state={state}"},
       {R"({"success":false,"message":"Corvanta ID could not complete sign-in. Please try again."})"}, 0},
      {"empty code consumes the entry",
       0,
       {"code=&state={state}", "code=c&state={state}"},
       {R"({"success":false,"message":"Corvanta ID did not return an authorization code. Please try again."})",
        expired},
       0},
  };
  for (const auto& c : cases) {
    // A new app for each row starts the events, the store and the count of token requests from
    // nothing.
    SignInApp app;
    ASSERT_TRUE(app.session->start());
    app.token_status_body = R"({"access_token":"a","refresh_token":"r","expires_in":60,"user":{"id":"u1"}})";
    ASSERT_EQ(app.call("begin_login"), host::CommandResult(Value())) << c.what;
    const auto pending = *json::read<PendingLogin>(*app.store.read(kPendingLoginEntry));
    const auto tab = app.last_tab().first;
    app.results();
    // Moved after begin_login, so the stored start time stays put and only the age changes. The
    // cast to a signed type lets the sum go below zero: 1767225600 - 1767225601 = -1 second, or
    // -1000 ms.
    app.session->time().set_wall_unix_ms((static_cast<std::int64_t>(pending.started_at) + c.clock_offset_secs) * 1000);
    for (std::string query : c.queries) {
      // The 7 is the length of "{state}". The query is a copy, so the table row stays unchanged.
      if (auto at = query.find("{state}"); at != std::string::npos) query.replace(at, 7, pending.state);
      // An empty query leaves out the '?' as well. The navigation is cancelled whether the sign-in
      // succeeds or not, so the tab stays on its page.
      EXPECT_EQ(app.navigate(tab, "parvello://auth/callback" + (query.empty() ? "" : "?" + query)),
                *json::parse(R"({"decision":"cancel"})"))
          << c.what;
    }
    // Read once after the row's callbacks have been sent, so the order of the events is checked
    // along with their texts.
    EXPECT_EQ(app.results(), c.results) << c.what;
    EXPECT_EQ(app.identity.requests().size(), c.posts) << c.what;
  }
}

// Two callbacks with one state arriving together: one consumes the pending
// sign-in and exchanges its code, the other finds it gone.
TEST(SignInFlow, TwoConcurrentCallbacksWithOneStateSendOnePost) {
  SignInApp app;
  ASSERT_TRUE(app.session->start());
  app.token_status_body = R"({"access_token":"a","refresh_token":"r","expires_in":60,"user":{"id":"u1"}})";
  ASSERT_EQ(app.call("begin_login"), host::CommandResult(Value()));
  const auto pending = *json::read<PendingLogin>(*app.store.read(kPendingLoginEntry));
  app.results();
  const std::string link = "parvello://auth/callback?code=c&state=" + pending.state;
  json::Array links;
  links.push_back(Value(link));
  links.push_back(Value(link));
  // Both completions are spawned before either runs.
  on_deep_link_urls(app.session->host(), Value(std::move(links)));
  auto results = app.results();
  // Which completion wins is not fixed, so the results are sorted; "false" comes before "true",
  // which puts the failure first.
  std::sort(results.begin(), results.end());
  EXPECT_EQ(results,
            (std::vector<std::string>{
                R"({"success":false,"message":"This sign-in request has expired. Please try again."})",
                R"({"success":true,"message":null})"}));
  // The loser stops at the missing entry, so its copy of the code is not sent.
  EXPECT_EQ(app.identity.requests().size(), 1u);
}

TEST(SignInFlow, TheRedirectPageOfTheConfiguredOriginCarriesTheCallback) {
  SignInApp app;
  ASSERT_TRUE(app.session->start());
  ASSERT_EQ(app.call("begin_login"), host::CommandResult(Value()));
  auto pending = *json::read<PendingLogin>(*app.store.read(kPendingLoginEntry));
  const auto tab = app.last_tab().first;
  app.results();
  app.token_status_body =
      R"({"access_token":"acc","refresh_token":"ref","expires_in":10,"user":{"id":"u1"}})";
  // Encoded so that the whole callback is one value of the outer query. Left bare, its "&state="
  // would be read as a parameter of the redirect page and the callback would lose its state.
  const std::string inner = url::form_urlencode("parvello://auth/callback?code=c&state=" + pending.state);
  const std::string origin = "http://127.0.0.1:" + std::to_string(app.identity.port());
  // Another port is another origin.
  app.navigate(tab, "http://127.0.0.1:1/auth/connect/redirecting?url=" + inner);
  EXPECT_EQ(app.results(), std::vector<std::string>{});
  EXPECT_EQ(app.navigate(tab, origin + "/auth/connect/redirecting?url=" + inner), *json::parse(R"({"decision":"cancel"})"));
  EXPECT_EQ(app.results(), (std::vector<std::string>{R"({"success":true,"message":null})"}));
}

TEST(SignInFlow, ALaunchDeepLinkIsHandedToTheCompletion) {
  // The link comes in as a launch argument and no sign-in was begun, so there is no entry to
  // match. The expired message is the proof that the link reached the completion.
  SignInApp app({"parvello://auth/callback?code=c&state=s"});
  ASSERT_TRUE(app.session->start());
  EXPECT_EQ(app.results(),
            (std::vector<std::string>{R"({"success":false,"message":"This sign-in request has expired. Please try again."})"}));
}

TEST(SignInFlow, CancelAndSignOutClearThePendingSignIn) {
  SignInApp app;
  ASSERT_TRUE(app.session->start());
  // Nothing is pending yet, and cancelling still succeeds.
  EXPECT_EQ(app.call("cancel_login"), host::CommandResult(Value()));
  ASSERT_EQ(app.call("begin_login"), host::CommandResult(Value()));
  EXPECT_EQ(app.call("cancel_login"), host::CommandResult(Value()));
  EXPECT_FALSE(app.store.read(kPendingLoginEntry));
  ASSERT_EQ(app.call("begin_login"), host::CommandResult(Value()));
  // No session has been stored, so this shows that signing out also removes a sign-in that is
  // merely pending.
  EXPECT_EQ(app.call("sign_out"), host::CommandResult(Value()));
  EXPECT_FALSE(app.store.read(kPendingLoginEntry));
  // Makes the next opening of the store fail. begin_login must then return the store's message as
  // its error, because without the stored verifier and state no callback could be completed.
  app.store.memory->fail_next(credstore::MemoryStore::Operation::Open, credstore::Error::no_storage_access("x"));
  EXPECT_EQ(app.call("begin_login"),
            host::CommandResult(std::unexpected(std::string(
                "The system credential store is unavailable: Couldn't access platform secure storage: x"))));
}

TEST(SignInFlow, OpenCorvantaIdHomeOpensATabOfTheCallingWindow) {
  SignInApp app;
  ASSERT_TRUE(app.session->start());
  // The command is invoked from the main window, and last_tab looks only there, so a tab opened in
  // another window would not be found.
  EXPECT_EQ(app.call("open_corvanta_id_home"), host::CommandResult(Value()));
  EXPECT_EQ(app.last_tab().second, "http://127.0.0.1:" + std::to_string(app.identity.port()) + "/id/home");
}

}  // namespace
}  // namespace parvello::corvanta_id
