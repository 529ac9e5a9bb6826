// The vault's road through the real headless tool against PostgreSQL +
// PostgREST: enrollment, the device row as stored, approval by another
// client, unlock with items, the auto-lock on virtual time.
#include <gtest/gtest.h>

#include "src/murzen/repository/bytea.h"
#include "tests/murzen/vault_backend.h"
#include "tests/support/headless_process.h"

namespace parvello {
namespace {

using murzen::testing::VaultBackend;
using testing::HeadlessEnv;
using testing::HeadlessProcess;

constexpr const char* kUser = "user-1";
constexpr std::uint64_t kStart = 1'767'225'600;  // the tool's virtual wall clock at start

// One request line for the tool. The webview names the caller, and "main" is the one the vault's
// commands accept; the guard's test passes another.
std::string invoke(const std::string& cmd, const std::string& webview = "main", const json::Value& args = json::Object{}) {
  return json::write(json::Value(json::Object{{"op", "invoke"}, {"webview", webview}, {"cmd", cmd}, {"args", args}}));
}

// Without a text to write, the request reads the entry, and the answer is null when there is none.
// With one, it stores the text.
std::string credential(const std::string& service, const std::string& name, std::optional<std::string> write = {}) {
  json::Object o{{"op", "credential"}, {"service", service}, {"name", name}};
  if (write) o.set("write", *write);
  return json::write(json::Value(o));
}

class VaultHeadless : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(backend.ready());
    // The tool starts only after the backend is ready, because the start request below hands it
    // the backend's address.
    app = std::make_unique<HeadlessProcess>(env.args(env.root.path() / "data"), env.root.path());
    json::Object endpoints{{"backend", backend.server().base_url()}, {"apiKey", "anon-key"}};
    ASSERT_EQ(app->request(json::write(json::Value(json::Object{{"op", "start"}, {"endpoints", json::Value(endpoints)}}))),
              json::Value(true));
  }
  void TearDown() override {
    // TearDown runs even when SetUp failed, and app is still null if the backend was not ready.
    if (app) app->request(R"({"op":"exit"})");
  }
  void sign_in() {
    // The token's lifetime is measured on the real clock, which PostgREST checks, while the tool
    // runs on virtual time. The session's own expiry lies far beyond that virtual clock, so
    // advancing it by minutes does not end the session.
    const std::string session = R"({"access_token":")" + backend.token(kUser) +
                                R"(","refresh_token":"r","expires_at":4000000000,"user":{"id":"user-1","email":"one@example.test"}})";
    app->request(credential("com.tabrinhold.parvello.corvanta-id", "supabase-session", session));
  }
  json::Value call(const std::string& cmd, const json::Value& args = json::Object{}) {
    return app->request(invoke(cmd, "main", args));
  }
  // This device's row as stored, read as the user through PostgREST.
  json::Value stored_rows() {
    auto client = http::Client::create({});
    http::Request request;
    request.url = backend.server().base_url() + "/rest/v1/murzen_devices?select=id,name,platform,public_key,wrapped_ak,status,user_id";
    request.headers.push_back(http::bearer_authorization(backend.token(kUser)));
    auto answer = client->send(request);
    // A failed request and an unreadable body both come out as JSON null. The query has no user
    // filter: row security limits the rows to those of the token's user.
    auto value = answer ? json::parse(answer->body) : std::unexpected(json::Error{});
    return value ? *value : json::Value();
  }

  VaultBackend backend;
  HeadlessEnv env;
  std::unique_ptr<HeadlessProcess> app;
};

TEST_F(VaultHeadless, EnrollApproveUnlockAndAutoLock) {
  // Compared as text, so the order of the members and the explicit nulls are part of what is
  // checked. The auto-lock period is 1 minute here and becomes 5 with the first unlock.
  EXPECT_EQ(json::write(call("vault_snapshot")),
            R"({"status":"signedOut","email":null,"deviceLabel":null,"pairingCode":null,"items":[],)"
            R"("autoLockMinutes":1,"locksAt":null,"error":null,"unreadableItems":0,"unreadableReason":null})");
  sign_in();
  ASSERT_TRUE(backend.make_vault("vault-1", kUser));
  EXPECT_EQ(call("vault_snapshot")["status"], json::Value("notEnrolled"));

  const json::Value enrolled = call("vault_begin_enrollment");
  EXPECT_EQ(enrolled["status"], json::Value("notEnrolled"));
  EXPECT_EQ(enrolled["deviceLabel"], json::Value("Parvello on Linux"));
  const std::string code = *enrolled["pairingCode"].as_string();
  EXPECT_EQ(code.size(), 6u);

  // The entry and the row as stored.
  const json::Value entry_text = app->request(credential("com.tabrinhold.parvello.murzen", kUser));
  auto entry = json::parse(*entry_text.as_string());
  ASSERT_TRUE(entry);
  std::vector<std::string> keys;
  // Collected in the order stored, so the comparison catches an extra member and a changed order
  // as well as a missing one.
  for (const auto& [k, v] : *entry->as_object()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"device_id", "private_key", "label"}));
  // 44 characters is what 32 bytes take in padded base64: 11 groups of 4.
  EXPECT_EQ((*entry)["private_key"].as_string()->size(), 44u);
  const json::Value rows = stored_rows();
  ASSERT_EQ(rows.as_array()->size(), 1u);
  const json::Value& row = (*rows.as_array())[0];
  // The shared id ties the private key in the store to the public key on the backend; approval and
  // unlock find the row by it.
  EXPECT_EQ(row["id"], (*entry)["device_id"]);
  EXPECT_EQ(row["name"], json::Value("Parvello on Linux"));
  EXPECT_EQ(row["platform"], json::Value("linux"));
  EXPECT_EQ(row["status"], json::Value("pending"));
  EXPECT_EQ(row["user_id"], json::Value(kUser));
  EXPECT_EQ(row["wrapped_ak"], json::Value());
  const std::string public_key = *row["public_key"].as_string();
  EXPECT_EQ(public_key.size(), 132u);

  // Pending: the poll keeps the code.
  EXPECT_EQ(call("vault_poll_enrollment")["pairingCode"], json::Value(code));

  ASSERT_TRUE(backend.add_item("vault-1", kUser, "i1", R"({"type":"login","title":"Bank","urls":["https://www.bank.test/"],"fields":{"username":"u","password":"p"}})"));
  ASSERT_TRUE(backend.add_item("vault-1", kUser, "i2", R"({"title":"Old client"})", /*short_form=*/true));
  ASSERT_TRUE(backend.add_item("vault-1", kUser, "i3", R"({"title":"Damaged"})", false, /*damage=*/true));
  ASSERT_TRUE(backend.approve_device(*row["id"].as_string(), *murzen::decode_bytea(public_key)));

  const json::Value unlocked = call("vault_poll_enrollment");
  EXPECT_EQ(unlocked["status"], json::Value("unlocked"));
  EXPECT_EQ(unlocked["pairingCode"], json::Value());
  EXPECT_EQ(unlocked["autoLockMinutes"], json::Value(std::uint64_t{5}));
  // The virtual clock has not moved since the start, so five minutes of inactivity end at exactly
  // 300 s.
  EXPECT_EQ(unlocked["locksAt"], json::Value(kStart + 300));
  EXPECT_EQ(unlocked["unreadableItems"], json::Value(std::uint64_t{1}));
  ASSERT_EQ(unlocked["items"].as_array()->size(), 2u);
  EXPECT_EQ(json::write(unlocked["items"][0]),
            R"({"id":"i1","itemType":"login","title":"Bank","urls":["https://www.bank.test/"],"domains":["bank.test"],)"
            R"("hosts":["www.bank.test"],"fieldKinds":["password","username"],"username":"u","revision":1})");

  // 299.6 s of inactivity: still unlocked, locking this second; 300.0 s: locked.
  app->request(R"({"op":"advance","ms":299600})");
  // Reading a snapshot must not count as activity: if it did, this call at 299.6 s would start a
  // new period and the vault would still be open at 300.0 s.
  const json::Value late = call("vault_snapshot");
  EXPECT_EQ(late["status"], json::Value("unlocked"));
  EXPECT_EQ(late["locksAt"], json::Value(kStart + 299));
  app->request(R"({"op":"advance","ms":400})");
  const json::Value locked = call("vault_snapshot");
  EXPECT_EQ(locked["status"], json::Value("locked"));
  EXPECT_EQ(locked["items"].as_array()->size(), 0u);

  // A chosen period lasts until the next unlock.
  EXPECT_EQ(call("vault_set_auto_lock", json::Object{{"minutes", 15}})["autoLockMinutes"], json::Value(std::uint64_t{15}));
  // The 15 minutes were accepted while the vault was locked, and this unlock puts the period back
  // to 5.
  EXPECT_EQ(call("vault_unlock")["autoLockMinutes"], json::Value(std::uint64_t{5}));
  EXPECT_EQ(app->request(invoke("vault_touch")), json::Value());

  // A locked vault is not synced: nothing reaches the backend.
  EXPECT_EQ(call("vault_lock")["status"], json::Value("locked"));
  const auto before = backend.server().requests().size();
  EXPECT_EQ(call("vault_sync")["status"], json::Value("locked"));
  EXPECT_EQ(backend.server().requests().size(), before);
}

TEST_F(VaultHeadless, TheGuardRefusesOtherCallersBeforeAnyRequest) {
  // Signed in first, so that a command that slipped past the guard would have a session to send
  // requests with. Otherwise the empty request list below would prove little.
  sign_in();
  for (const char* cmd : {"vault_snapshot", "vault_unlock", "vault_sync", "vault_poll_enrollment",
                          "vault_begin_enrollment", "vault_restart_enrollment", "vault_lock", "vault_touch"}) {
    // exchange returns the whole answer, so the err member can be read.
    const json::Value answer = app->exchange(invoke(cmd, "setup"));
    EXPECT_EQ(answer["err"], json::Value("this command is only available to the browser's own interface")) << cmd;
  }
  EXPECT_TRUE(backend.server().requests().empty());
  // The refused vault_begin_enrollment left no device key in the store either.
  EXPECT_EQ(app->request(credential("com.tabrinhold.parvello.murzen", kUser)), json::Value());
}

}  // namespace
}  // namespace parvello
