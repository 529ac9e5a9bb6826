/*
 * Checks account_status against a local HTTP server and a test credential store. Each test writes
 * a session, sets the server's replies and compares the whole result as one string: the status as
 * JSON, or an error sentence. Afterwards it looks at two side effects, namely which requests
 * reached the server and whether the session entry is still stored. The clock is fixed at 1000 or
 * 2000 seconds, and sessions expire at 2000 unless a test says otherwise.
 */
#include "src/corvanta_id/account_status.h"

#include <gtest/gtest.h>

#include "platform/http/test_server.h"
#include "src/corvanta_id/test_support.h"

namespace parvello::corvanta_id {
namespace {

using http::testing::ReceivedRequest;
using http::testing::Reply;
using http::testing::TestServer;
using testing::FixedClock;
using testing::Store;

// Signed out is a normal status, not an error, and its absent fields are written as null. An
// expired session and a deactivated account must give exactly this text too.
const std::string kSignedOut = R"({"signedIn":false,"userId":null,"email":null,"expiresAt":null,"profile":null})";

// The server's handler captures `this` and picks a reply when a request arrives, so a test can set
// the replies after construction but must not copy or move the object. The replies are declared
// before the server and therefore outlive it.
struct Backend {
  Reply profile;
  Reply organization;
  TestServer server{[this](const ReceivedRequest& r) {
    return r.request_line().find("/rest/v1/organizations") != std::string::npos ? organization : profile;
  }};
  // The identity origin gets a port of its own, so a request sent there instead of to the backend
  // would not show up in this server's list.
  IdentityEndpoints endpoints() const {
    return IdentityEndpoints{"http://127.0.0.1:1", "http://127.0.0.1:" + std::to_string(server.port()), "key46"};
  }
};

Reply rows(int status, const std::string& body) { return Reply(TestServer::response(status, body)); }

// The "error: " prefix keeps a failure from being mistaken for a JSON status in the comparisons.
std::string status_of(const Store& store, const Backend& backend) {
  auto status = account_status(store.backend(), backend.endpoints());
  return status ? json::write(*status) : "error: " + status.error();
}

// Writes the entry's raw JSON, so the stored field names are tested as well. The space in the id
// "u 1" makes the URL encoding visible: it must arrive as "u+1".
void sign_in(const Store& store, std::uint64_t expires_at = 2000) {
  store.write(kSessionEntry,
              R"({"access_token":"tok","refresh_token":"r","expires_at":)" + std::to_string(expires_at) +
                  R"(,"user":{"id":"u 1","email":"a@b"}})");
}

TEST(AccountStatus, SignedOutOrExpiredSendsNothing) {
  FixedClock clock(2000);
  Store store;
  Backend backend;
  EXPECT_EQ(status_of(store, backend), kSignedOut);
  // Expiry equals the clock here, 2000 against 2000, which pins the boundary: a session is over at
  // its expiry second, not one second later.
  sign_in(store, 2000);
  EXPECT_EQ(status_of(store, backend), kSignedOut);
  EXPECT_FALSE(store.read(kSessionEntry)) << "the expired session is removed";
  // The count covers both calls above, the one without an entry and the one with an expired entry.
  EXPECT_EQ(backend.server.requests().size(), 0u);
}

TEST(AccountStatus, RequestsTheProfileThenTheOrganization) {
  FixedClock clock(1000);
  Store store;
  sign_in(store);
  Backend backend;
  // The row leaves out "deactivated", which must come out as false, and carries an unknown "extra"
  // key, which must be ignored.
  backend.profile = rows(200, R"([{"display_name":"X","avatar_url":null,"country":"NL","ulm_plus":true,)"
                              R"("organization":"o 1","org_role":"admin","extra":1}])");
  backend.organization = rows(200, R"([{"name":"Org","logo_url":"https://l/x.png"}])");
  EXPECT_EQ(status_of(store, backend),
            R"({"signedIn":true,"userId":"u 1","email":"a@b","expiresAt":2000,"profile":{"displayName":"X",)"
            R"("avatarUrl":null,"country":"NL","ulmPlus":true,"deactivated":false,"organizationName":"Org",)"
            R"("organizationLogoUrl":"https://l/x.png","role":"admin","organizationId":"o 1"}})");
  const auto requests = backend.server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].request_line(),
            "GET /rest/v1/profiles?id=eq.u+1&select=display_name%2Cavatar_url%2Ccountry%2Culm_plus%2Cdeactivated"
            "%2Corganization%2Corg_role&limit=1 HTTP/1.1");
  EXPECT_EQ(requests[1].request_line(),
            "GET /rest/v1/organizations?id=eq.o+1&select=name%2Clogo_url&limit=1 HTTP/1.1");
  // Just the two credential headers are compared, so other header lines may change freely. Their
  // relative order does count.
  std::vector<std::string> auth;
  for (const auto& line : requests[0].header_lines()) {
    if (line.rfind("apikey:", 0) == 0 || line.rfind("Authorization:", 0) == 0) auth.push_back(line);
  }
  // The two values have different sources: the key comes from the endpoints, the bearer token from
  // the stored session's access_token.
  EXPECT_EQ(auth, (std::vector<std::string>{"apikey: key46", "Authorization: Bearer tok"}));
}

TEST(AccountStatus, ProfileAnswersTable) {
  const std::string signed_in_no_profile =
      R"({"signedIn":true,"userId":"u 1","email":"a@b","expiresAt":2000,"profile":null})";
  struct Case {
    const char* what;
    Reply profile;
    Reply organization;
    std::string expected;
  };
  // A refused or empty profile answer still counts as signed in, with a null profile, while a 200
  // answer of the wrong shape is an error. With two rows the last one wins, and its role "r" comes
  // out as null because the row names no organization. A refused organization request (403) drops
  // the whole profile, but an empty organization list is an error.
  const std::vector<Case> cases = {
      {"404", rows(404, "[]"), {}, signed_in_no_profile},
      {"500", rows(500, "oops"), {}, signed_in_no_profile},
      {"empty", rows(200, "[]"), {}, signed_in_no_profile},
      {"object", rows(200, "{}"), {}, "error: Corvanta ID returned an unreadable profile."},
      {"wrong type", rows(200, R"([{"ulm_plus":"yes"}])"), {}, "error: Corvanta ID returned an unreadable profile."},
      {"two rows: the second",
       rows(200, R"([{"display_name":"first"},{"display_name":"second","org_role":"r","ulm_plus":null}])"), {},
       R"({"signedIn":true,"userId":"u 1","email":"a@b","expiresAt":2000,"profile":{"displayName":"second",)"
       R"("avatarUrl":null,"country":null,"ulmPlus":false,"deactivated":false,"organizationName":null,)"
       R"("organizationLogoUrl":null,"role":null,"organizationId":null}})"},
      {"org []", rows(200, R"([{"organization":"o"}])"), rows(200, "[]"),
       "error: Corvanta ID organization was not found."},
      {"org 403", rows(200, R"([{"organization":"o"}])"), rows(403, "{}"), signed_in_no_profile},
      {"org without name", rows(200, R"([{"organization":"o"}])"), rows(200, R"([{"logo_url":"x"}])"),
       "error: Corvanta ID returned unreadable organization information."},
      {"no answer", Reply::hang_up(), {}, "error: Could not load Corvanta ID profile."},
      {"org no answer", rows(200, R"([{"organization":"o"}])"), Reply::hang_up(),
       "error: Could not load organization information."},
  };
  FixedClock clock(1000);
  // Store and backend are new for each case, so no case sees a session or a request left by an
  // earlier one.
  for (const auto& c : cases) {
    Store store;
    sign_in(store);
    Backend backend;
    backend.profile = c.profile;
    backend.organization = c.organization;
    EXPECT_EQ(status_of(store, backend), c.expected) << c.what;
    // Neither a missing profile nor a failed load may sign the user out: the session has to
    // survive all these cases.
    EXPECT_TRUE(store.read(kSessionEntry)) << c.what;
  }
}

TEST(AccountStatus, ADeactivatedAccountIsSignedOut) {
  FixedClock clock(1000);
  Store store;
  sign_in(store);
  Backend backend;
  backend.profile = rows(200, R"([{"deactivated":true}])");
  EXPECT_EQ(status_of(store, backend), kSignedOut);
  EXPECT_FALSE(store.read(kSessionEntry));
  // The second call finds no session, so it ends before any request. That is why the count below
  // stays at 1.
  EXPECT_EQ(status_of(store, backend), kSignedOut);
  EXPECT_EQ(backend.server.requests().size(), 1u) << "the next call sends nothing";
}

}  // namespace
}  // namespace parvello::corvanta_id
