// Sign-in through `parvello-headless` against real peers: the identity
// service (oauth2-mock-server on 127.0.0.2, PKCE S256 checked) and the hosted
// backend (PostgreSQL 15 + PostgREST, profiles and organizations under row
// security on the signed-in user).
#include <gtest/gtest.h>

#include <string>

#include "platform/json/json.h"
#include "platform/url/url.h"
#include "tests/peers/identity_server.h"
#include "tests/peers/postgrest_server.h"
#include "tests/support/headless_process.h"

namespace parvello {
namespace {

using json::Value;
using testing::IdentityServer;
using testing::PostgrestServer;

// Handed to both peers: PostgREST has to accept the access token that the identity service gives
// out, so the two must share the secret.
constexpr const char* kJwtSecret = "sign-in-suite-jwt-secret-0123456789";
// The identity service signs this user in, and the row policies compare the same id with the key
// of profiles, so the user's own profile row must be inserted under it.
constexpr const char* kUserId = "5f0c7a52-7a8e-4c43-9d7b-6d1c2b3a4e5f";
constexpr const char* kApiKey = "publishable-key-1";
// The credential entries pending-pkce and supabase-session are both read and written under this
// service name.
constexpr const char* kService = "com.tabrinhold.parvello.corvanta-id";

// The policies decide what account_status can find. A user reads only the profile row with their
// own id, and only the organization that row names, so 'o 2' stays hidden from a member of 'o 1'.
// The space in 'o 1' is there to be seen in the request target, where it must arrive encoded.
constexpr const char* kSchema = R"sql(
create table public.organizations (id text primary key, name text, logo_url text);
create table public.profiles (
  id text primary key, display_name text, avatar_url text, country text, ulm_plus boolean,
  deactivated boolean, organization text, org_role text);
alter table public.profiles enable row level security;
alter table public.organizations enable row level security;
create policy own_profile on public.profiles for select to authenticated using (id = auth.uid());
create policy member_organization on public.organizations for select to authenticated
  using (id in (select organization from public.profiles where id = auth.uid()));
grant select on public.profiles, public.organizations to authenticated;
insert into public.organizations values ('o 1', 'Org One', 'https://logo.test/o1.png'), ('o 2', 'Other', null);
)sql";

// The reading form of the op. The tests that store an entry send the same members plus "write".
std::string credential_op(const char* name) {
  return std::string(R"({"op":"credential","service":")") + kService + R"(","name":")" + name + "\"}";
}

// Gives the decoded value of the first pair with this key. An address that does not parse, a
// missing query, a missing key and an empty value all come back as "".
std::string query_value(const std::string& address, const std::string& key) {
  auto parsed = url::parse(address);
  if (!parsed) return {};
  for (const auto& pair : url::parse_form_urlencoded(parsed->query().value_or(""))) {
    if (pair.name == key) return pair.value;
  }
  return {};
}

// The application as a child process, pointed at the suite's peers.
struct SignInTool {
  // Must stay declared before tool: members are built in declaration order, and tool's arguments
  // come from env. In reverse, the process object is destroyed before the environment it runs in.
  testing::HeadlessEnv env;
  testing::HeadlessProcess tool;

  SignInTool(const std::string& identity, const std::string& backend)
      : tool(env.args(env.root.path() / "data"), env.root.path()) {
    const std::string start = R"({"op":"start","endpoints":{"identity":")" + identity + R"(","backend":")" + backend +
                              R"(","apiKey":")" + kApiKey + "\"}}";
    EXPECT_EQ(tool.request(start), Value(true));
    // Takes the events of the start, so that results() later sees only what the test itself
    // caused.
    tool.request(R"({"op":"events"})");
  }
  Value invoke(const std::string& command) {
    // Returns the whole answer line, {"ok":...} or {"err":...}, so the tests can compare refusals
    // in the same way as successes.
    return tool.exchange(R"({"op":"invoke","webview":"main","cmd":")" + command + "\"}");
  }
  std::optional<std::string> credential(const char* name) {
    auto value = tool.request(credential_op(name));
    // An answer that is not a string counts as no entry, which lets the tests tell an absent entry
    // from an empty one.
    return value.as_string() ? std::optional<std::string>(*value.as_string()) : std::nullopt;
  }
  // The newest content webview of `main` and its address.
  std::pair<std::string, std::string> last_tab() {
    auto state = tool.request(R"({"op":"state"})");
    // Each content webview overwrites the one before, so the last listed wins. Both strings stay
    // empty when main has none, and a test relies on that to show that no tab was opened.
    std::pair<std::string, std::string> last;
    for (const auto& w : *state["windows"].as_array()) {
      if (w["label"] != Value("main")) continue;
      for (const auto& v : *w["webviews"].as_array()) {
        if (v["kind"] == Value("content")) last = {*v["label"].as_string(), *v["url"].as_string()};
      }
    }
    return last;
  }
  Value navigate(const std::string& webview, const std::string& url) {
    // Built as an object and not pasted together like the other requests, so that the callback
    // address is escaped by the writer whatever characters it holds.
    json::Object o;
    o.set("op", "engine");
    o.set("event", "navigation-starting");
    o.set("webview", webview);
    o.set("url", url);
    return tool.request(json::write(Value(std::move(o))));
  }
  // The payloads of corvanta-id-auth-result since the last look.
  std::vector<std::string> results() {
    std::vector<std::string> out;
    // Asking for the events also uses them up: a payload is returned by one call only, and calling
    // this without looking at the result clears what came before. Payloads are kept as text, so
    // member order counts in the comparisons.
    auto events = tool.request(R"({"op":"events"})");
    for (const auto& e : *events.as_array()) {
      if (e["event"] == Value("corvanta-id-auth-result")) out.push_back(json::write(e["payload"]));
    }
    return out;
  }
  // begin_login, the service's authorize page, its 302 handed to the tab's
  // navigation hook: the pending entry as it was.
  json::Value sign_in(const IdentityServer& identity) {
    EXPECT_EQ(invoke("begin_login"), *json::parse(R"({"ok":null})"));
    auto pending_text = credential("pending-pkce");
    EXPECT_TRUE(pending_text);
    auto pending = json::parse(pending_text.value_or("{}"));
    const auto [tab, address] = last_tab();
    auto location = identity.authorize(address);
    EXPECT_TRUE(location) << address;
    EXPECT_EQ(navigate(tab, location.value_or("")), *json::parse(R"({"decision":"cancel"})"));
    return pending ? *pending : Value();
  }
};

// One identity service serves the whole suite, made before the first test and deleted after the
// last. The application is started anew in each test with an environment of its own, so stored
// credentials do not pass from one test to the next.
class SignInHeadless : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    identity_ = new IdentityServer({.jwt_secret = kJwtSecret, .user_id = kUserId, .user_email = "ann@example.test",
                                    .host = "127.0.0.2"});
  }
  static void TearDownTestSuite() {
    delete identity_;
    identity_ = nullptr;
  }
  static IdentityServer* identity_;
};
IdentityServer* SignInHeadless::identity_ = nullptr;

// The whole road: pending entry, the mock's authorize page and 302, the
// callback, the exchange, the stored session, then account_status against
// PostgREST under row security, through each profile case.
TEST_F(SignInHeadless, PendingEntryCallbackSessionAndAccountStatus) {
  ASSERT_TRUE(identity_->ready());
  PostgrestServer backend({.jwt_secret = kJwtSecret, .schema_sql = kSchema});
  ASSERT_TRUE(backend.ready());
  // Bob's row belongs to another user and another organization. Row security has to keep it out of
  // every answer below.
  ASSERT_TRUE(backend.sql(std::string("insert into public.profiles values ('") + kUserId +
                          "', 'Ann', 'https://a.test/ann.png', 'DE', true, false, 'o 1', 'admin');"
                          "insert into public.profiles values ('someone-else', 'Bob', null, null, false, false, 'o 2', 'member');"));
  SignInTool app(identity_->origin(), backend.base_url());

  EXPECT_EQ(app.invoke("begin_login"), *json::parse(R"({"ok":null})"));
  const auto pending_text = app.credential("pending-pkce");
  ASSERT_TRUE(pending_text);
  auto pending = json::parse(*pending_text);
  ASSERT_TRUE(pending);
  const std::string state = *(*pending)["state"].as_string();
  const std::string verifier = *(*pending)["verifier"].as_string();
  // 43 characters is the shortest verifier PKCE allows.
  EXPECT_EQ(state.size(), 43u);
  EXPECT_EQ(verifier.size(), 43u);
  // The state and verifier differ from run to run, so they are read from the entry and put back
  // into the expected text, which then fixes the member order and started_at. That time is the
  // tool's clock in whole seconds, 1767225600 here, and the later times of this suite are counted
  // from it.
  EXPECT_EQ(*pending_text, R"({"verifier":")" + verifier + R"(","state":")" + state + R"(","started_at":1767225600})");
  const auto [tab, address] = app.last_tab();
  ASSERT_FALSE(tab.empty());
  // The challenge is copied from the address under test, so this comparison fixes only its place.
  // Its value is proved further down, when the service checks it against the verifier and the
  // exchange succeeds.
  EXPECT_EQ(address, identity_->origin() + "/auth/connect/login?client_id=com.tabrinhold.parvello"
                                           "&redirect_uri=parvello%3A%2F%2Fauth%2Fcallback&code_challenge=" +
                         query_value(address, "code_challenge") + "&code_challenge_method=S256&state=" + state +
                         "&response_type=code");

  const auto location = identity_->authorize(address);
  ASSERT_TRUE(location);
  ASSERT_TRUE(location->starts_with("parvello://auth/callback?code=")) << *location;
  EXPECT_EQ(query_value(*location, "state"), state);
  // The callback address is not a page to load: the hook cancels the navigation and the sign-in
  // finishes from the address alone. The outcome arrives as an event, and the pending entry is
  // gone afterwards.
  EXPECT_EQ(app.navigate(tab, *location), *json::parse(R"({"decision":"cancel"})"));
  EXPECT_EQ(app.results(), (std::vector<std::string>{R"({"success":true,"message":null})"}));
  EXPECT_EQ(app.credential("pending-pkce"), std::nullopt);

  const auto session_text = app.credential("supabase-session");
  ASSERT_TRUE(session_text);
  auto session = json::parse(*session_text);
  ASSERT_TRUE(session);
  const std::string access = *(*session)["access_token"].as_string();
  const std::string refresh = *(*session)["refresh_token"].as_string();
  // expires_at is the clock plus one hour: 1767225600 + 3600 = 1767229200.
  EXPECT_EQ(*session_text, R"({"access_token":")" + access + R"(","refresh_token":")" + refresh +
                               R"(","expires_at":1767229200,"user":{"id":")" + kUserId + R"(","email":"ann@example.test"}})");

  // The profile and its organization, as the signed-in user may read them.
  const std::string signed_in = std::string(R"({"signedIn":true,"userId":")") + kUserId +
                                R"(","email":"ann@example.test","expiresAt":1767229200,"profile":)";
  // signed_in stops right after "profile":, so each expected answer appends an object or null and
  // then closes two braces, one for the status and one for the outer answer.
  EXPECT_EQ(json::write(app.invoke("account_status")),
            R"({"ok":)" + signed_in +
                R"({"displayName":"Ann","avatarUrl":"https://a.test/ann.png","country":"DE","ulmPlus":true,)"
                R"("deactivated":false,"organizationName":"Org One","organizationLogoUrl":"https://logo.test/o1.png",)"
                R"("role":"admin","organizationId":"o 1"}}})");
  const std::string profile_target =
      std::string("/rest/v1/profiles?id=eq.") + kUserId +
      "&select=display_name%2Cavatar_url%2Ccountry%2Culm_plus%2Cdeactivated%2Corganization%2Corg_role&limit=1";
  const std::string org_target = "/rest/v1/organizations?id=eq.o+1&select=name%2Clogo_url&limit=1";
  // The order is fixed by the data: the organization's id is known only from the profile row.
  // Commas arrive as %2C and the space of 'o 1' as a plus sign.
  EXPECT_EQ(backend.targets(), (std::vector<std::string>{profile_target, org_target}));
  // Both requests must carry the API key and the user's own access token, the token being what
  // tells the database whose rows to show. Both searches are asserted to have hit before the
  // iterators are compared, since the comparison means "earlier in the list" only for lines that
  // were found.
  for (const auto& request : backend.requests()) {
    const auto lines = request.header_lines();
    const auto apikey = std::find(lines.begin(), lines.end(), std::string("apikey: ") + kApiKey);
    const auto bearer = std::find(lines.begin(), lines.end(), "Authorization: Bearer " + access);
    ASSERT_NE(apikey, lines.end());
    ASSERT_NE(bearer, lines.end());
    EXPECT_LT(apikey, bearer) << "apikey comes first";
  }

  // A case changes the database, replaces the backend's reply, or does neither. The request count
  // shows how far the call went: 2 with an organization lookup, 1 with the profile alone, 0 when
  // it ends before asking.
  struct Case {
    const char* what;
    std::string sql;                                   // run before the call
    std::optional<std::pair<int, std::string>> reply;  // the proxy's own answer to the profile request
    std::string answer;                                // the whole answer line
    std::size_t requests;                              // requests it sends
  };
  // The cases share one database and one running application, so their order matters. 'o 9' names
  // no organization, which is an error and not an empty field. Setting organization to null leaves
  // org_role at 'admin' in the row, yet the answer's role must be null too. Deleting the row frees
  // the id for the insert of the deactivated profile, and that case ends the session, which is why
  // the last one sends nothing.
  const std::vector<Case> cases = {
      {"organization not visible", std::string("update public.profiles set organization = 'o 9' where id = '") + kUserId + "';",
       std::nullopt, R"({"err":"Corvanta ID organization was not found."})", 2},
      {"no organization", std::string("update public.profiles set organization = null where id = '") + kUserId + "';",
       std::nullopt,
       R"({"ok":)" + signed_in +
           R"({"displayName":"Ann","avatarUrl":"https://a.test/ann.png","country":"DE","ulmPlus":true,)"
           R"("deactivated":false,"organizationName":null,"organizationLogoUrl":null,"role":null,"organizationId":null}}})",
       1},
      {"profile 404", "", std::pair<int, std::string>{404, R"({"code":"PGRST205"})"}, R"({"ok":)" + signed_in + "null}}", 1},
      {"two rows, the second wins", "",
       std::pair<int, std::string>{200, R"([{"display_name":"First"},{"display_name":"Second"}])"},
       R"({"ok":)" + signed_in +
           R"({"displayName":"Second","avatarUrl":null,"country":null,"ulmPlus":false,"deactivated":false,)"
           R"("organizationName":null,"organizationLogoUrl":null,"role":null,"organizationId":null}}})",
       1},
      {"no profile row", std::string("delete from public.profiles where id = '") + kUserId + "';", std::nullopt,
       R"({"ok":)" + signed_in + "null}}", 1},
      {"deactivated", std::string("insert into public.profiles (id, display_name, deactivated) values ('") + kUserId +
                          "', 'Ann', true);",
       std::nullopt, R"({"ok":{"signedIn":false,"userId":null,"email":null,"expiresAt":null,"profile":null}})", 1},
      {"after deactivation", "", std::nullopt,
       R"({"ok":{"signedIn":false,"userId":null,"email":null,"expiresAt":null,"profile":null}})", 0},
  };
  for (const auto& c : cases) {
    if (!c.sql.empty()) {
      ASSERT_TRUE(backend.sql(c.sql)) << c.what;
    }
    // Set again for every case, also for those without a reply: returning nullopt lets the request
    // through to the real backend, and the reply of the case before no longer applies.
    backend.set_override([reply = c.reply](const http::testing::ReceivedRequest&) -> std::optional<http::testing::Reply> {
      if (!reply) return std::nullopt;
      return http::testing::Reply(http::testing::TestServer::response(reply->first, reply->second));
    });
    // The backend's list keeps growing and already holds the two requests of the first call, so
    // only the difference belongs to this case.
    const std::size_t before = backend.requests().size();
    EXPECT_EQ(json::write(app.invoke("account_status")), c.answer) << c.what;
    EXPECT_EQ(backend.requests().size() - before, c.requests) << c.what;
  }
  // The deactivated profile did more than change the answer: the stored session was removed as
  // well.
  EXPECT_EQ(app.credential("supabase-session"), std::nullopt);
  EXPECT_EQ(app.tool.request(R"({"op":"exit"})"), Value(true));
}

// The mock checks S256: a pending entry whose verifier is not the one the
// challenge was made from gets the generic sentence, and the session stays.
TEST_F(SignInHeadless, AnotherVerifierGetsTheGenericSentence) {
  ASSERT_TRUE(identity_->ready());
  // No backend is started at this address. The tests that use it never call account_status, so the
  // identity service is the only peer they start.
  SignInTool app(identity_->origin(), "http://127.0.0.1:9");
  // Its expires_at lies far beyond the tool's clock of 1767225600, so the session is not an
  // expired one when the sign-in begins.
  const std::string old_session =
      R"({"access_token":"old","refresh_token":"r","expires_at":1867229200,"user":{"id":"u0","email":null}})";
  // A credential is a string that itself holds JSON. Wrapping it in Value and writing that quotes
  // and escapes it, so it arrives as one string and not as a nested object.
  app.tool.request(R"({"op":"credential","service":")" + std::string(kService) +
                   R"(","name":"supabase-session","write":)" + json::write(Value(old_session)) + "}");
  EXPECT_EQ(app.invoke("begin_login"), *json::parse(R"({"ok":null})"));
  // Only the verifier is exchanged. The state and start time stay those of the real entry, so the
  // callback still matches and is in time, and the attempt fails at the service's check. The entry
  // has to be replaced after begin_login, which writes it, and before the callback, which uses it.
  auto pending = *json::parse(*app.credential("pending-pkce"));
  const std::string other = R"({"verifier":")" + std::string(43, 'x') + R"(","state":")" +
                            *pending["state"].as_string() + R"(","started_at":1767225600})";
  app.tool.request(R"({"op":"credential","service":")" + std::string(kService) + R"(","name":"pending-pkce","write":)" +
                   json::write(Value(other)) + "}");
  const auto [tab, address] = app.last_tab();
  auto location = identity_->authorize(address);
  ASSERT_TRUE(location);
  EXPECT_EQ(app.navigate(tab, *location), *json::parse(R"({"decision":"cancel"})"));
  EXPECT_EQ(app.results(),
            (std::vector<std::string>{
                R"({"success":false,"message":"Corvanta ID could not complete sign-in. Please try again."})"}));
  // Compared as a whole string: a failed sign-in must leave the earlier session exactly as it was.
  EXPECT_EQ(app.credential("supabase-session"), old_session);
}

// The tool's fault switches: no random source, no sign-in start; a wall
// clock past the pending entry's age expires it.
TEST_F(SignInHeadless, RandomAndClockFaults) {
  ASSERT_TRUE(identity_->ready());
  SignInTool app(identity_->origin(), "http://127.0.0.1:9");
  EXPECT_EQ(app.tool.request(R"({"op":"random","fail":true})"), Value(true));
  EXPECT_EQ(app.invoke("begin_login"), *json::parse(R"({"err":"Could not create secure sign-in parameters."})"));
  // The refusal must come before anything is left behind: no pending entry is stored and no tab is
  // opened.
  EXPECT_EQ(app.credential("pending-pkce"), std::nullopt);
  EXPECT_EQ(app.last_tab().first, "");
  // The switch stays on until it is turned off, and the sign-ins below run in the same process.
  EXPECT_EQ(app.tool.request(R"({"op":"random","fail":false})"), Value(true));

  EXPECT_EQ(app.invoke("begin_login"), *json::parse(R"({"ok":null})"));
  const auto [tab, address] = app.last_tab();
  auto location = identity_->authorize(address);
  ASSERT_TRUE(location);
  // The op takes milliseconds while started_at is in seconds: 1767226201 - 1767225600 = 601.
  EXPECT_EQ(app.tool.request(R"({"op":"clock","unixMs":1767226201000})"), Value(true));  // 601 s later
  app.navigate(tab, *location);
  EXPECT_EQ(app.results(),
            (std::vector<std::string>{R"({"success":false,"message":"This sign-in request has expired. Please try again."})"}));
  // An expired entry is used up as well, so the same callback cannot be tried again with it, and
  // no session is stored.
  EXPECT_EQ(app.credential("pending-pkce"), std::nullopt);
  EXPECT_EQ(app.credential("supabase-session"), std::nullopt);

  // A sign-in started later is still in time 600 s after its start.
  EXPECT_EQ(app.tool.request(R"({"op":"clock","unixMs":1767226200000})"), Value(true));
  // The clock now reads 1767226200, which becomes the start of this sign-in. The callback comes at
  // 1767226800, exactly 600 s later, and must still succeed. With the 601 s above, this fixes the
  // limit to the second, with 600 itself allowed.
  EXPECT_EQ(app.invoke("begin_login"), *json::parse(R"({"ok":null})"));
  const auto [tab2, address2] = app.last_tab();
  // The result is dropped on purpose, so that the last check sees only the event of this callback.
  app.results();
  EXPECT_EQ(app.tool.request(R"({"op":"clock","unixMs":1767226800000})"), Value(true));  // 600 s after that start
  app.navigate(tab2, *identity_->authorize(address2));
  EXPECT_EQ(app.results(), (std::vector<std::string>{R"({"success":true,"message":null})"}));
}

// The mock's redirect reaches the running instance as a deep link of a
// second launch, which hands it over and ends; the first signs in.
TEST_F(SignInHeadless, ADeepLinkToTheRunningInstanceSignsIn) {
  ASSERT_TRUE(identity_->ready());
  SignInTool app(identity_->origin(), "http://127.0.0.1:9");
  EXPECT_EQ(app.invoke("begin_login"), *json::parse(R"({"ok":null})"));
  auto location = identity_->authorize(app.last_tab().second);
  ASSERT_TRUE(location);
  app.results();

  // The same data folder and root as the running application make this a second launch of it, with
  // the callback address as its command-line argument.
  testing::HeadlessProcess second(app.env.args(app.env.root.path() / "data", {*location}), app.env.root.path());
  // Sent without waiting for an answer, because none is to come: the second process must end with
  // code 0 and write no line at all.
  second.send(R"({"op":"start"})");
  EXPECT_EQ(second.wait_exit(), 0);
  EXPECT_EQ(second.read_line(), std::nullopt);

  // No navigation was reported to the first process in this test, so its success can only come
  // from the address the second one handed over.
  EXPECT_EQ(app.results(), (std::vector<std::string>{R"({"success":true,"message":null})"}));
  const auto session = app.credential("supabase-session");
  ASSERT_TRUE(session);
  // The tokens differ from run to run, so only the user part of the stored session is looked for.
  EXPECT_NE(session->find(std::string(R"("user":{"id":")") + kUserId + R"(","email":"ann@example.test"})"),
            std::string::npos);
  EXPECT_EQ(app.credential("pending-pkce"), std::nullopt);
}

}  // namespace
}  // namespace parvello
