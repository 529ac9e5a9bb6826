/*
 * Runs the token exchange against local HTTP servers and checks the exact request sent and the
 * sentence or session each answer leads to. The tests call run_token_exchange and the UTF-8 repair
 * directly; the coroutine that saves and reports is not run here. A fixed clock at second 1000
 * makes expiry times exact wherever a session is expected.
 */
#include "src/corvanta_id/token_exchange.h"

#include <gtest/gtest.h>

#include "platform/http/test_server.h"
#include "src/corvanta_id/test_support.h"

namespace parvello::corvanta_id {
namespace {

using http::testing::Reply;
using http::testing::TestServer;

// Spelled out here instead of using kSignInFailed, so a change of wording there fails these tests.
const std::string kGeneric = "Corvanta ID could not complete sign-in. Please try again.";
const std::string kExpiredLink = "This sign-in link expired or could not be verified. Please try again.";
const std::string kUnregistered = "This Parvello build is not registered with Corvanta ID yet.";
const std::string kUnreadable = "Corvanta ID returned an unreadable sign-in response.";
const std::string kIncomplete = "Corvanta ID returned an incomplete sign-in session.";

std::string origin_of(const TestServer& server) { return "http://127.0.0.1:" + std::to_string(server.port()); }

// Both arguments are raw JSON, so a caller brings the quotes itself: 5 is sent as a number and "5"
// as a string. The token_type member is not in TokenResponse and has to be ignored by the reader.
std::string token_body(const std::string& expires_in, const std::string& access = "\"acc\"") {
  return R"({"access_token":)" + access + R"(,"refresh_token":"ref","expires_in":)" + expires_in +
         R"(,"token_type":"bearer","user":{"id":"u1","email":"a@b"}})";
}

TEST(TokenExchange, SendsOneCompactPostWithoutUserAgent) {
  testing::FixedClock clock(1000);
  TestServer server([](const auto&) { return Reply(TestServer::response(200, token_body("3600"))); });
  // The quote inside the code checks escaping: it has to appear in the body below as a backslash
  // and a quote.
  auto session = run_token_exchange(origin_of(server), "c\"1", "ver");
  ASSERT_TRUE(session) << session.error();
  // Time 1000 plus a lifetime of 3600 gives 4600.
  EXPECT_EQ(*session, (StoredSession{"acc", "ref", 4600, CorvantaIdUser{"u1", "a@b"}}));
  const auto requests = server.requests();
  // Exactly one request, so the exchange neither repeats itself nor asks anything beforehand.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].request_line(), "POST /api/connect/token HTTP/1.1");
  EXPECT_EQ(requests[0].body,
            R"({"grant_type":"authorization_code","code":"c\"1","code_verifier":"ver",)"
            R"("client_id":"com.tabrinhold.parvello","redirect_uri":"parvello://auth/callback"})");
  bool json_type = false;
  for (const auto& line : requests[0].header_lines()) {
    // A match at position 0 would mean that the line begins with the header name; any other result
    // passes.
    EXPECT_NE(line.rfind("User-Agent", 0), 0u) << line;
    if (line == "Content-Type: application/json") json_type = true;
  }
  EXPECT_TRUE(json_type);
}

// The JSON text followed by blanks up to `size` bytes.
std::string padded(std::string json, std::size_t size) {
  // Blanks after a JSON value are legal, so padding changes the size and nothing else. A size
  // below the text's length would cut it off.
  json.resize(size, ' ');
  return json;
}

TEST(TokenExchange, AnswersMapToTheirSentences) {
  testing::FixedClock clock(1000);
  const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  // A case without an error must set expires_at, because the loop reads it unchecked for each
  // session.
  struct Case {
    int status;
    std::string body;
    std::optional<std::string> error;        // none: a session
    std::optional<std::uint64_t> expires_at;
    std::string access = "acc";
  };
  // "Invalid_code" shows that codes are matched by case, and the repeated error member makes its
  // body unreadable, which gives the general sentence. The three cases near max surround the point
  // where the expiry stops growing: at time 1000, max - 1000 still adds up to max exactly. The
  // blank token arrives as JSON escapes, including the Unicode space U+2003, and counts as
  // missing, while " a " is kept whole. The oversized 400 gives the unreadable sentence because
  // size is judged before status.
  const std::vector<Case> cases = {
      {400, R"({"error":"code_expired"})", kExpiredLink, {}},
      {400, R"({"error":"invalid_code"})", kExpiredLink, {}},
      {400, R"({"error":"invalid_code_verifier"})", kExpiredLink, {}},
      {400, R"({"error":"Invalid_code"})", kGeneric, {}},
      {401, R"({"error":"invalid_client"})", kUnregistered, {}},
      {400, R"({"error":"invalid_redirect_uri"})", kUnregistered, {}},
      {400, R"({"error":null})", kGeneric, {}},
      {400, R"({})", kGeneric, {}},
      {400, R"(not json)", kGeneric, {}},
      {500, R"({"error":"invalid_code","error":"invalid_code"})", kGeneric, {}},
      {200, token_body("0"), kIncomplete, {}},
      {200, token_body("-1"), kUnreadable, {}},
      {200, token_body("3600.5"), kUnreadable, {}},
      {200, token_body("1e3"), kUnreadable, {}},
      {200, token_body("\"5\""), kUnreadable, {}},
      {200, token_body(std::to_string(max)), std::nullopt, max},
      {200, token_body(std::to_string(max - 1000)), std::nullopt, max},
      {200, token_body(std::to_string(max - 1001)), std::nullopt, max - 1},
      {200, token_body("10") + " x", kUnreadable, {}},
      {200, R"({"access_token":"a","access_token":"a","refresh_token":"r","expires_in":1,"user":{"id":"u"}})", kUnreadable, {}},
      {200, R"({"access_token":"a","refresh_token":"r","expires_in":1})", kUnreadable, {}},
      {200, token_body("10", "\" \\t\\n\\u2003\""), kIncomplete, {}},
      {200, R"({"access_token":"a","refresh_token":"  ","expires_in":1,"user":{"id":"u"}})", kIncomplete, {}},
      {200, R"({"access_token":"a","refresh_token":"r","expires_in":1,"user":{"id":"\u00a0"}})", kIncomplete, {}},
      {200, token_body("10", "\" a \""), std::nullopt, 1010, " a "},
      // The answer cap is 1 MiB: an answer past it arrived but cannot be read.
      {200, padded(token_body("10"), 1u << 20), std::nullopt, 1010},
      {200, padded(token_body("10"), (1u << 20) + 1), kUnreadable, {}},
      {400, padded(R"({"error":"code_expired"})", (1u << 20) + 1), kUnreadable, {}},
  };
  for (const auto& c : cases) {
    // A new server for each case. The handler refers to the case and the server ends with the loop
    // pass, so the reference stays valid.
    TestServer server([&](const auto&) { return Reply(TestServer::response(c.status, c.body)); });
    auto got = run_token_exchange(origin_of(server), "code", "ver");
    if (c.error) {
      ASSERT_FALSE(got) << c.body;
      EXPECT_EQ(got.error(), *c.error) << c.status << " " << c.body;
    } else {
      ASSERT_TRUE(got) << c.body << ": " << got.error();
      EXPECT_EQ(got->expires_at, *c.expires_at) << c.body;
      EXPECT_EQ(got->access_token, c.access) << c.body;
    }
  }
}

TEST(TokenExchange, ARedirectIsTheAnswerAndIsNotFollowed) {
  // Counts requests at the redirect's target, which must stay at zero.
  int target_hits = 0;
  TestServer target([&](const auto&) {
    ++target_hits;
    return Reply(TestServer::response(200, token_body("10")));
  });
  // The 302 carries a known error code in its body, so the code's own sentence shows that the body
  // was read as a refusal.
  TestServer server([&](const auto&) {
    return Reply(TestServer::response(302, R"({"error":"code_expired"})", {"Location: " + target.url("/")}));
  });
  auto got = run_token_exchange(origin_of(server), "code", "ver");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), kExpiredLink);
  // The same redirect with an empty body has no code to read and ends in the general sentence.
  TestServer plain([&](const auto&) {
    return Reply(TestServer::response(302, "", {"Location: " + target.url("/")}));
  });
  got = run_token_exchange(origin_of(plain), "code", "ver");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), kGeneric);
  // Checked after both exchanges, so it covers the redirect with a body and the one without.
  EXPECT_EQ(target_hits, 0);
}

TEST(TokenExchange, NoAnswerIsAConnectionFailure) {
  // The server closes without a reply, so there is neither a status nor a body and the connection
  // sentence applies.
  TestServer server([](const auto&) { return Reply::hang_up(); });
  auto got = run_token_exchange(origin_of(server), "code", "ver");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), "Could not reach Corvanta ID. Check your connection and try again.");
}

TEST(TokenExchange, InvalidUtf8IsReplacedNotRefused) {
  // The literals are split because a hex escape takes in every hex digit that follows, and the
  // letter b is one. FF can never begin a sequence and gives one replacement; the cut-off E2 82
  // gives one for each byte.
  EXPECT_EQ(lossy_utf8("a\xff" "b\xe2\x82"), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD\xEF\xBF\xBD");
  // The same lead bytes with their third byte present form a whole character and come back
  // unchanged.
  EXPECT_EQ(lossy_utf8("\xe2\x82\xac"), "\xe2\x82\xac");
}

}  // namespace
}  // namespace parvello::corvanta_id
