/*
 * Runs the identity and PostgREST peers for real and checks that they fit together. A sign-in goes
 * through the authorize redirect and the token request, and the access token it yields then reads
 * rows through the recording proxy. Both peers get the same JWT secret, which is what lets
 * PostgREST accept a token the identity peer signed. The second test needs the identity peer alone
 * and shows that its PKCE check refuses a wrong verifier.
 */
#include <gtest/gtest.h>

#include "platform/crypto/encoding.h"
#include "platform/crypto/hash.h"
#include "platform/http/http_client.h"
#include "platform/json/json.h"
#include "tests/peers/identity_server.h"
#include "tests/peers/postgrest_server.h"

namespace parvello::testing {
namespace {

constexpr const char* kSecret = "peers-test-secret-0123456789abcdef";

// The two rows have different owners, so a read that skips the policy shows up as an extra row.
// Select is granted to authenticated alone, which leaves anon without access to the table.
constexpr const char* kNotes = R"sql(
create table public.notes (id text primary key, owner text not null, body text);
alter table public.notes enable row level security;
create policy own on public.notes for select to authenticated using (owner = auth.uid());
grant select on public.notes to authenticated;
insert into public.notes values ('n1', 'user-1', 'mine'), ('n2', 'user-2', 'theirs');
)sql";

// A failed send is recorded as a test failure and gives a default Response, so the caller's own
// comparison still runs.
http::Response get(const std::string& url, std::optional<std::string> token) {
  auto client = http::Client::create({});
  EXPECT_TRUE(client);
  http::Request request;
  request.url = url;
  if (token) request.headers.push_back(http::bearer_authorization(*token));
  auto answer = client->send(request);
  EXPECT_TRUE(answer) << (answer ? "" : answer.error().message);
  return answer ? *answer : http::Response{};
}

// PostgREST's JSON, compact.
std::string compact(const std::string& body) {
  // A body that does not parse comes back unchanged, so a failed comparison prints what the server
  // really sent.
  auto value = json::parse(body);
  return value ? json::write(*value) : body;
}

// One authorization-code sign-in with PKCE against the identity peer: its
// token answer.
json::Value sign_in(const IdentityServer& identity, const std::string& verifier, const std::string& sent_verifier) {
  // The S256 challenge is the unpadded base64url of this digest. It comes from verifier, while the
  // token request carries sent_verifier, so a caller can make the two disagree.
  const auto digest = crypto::sha256(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(verifier.data()), verifier.size()));
  const std::string url = identity.origin() +
                          "/auth/connect/login?client_id=c&redirect_uri=parvello%3A%2F%2Fauth%2Fcallback"
                          "&code_challenge=" +
                          crypto::base64url_encode(digest) + "&code_challenge_method=S256&state=s&response_type=code";
  auto location = identity.authorize(url);
  EXPECT_TRUE(location);
  if (!location) return {};
  EXPECT_TRUE(location->starts_with("parvello://auth/callback?code=")) << *location;
  const std::string code = location->substr(30, location->find('&') - 30);
  auto client = http::Client::create({});
  http::Request request;
  request.method = http::Method::Post;
  request.url = identity.origin() + "/api/connect/token";
  request.headers.push_back({"Content-Type", "application/json"});
  request.body = R"({"grant_type":"authorization_code","code":")" + code + R"(","code_verifier":")" + sent_verifier +
                 R"(","client_id":"c","redirect_uri":"parvello://auth/callback"})";
  auto answer = client->send(request);
  EXPECT_TRUE(answer);
  if (!answer) return {};
  auto value = json::parse(answer->body);
  EXPECT_TRUE(value) << answer->body;
  // Status and body travel together so that a test can also examine a refusal.
  json::Object o;
  o.set("status", static_cast<std::uint64_t>(answer->status));
  o.set("body", value ? *value : json::Value());
  return json::Value(std::move(o));
}

TEST(TestPeers, AnIdentityTokenReadsItsOwnRowsThroughTheRecordingProxy) {
  PostgrestServer backend({.jwt_secret = kSecret, .schema_sql = kNotes});
  ASSERT_TRUE(backend.ready());
  IdentityServer identity({.jwt_secret = kSecret, .user_id = "user-1", .user_email = "one@example.test", .host = "127.0.0.2"});
  ASSERT_TRUE(identity.ready());

  // 43 characters is the shortest verifier PKCE allows.
  const std::string verifier(43, 'v');
  auto answer = sign_in(identity, verifier, verifier);
  ASSERT_EQ(answer["status"], json::Value(std::uint64_t{200})) << json::write(answer);
  const json::Value& body = answer["body"];
  EXPECT_EQ(json::write(body["user"]), R"({"id":"user-1","email":"one@example.test"})");
  const std::string token = *body["access_token"].as_string();

  EXPECT_EQ(compact(get(backend.base_url() + "/rest/v1/notes?select=id,body", token).body), R"([{"id":"n1","body":"mine"}])");
  // Without a token the anonymous role sees nothing; outside /rest/v1 is 404.
  EXPECT_EQ(get(backend.base_url() + "/rest/v1/notes?select=id", std::nullopt).status, 401);
  EXPECT_EQ(get(backend.base_url() + "/notes", token).status, 404);
  // Rows added while it runs are seen at once.
  ASSERT_TRUE(backend.sql("insert into public.notes values ('n3', 'user-1', 'new');"));
  // n2 stays hidden because its owner is user-2; order=id fixes the row order the text comparison
  // relies on.
  EXPECT_EQ(compact(get(backend.base_url() + "/rest/v1/notes?select=id&order=id", token).body), R"([{"id":"n1"},{"id":"n3"}])");

  // "/notes" is listed although the proxy answered it without asking PostgREST. The insert is
  // missing because it went through psql.
  EXPECT_EQ(backend.targets(), (std::vector<std::string>{"/rest/v1/notes?select=id,body", "/rest/v1/notes?select=id",
                                                        "/notes", "/rest/v1/notes?select=id&order=id"}));
}

TEST(TestPeers, TheIdentityPeerRefusesAnotherVerifier) {
  IdentityServer identity({.jwt_secret = kSecret, .user_id = "user-1", .user_email = "one@example.test", .host = "127.0.0.2"});
  ASSERT_TRUE(identity.ready());
  // The authorize step sees only the digest of the 'a' verifier and still redirects; the mismatch
  // surfaces at the token request.
  auto answer = sign_in(identity, std::string(43, 'a'), std::string(43, 'b'));
  EXPECT_EQ(answer["status"], json::Value(std::uint64_t{400}));
  EXPECT_EQ(answer["body"]["error"], json::Value("invalid_request"));
}

}  // namespace
}  // namespace parvello::testing
