/*
 * Covers the device key from its stored text to a full enrollment. The first tests feed the entry
 * reader, the pairing code and the store functions directly. The enrollment tests use an in-memory
 * credential store with a signed-in session and a local HTTP server that gives each insert the
 * same status, then compare what was sent, what was stored and what the snapshot shows. Together
 * they check that row, entry and code come from one key, and that a refused or signed-out run
 * stores no key.
 */
#include "src/murzen/commands/device_key.h"

#include <gtest/gtest.h>

#include "platform/crypto/encoding.h"
#include "platform/crypto/hash.h"
#include "platform/credstore/memory_store.h"
#include "platform/http/test_server.h"
#include "src/corvanta_id/stored_session.h"
#include "src/dispatch/dispatcher.h"
#include "src/murzen/repository/bytea.h"

namespace parvello::murzen {
namespace {

using http::testing::Reply;
using http::testing::TestServer;

// The snapshot's JSON as the vault commands answer it, through the dispatcher's writer.
std::string snapshot_answer(const VaultSnapshot& snapshot) {
  // Two snapshots can be compared as one string this way, without naming their fields.
  return json::write(*dispatch_detail::to_command_result(Answered<VaultSnapshot>(snapshot)));
}

// base64 of the scalar 1 as 32 bytes, and its widened 31-byte form.
std::string scalar_base64(std::size_t length, std::uint8_t last) {
  std::vector<std::uint8_t> bytes(length, 0);
  // A length of 0 has no last byte, and calling back() on an empty vector is undefined. With 32
  // and 1 this gives 31 zero bytes and then a 1.
  if (length) bytes.back() = last;
  return crypto::base64_encode(bytes);
}

TEST(StoredDeviceReader, EntryTexts) {
  const std::string one = scalar_base64(32, 1);
  struct Case {
    std::string text;
    const char* error;  // Malformed detail, or null
  };
  // The accepted texts differ in member order, an unknown member, white space around the key, the
  // array form, and keys of 31 and 24 bytes. The refused ones fall into three groups by message:
  // text of the wrong shape (a missing, repeated or null member, or something after the end),
  // base64 that does not decode, and bytes that are no scalar, such as 23 or 33 of them or 32
  // zeros. In the base64 case, 32 bytes encode to 44 characters, and keeping 43 cuts off the
  // padding.
  const Case cases[] = {
      {R"({"device_id":"d","private_key":")" + one + R"(","label":"L"})", nullptr},
      {R"({"label":"L","extra":1,"private_key":" )" + one + R"(\n","device_id":"d"})", nullptr},
      {R"(["d",")" + one + R"(","L"])", nullptr},
      {R"({"device_id":"d","private_key":")" + scalar_base64(31, 7) + R"(","label":"L"})", nullptr},
      {R"({"device_id":"d","private_key":")" + scalar_base64(24, 7) + R"(","label":"L"})", nullptr},
      {"plain text", "the stored device key is unreadable"},
      {R"({"device_id":"d","private_key":")" + one + R"("})", "the stored device key is unreadable"},
      {R"({"device_id":"d","device_id":"d","private_key":")" + one + R"(","label":"L"})",
       "the stored device key is unreadable"},
      {R"({"device_id":null,"private_key":")" + one + R"(","label":"L"})", "the stored device key is unreadable"},
      {R"({"device_id":"d","private_key":")" + one + R"(","label":"L"} x)", "the stored device key is unreadable"},
      {R"({"device_id":"d","private_key":")" + one.substr(0, 43) + R"(","label":"L"})", "base64 did not decode"},
      {R"({"device_id":"d","private_key":")" + scalar_base64(23, 1) + R"(","label":"L"})",
       "the stored device key is not a valid P-256 scalar"},
      {R"({"device_id":"d","private_key":")" + scalar_base64(33, 1) + R"(","label":"L"})",
       "the stored device key is not a valid P-256 scalar"},
      {R"({"device_id":"d","private_key":")" + scalar_base64(32, 0) + R"(","label":"L"})",
       "the stored device key is not a valid P-256 scalar"},
      {R"({"device_id":"d","private_key":"/////////////////////////////////////////////w==","label":"L"})",
       "the stored device key is not a valid P-256 scalar"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto key = device_key_from_entry_text(c.text);
    if (c.error) {
      // An ASSERT, because error() may only be read when there is no value.
      ASSERT_FALSE(key);
      EXPECT_EQ(key.error(), VaultError::malformed(c.error));
    } else {
      ASSERT_TRUE(key) << key.error().display();
      EXPECT_EQ(key->device_id, "d");
      EXPECT_EQ(key->label, "L");
      // The public key is not part of the entry's text, so it has to match the one derived from
      // the secret.
      EXPECT_EQ(key->public_key, key->secret.public_key());
    }
  }
}

TEST(PairingCode, SixDigitsWithLeadingZeros) {
  // Find bytes whose digest starts below 100,000 mod 10^6 to see the zeros kept.
  for (std::uint32_t i = 0;; ++i) {
    // Spreads the counter over three bytes, lowest first, so each round hashes a different input:
    // 258 gives 2, 1, 0.
    const std::vector<std::uint8_t> bytes = {std::uint8_t(i), std::uint8_t(i >> 8), std::uint8_t(i >> 16)};
    const auto d = crypto::sha256(bytes);
    // The first four digest bytes as one big-endian number; the code is that number modulo a
    // million.
    const std::uint32_t head = std::uint32_t(d[0]) << 24 | std::uint32_t(d[1]) << 16 | std::uint32_t(d[2]) << 8 | d[3];
    const std::string code = pairing_code(bytes);
    ASSERT_EQ(code.size(), 6u);
    // stoul reads "004321" as 4321, so this checks the value alone. The length check above is what
    // proves the padding.
    EXPECT_EQ(std::stoul(code), head % 1'000'000u);
    // Below 100,000 the number has at most five digits, so the code must start with a zero. About
    // one digest in ten qualifies, so the loop ends soon.
    if (head % 1'000'000u < 100'000u) {
      EXPECT_EQ(code[0], '0');
      break;
    }
  }
}

TEST(DeviceKeyStore, MissingEntryIsNoneAndForgetSucceeds) {
  auto store = std::make_shared<credstore::MemoryStore>();
  auto loaded = load_device_key(store, "u");
  // The outer result is a success and the inner optional is empty: no entry is not an error.
  ASSERT_TRUE(loaded);
  EXPECT_FALSE(*loaded);
  EXPECT_TRUE(forget_device_key(store, "u"));
  store->fail_next(credstore::MemoryStore::Operation::Read, credstore::Error::platform_failure("x"));
  // The store's own text "x" does not appear in the expected error; the caller gets a fixed
  // sentence.
  EXPECT_EQ(load_device_key(store, "u").error(),
            VaultError::malformed("the device key could not be read from the system credential store"));
  store->fail_next(credstore::MemoryStore::Operation::Remove, credstore::Error::platform_failure("x"));
  EXPECT_EQ(forget_device_key(store, "u").error(),
            VaultError::malformed("the device key could not be removed from the system credential store"));
}

// A signed-in memory store and a backend answering every insert with `status`.
struct Enrollment {
  // The body runs once the store and the server exist: it writes the session into the store and
  // puts the server's port into the environment's address. Status 201 gets an empty body, other
  // statuses get "nope".
  explicit Enrollment(int status)
      : server([status](const auto&) { return Reply(TestServer::response(status, status == 201 ? "" : "nope")); }) {
    corvanta_id::StoredSession session{"tok", "refresh", 4'000'000'000u, {"user-1", "a@b.test"}};
    (void)credstore::Entry::open(store, corvanta_id::kCredentialService, corvanta_id::kSessionEntry)
        ->write(json::write(session));
    env = VaultEnvironment{store, "http://127.0.0.1:" + std::to_string(server.port()), "anon"};
  }
  std::optional<std::string> entry() {
    // The read result is dereferenced unchecked, so this is for reads that succeed. It is empty
    // when the user has no device entry.
    return *credstore::Entry::open(store, kDeviceKeyService, "user-1")->read();
  }
  // Shared with `env`, so entries written by the code under test can be read back here.
  std::shared_ptr<credstore::MemoryStore> store = std::make_shared<credstore::MemoryStore>();
  TestServer server;
  VaultEnvironment env;
  VaultState state;
};

TEST(BeginDeviceEnrollment, RowEntryAndSnapshot) {
  Enrollment e(201);
  auto snapshot = begin_device_enrollment(e.env, e.state, crypto::system_random());
  ASSERT_TRUE(snapshot) << snapshot.error();
  EXPECT_EQ(snapshot->status, VaultStatus::NotEnrolled);
  EXPECT_EQ(snapshot->device_label, "Parvello on Linux");
  EXPECT_EQ(snapshot->email, "a@b.test");
  ASSERT_TRUE(snapshot->pairing_code);
  EXPECT_EQ(snapshot->pairing_code->size(), 6u);

  const auto requests = e.server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].request_line(), "POST /rest/v1/murzen_devices HTTP/1.1");
  auto row = json::parse(requests[0].body);
  ASSERT_TRUE(row);
  const json::Object& o = *row->as_object();
  std::vector<std::string> keys;
  for (const auto& [k, v] : o) keys.push_back(k);
  // Compares names and order together, since the keys were collected in the order in which they
  // stand in the body.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "platform", "public_key", "status", "user_id"}));
  EXPECT_EQ(*o.find("platform")->as_string(), "linux");
  EXPECT_EQ(*o.find("status")->as_string(), "pending");
  EXPECT_EQ(*o.find("user_id")->as_string(), "user-1");
  const std::string public_key = *o.find("public_key")->as_string();
  // An uncompressed P-256 point has 65 bytes. In hex that is 130 characters, and the two-character
  // bytea prefix makes 132.
  EXPECT_EQ(public_key.size(), 132u);

  auto entry = e.entry();
  ASSERT_TRUE(entry);
  // The id in the entry has to be the id of the row, and the private key has to follow it
  // directly.
  EXPECT_TRUE(entry->starts_with(R"({"device_id":")" + *o.find("id")->as_string() + R"(","private_key":")"));
  auto key = device_key_from_entry_text(*entry);
  ASSERT_TRUE(key);
  // Deriving the public key from the stored private key ties the entry to the registered row; the
  // next check ties it to the code that was shown.
  EXPECT_EQ(encode_bytea(key->public_key), public_key);
  EXPECT_EQ(pairing_code(key->public_key), *snapshot->pairing_code);
}

TEST(BeginDeviceEnrollment, RefusedInsertLeavesNoEntryAndNoChange) {
  Enrollment e(409);
  auto answer = begin_device_enrollment(e.env, e.state, crypto::system_random());
  ASSERT_FALSE(answer);
  // The message carries both the status and the body the server sent.
  EXPECT_EQ(answer.error(), "the vault refused that request (409): nope");
  EXPECT_FALSE(e.entry());
  // Equal to a fresh snapshot, so the failed run set neither status, code, email nor label.
  EXPECT_EQ(snapshot_answer(vault_snapshot_state(e.state)),
            snapshot_answer(VaultSnapshot{}));
}

TEST(BeginDeviceEnrollment, SignedOutAnswersTheSnapshotAndSendsNothing) {
  Enrollment e(201);
  (void)credstore::Entry::open(e.store, corvanta_id::kCredentialService, corvanta_id::kSessionEntry)->remove();
  // Starts from another status, so that SignedOut has to come from the call.
  set_vault_status(e.state, VaultStatus::Locked);
  // Both functions have the same signature, so one loop can run them through a pointer.
  for (auto* run : {&begin_device_enrollment, &restart_device_enrollment}) {
    auto answer = run(e.env, e.state, crypto::system_random());
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, VaultStatus::SignedOut);
  }
  EXPECT_TRUE(e.server.requests().empty());
}

TEST(RestartDeviceEnrollment, ReplacesTheKeyAndCode) {
  Enrollment e(201);
  auto first = begin_device_enrollment(e.env, e.state, crypto::system_random());
  // Copied before the restart, which replaces the entry in the store.
  const auto first_entry = e.entry();
  auto second = restart_device_enrollment(e.env, e.state, crypto::system_random());
  ASSERT_TRUE(first && second);
  EXPECT_NE(first_entry, e.entry());
  EXPECT_NE(first->pairing_code, second->pairing_code);
  // One insert for each enrollment; forgetting the old key sends no request of its own.
  EXPECT_EQ(e.server.requests().size(), 2u);
}

}  // namespace
}  // namespace parvello::murzen
