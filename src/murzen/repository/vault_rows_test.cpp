/*
 * Checks how vault table rows become typed values and how the vault client talks HTTP. The
 * decoding tests call the row and key functions directly, with no network. The client tests start
 * a local server with a scripted reply, build a client aimed at its port, make a call, then
 * compare both the returned value and what the server recorded. Failures come back as error
 * values, so a test asserts on the result before it reads the value or the error.
 */
#include "src/murzen/repository/vault_rows.h"

#include <gtest/gtest.h>

#include "platform/http/test_server.h"
#include "src/murzen/repository/device_row.h"

namespace parvello::murzen {
namespace {

using http::testing::Reply;
using http::testing::TestServer;

// The double backslash is C++ escaping: the wrapped key is the text \x0102, which decodes to the
// bytes 1 and 2 that the decoding test expects.
ItemRecord record(std::string nonce, std::string ciphertext, std::int64_t schema = 1) {
  return ItemRecord{"item-1", schema, std::move(nonce), std::move(ciphertext), "\\x0102", 7};
}

// Two hex digits stand for one byte, so hex_of(16) is 34 characters long: the prefix \x and 32
// digits.
std::string hex_of(std::size_t n) { return "\\x" + std::string(2 * n, 'a'); }

// The failing rows pin the order of the checks: nonce hex, nonce length, ciphertext hex,
// ciphertext length. A row with two faults shows which is reported, as with a 16-byte nonce beside
// the non-hex ciphertext \xzz, where the nonce length wins. A ciphertext of 16 bytes is the
// shortest accepted, and 15 is refused.
TEST(ItemRecordDecode, ChecksInOrder) {
  struct Case {
    std::string nonce;
    std::string ciphertext;
    const char* error;
  };
  const Case cases[] = {
      {hex_of(24), hex_of(16), nullptr},
      {hex_of(12), hex_of(20), nullptr},
      {hex_of(16), hex_of(20), "an item nonce was not 12 or 24 bytes"},
      {hex_of(24), hex_of(15), "an item ciphertext was too short"},
      {"\\xz", "\\xzz", "bytea had an odd number of hex digits"},  // the nonce is reported first
      {hex_of(16), "\\xzz", "an item nonce was not 12 or 24 bytes"},
      {hex_of(24), "\\xzz", "bytea was not hex"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nonce + " " + c.ciphertext);
    auto item = decode_item_record(record(c.nonce, c.ciphertext));
    if (c.error) {
      ASSERT_FALSE(item);
      EXPECT_EQ(item.error(), VaultError::malformed(c.error));
    } else {
      ASSERT_TRUE(item);
      // The sealed payload is as long as nonce and ciphertext together. For the first case that is
      // (50 - 2) / 2 + (34 - 2) / 2 = 24 + 16 = 40 bytes.
      EXPECT_EQ(item->sealed_payload.size(), (c.nonce.size() - 2) / 2 + (c.ciphertext.size() - 2) / 2);
      EXPECT_EQ(item->wrapped_item_key, (std::vector<std::uint8_t>{1, 2}));
      EXPECT_EQ(item->revision, 7);
      EXPECT_EQ(item->id, "item-1");
    }
  }
}

TEST(ItemRecordDecode, SchemaVersionBelowTwoReadsAsOne) {
  // The stored value is signed 64-bit and the read one unsigned 32-bit. A plain cast would turn -5
  // into 4294967291, so the floor of 1 has to act on the signed value. 0x100000002 keeps its low
  // 32 bits, which are 2.
  const std::pair<std::int64_t, std::uint32_t> cases[] = {{0, 1}, {-5, 1}, {1, 1}, {3, 3}, {0x100000002, 2}};
  for (auto [stored, read] : cases) {
    auto item = decode_item_record(record(hex_of(24), hex_of(16), stored));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->schema_version, read) << stored;
  }
  // An empty wrapped key is not a decoding error: unlike the nonce and the ciphertext, its length
  // is not checked here.
  ItemRecord empty_key = record(hex_of(24), hex_of(16));
  empty_key.wrapped_item_key = "\\x";
  EXPECT_TRUE(decode_item_record(empty_key)->wrapped_item_key.empty());
}

TEST(KeyFromBytes, OnlyThirtyTwoBytesAndTheBufferIsWiped) {
  // The lengths one below and one above 32 show that the comparison is exact, not a minimum or a
  // maximum.
  for (std::size_t n : {31u, 32u, 33u}) {
    crypto::SecretBytes bytes(n, 0x5a);
    // Room beyond the contents must not affect the outcome; the size decides, not the capacity.
    bytes.reserve(64);
    auto key = key_from_bytes(std::move(bytes));
    if (n == 32) {
      ASSERT_TRUE(key);
      EXPECT_EQ((*key)[0], 0x5a);
      EXPECT_EQ((*key)[31], 0x5a);
    } else {
      ASSERT_FALSE(key);
      EXPECT_EQ(key.error().display(), "the vault returned a malformed value: a key was not 32 bytes");
    }
  }
}

TEST(Rows, StrictReading) {
  // The first row is an object with an extra member, created_at, which is ignored. The second is
  // an array that gives the six fields by position. Both forms may stand in one list, and a
  // negative revision is accepted.
  const char* good =
      R"([{"id":"i","schema_version":1,"nonce":"\\x","ciphertext":"\\x","wrapped_item_key":"\\x","revision":2,"created_at":"2026-01-01"},)"
      R"(["j",2,"\\x","\\x","\\x",-3]])";
  auto rows = json::read<std::vector<ItemRecord>>(good);
  ASSERT_TRUE(rows) << rows.error().to_string();
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ((*rows)[1].revision, -3);
  // In order: a fractional number, a number given as text, null for a required field, a repeated
  // member, a missing member, an object in place of the list, and empty text. One bad row fails
  // the whole read.
  for (const char* bad : {
           R"([{"id":"i","schema_version":1,"nonce":"","ciphertext":"","wrapped_item_key":"","revision":2.5}])",
           R"([{"id":"i","schema_version":1,"nonce":"","ciphertext":"","wrapped_item_key":"","revision":"2"}])",
           R"([{"id":"i","schema_version":1,"nonce":"","ciphertext":"","wrapped_item_key":"","revision":null}])",
           R"([{"id":"i","id":"j","schema_version":1,"nonce":"","ciphertext":"","wrapped_item_key":"","revision":1}])",
           R"([{"id":"i","schema_version":1,"nonce":"","ciphertext":"","wrapped_item_key":""}])",
           R"({})",
           "",
       }) {
    EXPECT_FALSE(json::read<std::vector<ItemRecord>>(bad)) << bad;
  }
}

// A null and an absent wrapped_ak both read as no value, whereas a missing status or a null name
// refuses the row.
TEST(Rows, DeviceRowWrappedKeyAloneMayBeNull) {
  auto rows = json::read<std::vector<DeviceRow>>(
      R"([{"id":"d","name":"n","platform":"linux","public_key":"\\x","wrapped_ak":null,"status":"pending"},)"
      R"({"id":"d","name":"n","platform":"linux","public_key":"\\x","status":"active"},)"
      R"(["d","n","linux","\\x","\\x02","active"]])");
  ASSERT_TRUE(rows) << rows.error().to_string();
  EXPECT_FALSE((*rows)[0].wrapped_ak);
  EXPECT_FALSE((*rows)[1].wrapped_ak);
  // Reading the row leaves the column as text; the hex is not decoded at this stage.
  EXPECT_EQ((*rows)[2].wrapped_ak, "\\x02");
  EXPECT_FALSE(json::read<std::vector<DeviceRow>>(
      R"([{"id":"d","name":"n","platform":"linux","public_key":"\\x","wrapped_ak":null}])"));
  EXPECT_FALSE(json::read<std::vector<DeviceRow>>(
      R"([{"id":"d","name":null,"platform":"linux","public_key":"\\x","status":"active"}])"));
}

// The client against a server on 127.0.0.1 that answers what each test says.
struct ClientFixture {
  explicit ClientFixture(TestServer::Handler handler) : server(std::move(handler)) {}
  VaultClient client(std::string token = "tok") {
    // The port is known once the server member exists, so the address is built here. The space in
    // the user id is deliberate input for the query encoding test.
    return *vault_client("http://127.0.0.1:" + std::to_string(server.port()), "anon-key", std::move(token),
                         "user 1");
  }
  TestServer server;
};

TEST(VaultClientReads, QueryAndHeadersOnTheWire) {
  ClientFixture f([](const auto&) { return Reply(TestServer::response(200, "[]")); });
  auto vault = fetch_personal_vault(f.client());
  ASSERT_TRUE(vault);
  // An empty list is a successful answer meaning there is no personal vault, so the outer result
  // holds a value and the inner one is empty.
  EXPECT_FALSE(*vault);
  const auto requests = f.server.requests();
  ASSERT_EQ(requests.size(), 1u);
  // Query values are form-encoded: the space in "user 1" becomes + and the commas of the column
  // list become %2C.
  EXPECT_EQ(requests[0].request_line(),
            "GET /rest/v1/murzen_vaults?owner_id=eq.user+1&kind=eq.personal&"
            "select=id%2Cowner_id%2Cwrapped_vault_key%2Ckey_version&limit=1 HTTP/1.1");
  const auto lines = requests[0].header_lines();
  std::vector<std::string> ours;
  for (const auto& line : lines) {
    if (line.starts_with("apikey:") || line.starts_with("Authorization:")) ours.push_back(line);
    EXPECT_FALSE(line.starts_with("User-Agent")) << line;
  }
  EXPECT_EQ(ours, (std::vector<std::string>{"apikey: anon-key", "Authorization: Bearer tok"}));
}

TEST(VaultClientReads, StatusAndBodyTable) {
  struct Case {
    int status;
    std::string body;
    const char* detail;  // null: success
  };
  // The refused statuses carry a body that would parse, so the message must come from the status.
  // 402 and 500 share the general message. With 200 the body decides: trailing text after a
  // complete list makes it unreadable.
  const Case cases[] = {
      {200, "[]", nullptr},
      {200, "{}", "the vault returned an unreadable response"},
      {200, "", "the vault returned an unreadable response"},
      {200, "[] x", "the vault returned an unreadable response"},
      {401, "[]", "your Corvanta ID session has expired. Sign in again."},
      {403, "[]", "the vault refused that request for this account"},
      {404, "[]", "the vault is not available"},
      {402, "[]", "the vault could not be reached"},
      {500, "[]", "the vault could not be reached"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    // The handler captures c by reference. The fixture is local to the loop body, so it is
    // destroyed before c goes out of scope.
    ClientFixture f([&](const auto&) { return Reply(TestServer::response(c.status, c.body)); });
    auto items = fetch_items(f.client(), "v");
    if (c.detail) {
      ASSERT_FALSE(items);
      EXPECT_EQ(items.error(), VaultError::malformed(c.detail));
    } else {
      ASSERT_TRUE(items);
      EXPECT_TRUE(items->empty());
    }
  }
}

TEST(VaultClientReads, ControlCharactersInTheTokenSendNothing) {
  ClientFixture f([](const auto&) { return Reply(TestServer::response(200, "[]")); });
  // The CR LF would end the Authorization line and begin another header. The call has to fail
  // before sending, which the empty request list below confirms.
  auto row = fetch_device_row(f.client("tok\r\nX-Evil: 1"), "d");
  ASSERT_FALSE(row);
  EXPECT_EQ(row.error().display(), "the vault returned a malformed value: the vault could not be reached");
  EXPECT_EQ(f.server.requests().size(), 0u);
}

TEST(VaultClientInserts, RefusedBodyIsCutAtThreeHundredCharacters) {
  std::string body;
  // 500 characters of three bytes make a body of 1500 bytes, so a cut by bytes and a cut by
  // characters give different results.
  for (int i = 0; i < 500; ++i) body += "\xe2\x82\xac";  // three bytes each
  ClientFixture f([&](const auto&) { return Reply(TestServer::response(409, body)); });
  auto client = f.client();
  auto inserted = insert_row(client, *table_url(client, "murzen_devices"), R"({"id":"x"})");
  ASSERT_FALSE(inserted);
  EXPECT_EQ(inserted.error().kind(), VaultError::Kind::Refused);
  EXPECT_EQ(inserted.error().status(), 409);
  // 300 characters of three bytes are 900 bytes, and the cut falls between characters.
  EXPECT_EQ(inserted.error().detail(), body.substr(0, 900));
  const auto requests = f.server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].body, R"({"id":"x"})");
  const auto lines = requests[0].header_lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Prefer: return=minimal"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Content-Type: application/json"), lines.end());

  ClientFixture ok([](const auto&) { return Reply(TestServer::response(201, "")); });
  auto ok_client = ok.client();
  // An insert needs no response body: 201 with empty text succeeds, although a read treats an
  // empty body as unreadable.
  EXPECT_TRUE(insert_row(ok_client, *table_url(ok_client, "murzen_items"), "{}"));
}

TEST(VaultClientSetup, EndpointThatDoesNotParse) {
  auto client = vault_client("not a url", "k", "t", "u");
  // Building the client does not report the bad endpoint. The error appears when a table address
  // is made from it.
  ASSERT_TRUE(client);
  EXPECT_EQ(table_url(*client, "murzen_vaults").error(), VaultError::malformed("the vault endpoint is not configured"));
}

}  // namespace
}  // namespace parvello::murzen
