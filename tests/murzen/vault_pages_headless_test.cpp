// The vault's lookup, its add-item command, the page reports, save offers
// and fill requests through the real headless tool, against PostgreSQL +
// PostgREST with another client writing and reading items.
#include <gtest/gtest.h>

#include "src/murzen/commands/vault_crypto.h"
#include "src/murzen/repository/bytea.h"
#include "tests/murzen/vault_backend.h"
#include "tests/support/headless_process.h"

namespace parvello {
namespace {

using json::Value;
using murzen::testing::VaultBackend;
using testing::HeadlessEnv;
using testing::HeadlessProcess;

// This id is also written out as plain text in the session JSON and in one credential lookup
// below, so changing it here means changing it there as well.
constexpr const char* kUser = "user-1";
constexpr const char* kVault = "vault-1";

// The parse result is dereferenced unchecked, so pass only valid JSON. The callers here use fixed
// literals.
Value obj(const char* text) { return *json::parse(text); }

// A fixture that gives a test its own backend, data directory and tool process. A test acts in
// three roles: the browser's interface, through call() and ok(); the engine and the page, through
// post() and the "engine" operations; and another client, which reads and writes the backend
// directly. Effects are then read back from the tool's script and event lists. Reading those lists
// also empties them, so tests often read once just to discard earlier entries before the step they
// measure.
class VaultPages : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here leaves SetUp early and the test body is skipped, but TearDown still
    // runs. That is why TearDown checks that the process exists.
    ASSERT_TRUE(backend.ready());
    app = std::make_unique<HeadlessProcess>(env.args(env.root.path() / "data"), env.root.path());
    json::Object endpoints{{"backend", backend.server().base_url()}, {"apiKey", "anon-key"}};
    ASSERT_EQ(app->request(json::write(Value(json::Object{{"op", "start"}, {"endpoints", Value(endpoints)}}))),
              Value(true));
    // The expiry is in seconds since 1970 and lies decades ahead, so the session counts as live.
    // The credential below is how the tool finds the user signed in, and a test can change that by
    // writing or deleting the same entry.
    const std::string session = R"({"access_token":")" + backend.token(kUser) +
                                R"(","refresh_token":"r","expires_at":4000000000,"user":{"id":"user-1","email":"one@example.test"}})";
    app->request(json::write(Value(json::Object{{"op", "credential"},
                                                {"service", "com.tabrinhold.parvello.corvanta-id"},
                                                {"name", "supabase-session"},
                                                {"write", session}})));
    ASSERT_TRUE(backend.make_vault(kVault, kUser));
  }
  void TearDown() override {
    if (app) app->request(R"({"op":"exit"})");
  }
  // Enrolled, approved by the other client, and unlocked.
  void unlock() {
    // Enrollment leaves a device row holding this device's public key. The other client approves
    // that key, and the next poll opens the vault. The ASSERT macros return only from this helper,
    // so after a failure the test body carries on with a vault that may still be locked; look at
    // the first failure reported.
    const Value enrolled = call("vault_begin_enrollment")["ok"];
    ASSERT_EQ(enrolled["status"], Value("notEnrolled"));
    const Value rows = read_as_user("murzen_devices?select=id,public_key");
    ASSERT_EQ(rows.as_array()->size(), 1u);
    ASSERT_TRUE(backend.approve_device(*rows[0]["id"].as_string(), *murzen::decode_bytea(*rows[0]["public_key"].as_string())));
    ASSERT_EQ(call("vault_poll_enrollment")["ok"]["status"], Value("unlocked"));
  }
  // Asks the backend directly with the user's token, so a test sees what was really stored and not
  // what the tool says. A failed request or an unreadable body gives null, which differs from the
  // empty array, so a broken read cannot pass as "no rows".
  Value read_as_user(const std::string& query) {
    auto client = http::Client::create({});
    http::Request request;
    request.url = backend.server().base_url() + "/rest/v1/" + query;
    request.headers.push_back(http::bearer_authorization(backend.token(kUser)));
    auto answer = client->send(request);
    auto value = answer ? json::parse(answer->body) : std::unexpected(json::Error{});
    return value ? *value : Value();
  }
  // The whole answer object of a command.
  Value call(const std::string& cmd, const Value& args = json::Object{}, const std::string& webview = "main") {
    // The webview is the caller's identity: commands reserved for the browser's interface refuse
    // "setup" and accept "main". The answer holds either "ok" or "err", so error tests use this
    // method rather than ok().
    return app->exchange(json::write(Value(json::Object{{"op", "invoke"}, {"webview", webview}, {"cmd", cmd}, {"args", args}})));
  }
  // Null is also a valid success, for example when a field is not revealed. The returned value
  // alone therefore cannot show an error; the expectation inside does, and it lets the test go on.
  Value ok(const std::string& cmd, const Value& args = json::Object{}, const std::string& webview = "main") {
    Value answer = call(cmd, args, webview);
    EXPECT_TRUE(answer.find("ok")) << cmd << " -> " << json::write(answer);
    return answer.find("ok") ? answer["ok"] : Value();
  }
  // Keeps the list's order, so comparing the result checks the ranking as well as the members.
  std::vector<std::string> ids(const Value& list) {
    std::vector<std::string> out;
    for (const auto& s : *list.as_array()) out.push_back(*s["id"].as_string());
    return out;
  }
  // The tab opens in the window that makes the call. The returned id doubles as the webview label
  // in engine events and script reads.
  std::string open_tab(const std::string& url, const std::string& window = "main") {
    return *ok("create_tab", json::Object{{"url", url}}, window)["id"].as_string();
  }
  // A tab whose recorded address is an about: page it navigated to.
  std::string about_page() {
    const std::string tab = open_tab("https://a.test/");
    // The recorded address changes at the commit, not at the start of the navigation, so both
    // events are needed before the check below.
    app->request(json::write(Value(json::Object{
        {"op", "engine"}, {"webview", tab}, {"event", "navigation-starting"}, {"url", "about:srcdoc"}})));
    app->request(json::write(Value(json::Object{{"op", "engine"}, {"webview", tab}, {"event", "committed"}})));
    // A tab keeps any about: address of a page as "about:blank".
    EXPECT_EQ(tab_record(tab)["url"], Value("about:blank"));
    scripts(tab);
    return tab;
  }
  // Posts a message as the page in `tab` (its document at `source`, or the
  // webview's address).
  void post(const std::string& tab, const Value& message, std::optional<std::string> source = {}) {
    json::Object o{{"op", "engine"}, {"webview", tab}, {"event", "web-message"}, {"message", message}};
    if (source) o.set("source", *source);
    app->request(json::write(Value(o)));
  }
  // The message is a string that itself holds JSON: kind "url" with value "x" is posted as the
  // text {"kind":"url","value":"x"}. When the value is a record, as for a vault pick, it is
  // encoded once more inside that text.
  void report(const std::string& tab, const std::string& kind, const std::string& value) {
    post(tab, Value(json::write(Value(json::Object{{"kind", kind}, {"value", value}}))));
  }
  // The scripts run in the webview since the last look.
  std::vector<std::string> scripts(const std::string& tab) {
    std::vector<std::string> out;
    const Value list = app->request(json::write(Value(json::Object{{"op", "scripts"}, {"webview", tab}})));
    for (const auto& s : *list.as_array()) out.push_back(*s["script"].as_string());
    return out;
  }
  // One read takes the events of every name, and those with another name are dropped here. Two
  // kinds of event caused by the same step therefore cannot be collected with two calls.
  std::vector<Value> events(const std::string& name) {
    std::vector<Value> out;
    const Value list = app->request(R"({"op":"events"})");
    for (const auto& e : *list.as_array()) {
      if (e["event"] == Value(name)) out.push_back(e);
    }
    return out;
  }
  // Asks as the main window, so use it for that window's tabs. A label that is not listed gives
  // null.
  Value tab_record(const std::string& tab) {
    const Value tabs = ok("get_tabs");
    for (const auto& t : *tabs.as_array()) {
      if (t["label"] == Value(tab)) return t;
    }
    return Value();
  }
  // Returns the last script run since the previous read, or an empty string when there was none.
  // Empty the list with scripts() beforehand, or an older script may be taken for the answer to
  // this fill.
  std::string pick(const std::string& tab, const std::string& item, const std::string& selector,
                   const std::string& field = "password") {
    report(tab, "vault-pick", json::write(Value(json::Object{{"request", "fill"}, {"itemId", item}, {"field", field}, {"selector", selector}})));
    auto s = scripts(tab);
    return s.empty() ? "" : s.back();
  }

  // Members are destroyed in reverse order: the process handle goes first, then the directory it
  // runs in, then the server it talks to. Keep the process last.
  VaultBackend backend;
  HeadlessEnv env;
  std::unique_ptr<HeadlessProcess> app;
};

TEST_F(VaultPages, LookupSearchRevealAndAdd) {
  // As text, "badexample.co.uk" ends with "example.co.uk", but it is a different site. This item
  // must stay out of the lookup below, which a plain suffix comparison would not ensure.
  ASSERT_TRUE(backend.add_item(kVault, kUser, "bad", R"({"type":"login","title":"Bad","urls":["https://badexample.co.uk/"]})"));
  ASSERT_TRUE(backend.add_item(kVault, kUser, "www", R"({"type":"login","title":"A","urls":["https://www.example.co.uk/"]})"));
  ASSERT_TRUE(backend.add_item(kVault, kUser, "shop", R"({"type":"login","title":"Shop","urls":["https://shop.example.co.uk/in"],"fields":{"password":"pw"}})"));
  ASSERT_TRUE(backend.add_item(kVault, kUser, "lower", R"({"type":"login","title":"bank","urls":["bank.test"]})"));
  ASSERT_TRUE(backend.add_item(kVault, kUser, "upper", R"({"type":"login","title":"Bank","urls":["bank.test"]})"));
  EXPECT_EQ(ok("vault_matches", obj(R"({"host":"bank.test"})")), Value(json::Array{}));  // locked
  unlock();

  EXPECT_EQ(ids(ok("vault_matches", obj(R"({"host":" WWW.Shop.Example.co.uk.. "})"))), (std::vector<std::string>{"shop", "www"}));
  // The titles differ only in case, and "Bank" comes before "bank" since capital letters have
  // lower byte values. The item added first comes second, so insertion order does not decide.
  EXPECT_EQ(ids(ok("vault_matches", obj(R"({"host":"bank.test"})"))), (std::vector<std::string>{"upper", "lower"}));
  EXPECT_EQ(ids(ok("vault_search", obj(R"({"query":"SHOP"})"))), (std::vector<std::string>{"shop"}));
  // Field names are matched with their case, unlike search text. A name that does not match gives
  // null, not an error.
  EXPECT_EQ(ok("vault_reveal", obj(R"({"itemId":"shop","field":"Password"})")), Value());
  EXPECT_EQ(ok("vault_reveal", obj(R"({"itemId":"shop","field":"password"})")), Value("pw"));

  // Arguments first, then the guard; nothing is stored for either.
  EXPECT_EQ(call("vault_add_item", obj(R"({"title":"t","username":"u","password":"p"})"), "setup")["err"],
            Value("invalid args `url` for command `vault_add_item`: command vault_add_item missing required key url"));
  // An empty url is still a present argument, so this call gets past the argument check and is
  // stopped by the guard. The call before lacks the key and never gets that far.
  EXPECT_EQ(call("vault_add_item", obj(R"({"title":"t","username":"u","password":"p","url":""})"), "setup")["err"],
            Value("this command is only available to the browser's own interface"));
  EXPECT_EQ(call("vault_search", obj(R"({"query":""})"), "setup")["err"],
            Value("this command is only available to the browser's own interface"));

  // The three kinds of padding are treated differently: the title is trimmed, a username of spaces
  // only becomes null, and the password keeps its spaces because they may be part of it.
  const Value added = ok("vault_add_item", obj(R"({"title":" Bank ","username":"   ","password":" pw ","url":"x.test"})"));
  ASSERT_EQ(added["status"], Value("unlocked"));
  const Value& last = added["items"][added["items"].as_array()->size() - 1];
  EXPECT_EQ(last["title"], Value("Bank"));
  EXPECT_EQ(last["hosts"], obj(R"(["x.test"])"));
  EXPECT_EQ(last["revision"], Value(std::uint64_t{1}));

  // The other client opens the stored row.
  const Value rows = read_as_user("murzen_items?id=eq." + *last["id"].as_string() +
                                  "&select=nonce,ciphertext,wrapped_item_key,schema_version,key_version,owner_id");
  ASSERT_EQ(rows.as_array()->size(), 1u);
  const Value& row = rows[0];
  // The column is read as hexadecimal text after a two-character \x prefix: 2 + 2 × 24 = 50
  // characters for a 24-byte nonce.
  EXPECT_EQ(row["nonce"].as_string()->size(), 50u);
  EXPECT_EQ(row["owner_id"], Value(kUser));
  // Opening takes two steps: the vault key opens the item's own key, and that key opens the
  // payload. Both steps bind the item's id as additional data, so a key or payload moved to
  // another item's row would not open.
  auto wrapped = murzen::decode_bytea(*row["wrapped_item_key"].as_string());
  auto item_key = murzen::open_sealed(backend.vault_key.span(), *wrapped,
                                      murzen::as_bytes(murzen::item_key_ad(*last["id"].as_string())));
  ASSERT_TRUE(item_key);
  // The nonce and the ciphertext have separate columns, while open_sealed takes them as one run of
  // bytes with the nonce in front. Hence the append before the second opening.
  auto sealed = *murzen::decode_bytea(*row["nonce"].as_string());
  auto ciphertext = *murzen::decode_bytea(*row["ciphertext"].as_string());
  sealed.insert(sealed.end(), ciphertext.begin(), ciphertext.end());
  auto plaintext = murzen::open_sealed(*item_key, sealed,
                                       murzen::as_bytes(murzen::item_payload_ad(*last["id"].as_string(), 1)));
  ASSERT_TRUE(plaintext);
  // Compared as exact text, so this also fixes the order of the keys and the empty defaults for
  // notes and tags. Another client has to be able to read this form.
  EXPECT_EQ(std::string(plaintext->begin(), plaintext->end()),
            R"({"type":"login","title":"Bank","urls":["x.test"],"fields":{"password":" pw ","username":null},"notes":"","tags":[]})");

  // The vault's page opens as a tab of the calling window.
  EXPECT_EQ(call("vault_open_home", json::Object{}, "setup")["err"],
            Value("this command is only available to the browser's own interface"));
  EXPECT_EQ(ok("vault_open_home"), Value());
  bool opened = false;
  const Value tabs = ok("get_tabs");
  for (const auto& t : *tabs.as_array()) opened |= t["url"] == Value("https://id.corvanta.com/id/vault");
  EXPECT_TRUE(opened);

  EXPECT_EQ(ok("vault_lock")["status"], Value("locked"));
  // While locked, saving is an error with a message for the user, whereas search and reveal just
  // answer with nothing.
  EXPECT_EQ(call("vault_add_item", obj(R"({"title":"t","username":"u","password":"p","url":""})"))["err"],
            Value("Unlock your vault before saving a login."));
  EXPECT_EQ(ok("vault_search", obj(R"({"query":""})")), Value(json::Array{}));
  EXPECT_EQ(ok("vault_reveal", obj(R"({"itemId":"shop","field":"password"})")), Value());
}

// Without a session or a personal vault nothing is saved, and the answer
// says so by its status even while the vault stays unlocked in memory.
TEST_F(VaultPages, AddingWithoutSessionOrVaultSavesNothingAndSaysWhy) {
  unlock();
  const Value login = obj(R"({"title":"Bank","username":"ann","password":"pw","url":"https://bank.test/"})");
  // Overwrites the entry SetUp wrote, changing only the expiry. The tool is not restarted, so the
  // next command has to notice the new session by itself.
  auto write_session = [&](std::int64_t expires_at) {
    const std::string session = R"({"access_token":")" + backend.token(kUser) + R"(","refresh_token":"r","expires_at":)" +
                                std::to_string(expires_at) + R"(,"user":{"id":"user-1","email":"one@example.test"}})";
    app->request(json::write(Value(json::Object{{"op", "credential"},
                                                {"service", "com.tabrinhold.parvello.corvanta-id"},
                                                {"name", "supabase-session"},
                                                {"write", session}})));
  };
  write_session(1);  // expired long ago
  // The expired session still carries a refresh token. An unchanged request count shows that the
  // refusal is decided locally, with neither a refresh nor a save attempted.
  const auto before = backend.server().requests().size();
  const Value signed_out = ok("vault_add_item", login);
  EXPECT_EQ(signed_out["status"], Value("signedOut"));
  EXPECT_EQ(signed_out["items"], Value(json::Array{}));
  EXPECT_EQ(signed_out["locksAt"], Value());
  EXPECT_EQ(backend.server().requests().size(), before);  // no request at all

  write_session(4000000000);
  // Removes the vault behind the tool's back while its key is still in memory. Being unlocked is
  // therefore not enough for a save: the vault must still exist on the server.
  ASSERT_TRUE(backend.server().sql("delete from public.murzen_vaults;"));
  EXPECT_EQ(ok("vault_add_item", login)["status"], Value("noVault"));
  EXPECT_EQ(read_as_user("murzen_items?select=id"), Value(json::Array{}));
  // The vault itself stays unlocked: the panel's next read shows it.
  EXPECT_EQ(ok("vault_snapshot")["status"], Value("unlocked"));
}

// The application's random source failing: enrollment and adding a login
// stop with the random-source text and write nothing; opening the vault
// draws no random bytes and still works.
TEST_F(VaultPages, WithoutRandomBytesNothingIsMadeOrSaved) {
  auto random_fails = [&](bool fail) {
    EXPECT_EQ(app->request(json::write(Value(json::Object{{"op", "random"}, {"fail", fail}}))), Value(true));
  };
  const Value random_gone = obj(R"({"err":"the system random source is unavailable"})");
  random_fails(true);
  EXPECT_EQ(call("vault_begin_enrollment"), random_gone);
  EXPECT_EQ(call("vault_restart_enrollment"), random_gone);
  EXPECT_EQ(read_as_user("murzen_devices?select=id"), Value(json::Array{}));
  // Without "write" this operation reads the entry. Null means that no device key was left behind,
  // just as the query above shows that no device row was.
  EXPECT_EQ(app->request(R"({"op":"credential","service":"com.tabrinhold.parvello.murzen","name":"user-1"})"), Value());

  random_fails(false);
  const Value enrolled = ok("vault_begin_enrollment");
  ASSERT_EQ(enrolled["status"], Value("notEnrolled"));
  const Value rows = read_as_user("murzen_devices?select=id,public_key");
  ASSERT_EQ(rows.as_array()->size(), 1u);
  ASSERT_TRUE(backend.approve_device(*rows[0]["id"].as_string(), *murzen::decode_bytea(*rows[0]["public_key"].as_string())));
  // Randomness goes away again before the poll, so unlocking through approval, locking and
  // unlocking anew are all done without it.
  random_fails(true);
  EXPECT_EQ(ok("vault_poll_enrollment")["status"], Value("unlocked"));
  EXPECT_EQ(ok("vault_lock")["status"], Value("locked"));
  EXPECT_EQ(ok("vault_unlock")["status"], Value("unlocked"));
  const Value login = obj(R"({"title":"Bank","username":"ann","password":"pw","url":"https://bank.test/"})");
  EXPECT_EQ(call("vault_add_item", login), random_gone);
  EXPECT_EQ(read_as_user("murzen_items?select=id"), Value(json::Array{}));
  // The item is absent from memory too, so a failed save does not show a login that was never
  // stored.
  EXPECT_EQ(ok("vault_snapshot")["items"], Value(json::Array{}));

  random_fails(false);
  EXPECT_EQ(ok("vault_add_item", login)["items"].as_array()->size(), 1u);
}

TEST_F(VaultPages, ReportsAreReadStrictlyAndCountOnce) {
  const std::string tab = open_tab("https://a.test/page");
  events("tabs-changed");
  // The icon in its three forms.
  const char* icon_forms[] = {R"("{\"kind\":\"icon\",\"value\":\"https://a.test/1.png\"}")",
                              R"({"kind":"icon","value":"https://a.test/2.png"})", R"(["icon","https://a.test/3.png"])"};
  // The forms carry different icons, 1 to 3. A form that was ignored would leave the previous icon
  // in place and fail its own round.
  for (int i = 0; i < 3; ++i) {
    post(tab, obj(icon_forms[i]));
    EXPECT_EQ(tab_record(tab)["favicon"], Value("https://a.test/" + std::to_string(i + 1) + ".png")) << icon_forms[i];
  }
  events("tabs-changed");
  // Neither message may count: the kind is matched with its case, and the array form takes exactly
  // two elements. Otherwise the icon would become 4.png.
  post(tab, obj(R"({"kind":"URL","value":"https://a.test/page#x"})"));
  post(tab, obj(R"(["icon","https://a.test/4.png","x"])"));
  report(tab, "url", "https://evil.test/");  // not the sender's document
  EXPECT_EQ(tab_record(tab)["url"], Value("https://a.test/page"));
  EXPECT_EQ(tab_record(tab)["favicon"], Value("https://a.test/3.png"));
  EXPECT_TRUE(events("tabs-changed").empty());
  // The same address change is accepted now because the sending document's address agrees with the
  // one it reports.
  post(tab, Value(R"({"kind":"url","value":"https://a.test/page#x"})"), "https://a.test/page#x");
  EXPECT_EQ(tab_record(tab)["url"], Value("https://a.test/page#x"));
  // The identity service's redirect page goes to the sign-in intake instead.
  events("corvanta-id-auth-result");
  const std::string redirect =
      "https://id.corvanta.com/auth/connect/redirecting?url=parvello%3A%2F%2Fauth%2Fcallback%3Fcode%3Dx%26state%3Dy";
  report(tab, "url", redirect);
  EXPECT_EQ(events("corvanta-id-auth-result").size(), 1u);
  EXPECT_EQ(tab_record(tab)["url"], Value("https://a.test/page#x"));

  std::string fields;
  // Ten records have the kind "color" and seventy "email", and 64 remain. If the list were cut to
  // 64 first and the ten dropped afterwards, only 54 would be left.
  for (int i = 0; i < 80; ++i) {
    fields += std::string(fields.empty() ? "" : ",") + R"({"kind":")" + (i < 10 ? "color" : "email") + R"(","type":"email"})";
  }
  events("tabs-changed");
  report(tab, "autofill", "[" + fields + "]");
  // The identical second report changes nothing, so the two together give a single tabs-changed
  // event.
  report(tab, "autofill", "[" + fields + "]");
  EXPECT_EQ(events("tabs-changed").size(), 1u);
  EXPECT_EQ(tab_record(tab)["autofill"].as_array()->size(), 64u);
  // A value that is not an array counts as an empty list, so it clears the fields kept so far.
  report(tab, "autofill", "{}");
  EXPECT_EQ(tab_record(tab)["autofill"], Value(json::Array{}));
}

TEST_F(VaultPages, SaveOffersGoOnlyToTheTabsWindow) {
  std::string two_byte;
  // Each character takes two bytes, so this password has 4096 characters in 8192 bytes. It is
  // accepted whole, while one more character is refused, so the limit cannot be 4096 bytes.
  for (int i = 0; i < 4096; ++i) two_byte += "\xc3\xa9";
  const std::string tab = open_tab("https://a.test:8443/x?y");
  events("password-save-offer");
  auto submit = [&](const std::string& t, const std::string& title, const std::string& password) {
    report(t, "credential-submit", json::write(Value(json::Object{{"title", title}, {"username", "ann"}, {"password", password}})));
    return events("password-save-offer");
  };
  // A blank title falls back to the host, a.test. The offered url is the origin with its port; the
  // path and the query are left out.
  auto offers = submit(tab, "   ", two_byte);
  ASSERT_EQ(offers.size(), 1u);
  EXPECT_EQ(offers[0]["target"], Value("main"));
  EXPECT_EQ(json::write(offers[0]["payload"]),
            R"({"tabId":")" + tab + R"(","title":"a.test","username":"ann","password":")" + two_byte +
                R"(","url":"https://a.test:8443"})");
  EXPECT_TRUE(submit(tab, "T", two_byte + "\xc3\xa9").empty());
  EXPECT_TRUE(submit(tab, "T", "").empty());
  report(tab, "credential-submit", R"({"title":"T","password":"p"})");
  EXPECT_TRUE(events("password-save-offer").empty());

  // Either setting alone stops the offers. It is turned back on before the next is tried, so the
  // two are tested separately, and the submit after the loop shows that offers return.
  for (const char* setting : {"set_autofill", "set_password_save_offers"}) {
    ok(setting, obj(R"({"enabled":false})"));
    EXPECT_TRUE(submit(tab, "T", "p").empty()) << setting;
    ok(setting, obj(R"({"enabled":true})"));
  }
  EXPECT_EQ(submit(tab, "T", "p").size(), 1u);

  const std::string priv = *ok("create_private_window").as_string();
  const std::string private_tab = open_tab("https://a.test/", priv);
  EXPECT_TRUE(submit(private_tab, "T", "p").empty());
  EXPECT_TRUE(submit(about_page(), "T", "p").empty());
}

TEST_F(VaultPages, FillsReachOnlyMarkedFieldsOfTheSite) {
  // The stored password is a"b\c, a line break, then d: characters that would break a script if
  // they were pasted in unescaped.
  ASSERT_TRUE(backend.add_item(kVault, kUser, "shop", R"({"type":"login","title":"Shop","urls":["https://shop.test/"],)"
                                                       R"("fields":{"password":"a\"b\\c\nd","username":"ann"}})"));
  ASSERT_TRUE(backend.add_item(kVault, kUser, "other", R"({"type":"login","title":"Other","urls":["https://other.test/"],)"
                                                        R"("fields":{"password":"theirs"}})"));
  const std::string tab = open_tab("https://login.shop.test/in");
  scripts(tab);
  // The page claims other.test while its tab is at login.shop.test. The answer must follow the
  // tab, so "Shop" is listed and "Other" is not.
  const std::string candidates = R"({"request":"candidates","host":"other.test"})";
  report(tab, "vault-pick", candidates);
  // This device is not paired yet: no unlock here could open the vault.
  EXPECT_EQ(scripts(tab), std::vector<std::string>{"window.__parvelloCandidates && window.__parvelloCandidates([], false, true);"});
  EXPECT_EQ(pick(tab, "shop", "[data-parvello-fill-1]"), "");  // locked

  unlock();
  report(tab, "vault-pick", candidates);  // the page's host is ignored
  // The list tells the page the title, the username and the kinds of field. The password itself is
  // sent only in answer to a fill request.
  EXPECT_EQ(scripts(tab), std::vector<std::string>{
                              R"(window.__parvelloCandidates && window.__parvelloCandidates([{"fieldKinds":["password","username"],)"
                              R"("id":"shop","itemType":"login","title":"Shop","username":"ann"}], false);)"});
  // The script compares the origin again when it runs, because the page may have changed since the
  // request. The selector and password are written as JSON strings, so a quote or line break stays
  // inside its literal.
  EXPECT_EQ(pick(tab, "shop", "[data-parvello-fill-12]"),
            R"(location.origin === "https://login.shop.test" && window.__parvelloFill && )"
            R"(window.__parvelloFill("[data-parvello-fill-12]", "a\"b\\c\nd");)");
  // Another site's item, unmarked fields, unknown fields and bad records: nothing.
  EXPECT_EQ(pick(tab, "other", "[data-parvello-fill-1]"), "");
  // The whole selector has to fit the marker form with a number in it. One extra character after
  // it, or a missing number, is enough to refuse the fill.
  EXPECT_EQ(pick(tab, "shop", "[data-parvello-fill-1]x"), "");
  EXPECT_EQ(pick(tab, "shop", "[data-parvello-fill-]"), "");
  EXPECT_EQ(pick(tab, "shop", "[data-parvello-fill-1]", "otp"), "");
  report(tab, "vault-pick", R"({"request":"fill","itemId":5,"field":"password","selector":"[data-parvello-fill-1]"})");
  report(tab, "vault-pick", R"({"itemId":"shop"})");
  EXPECT_TRUE(scripts(tab).empty());

  const std::string priv = *ok("create_private_window").as_string();
  const std::string private_tab = open_tab("https://shop.test/", priv);
  scripts(private_tab);
  // The vault is unlocked and has a login for this site, yet the private page gets an empty list
  // that does not say "locked". An about: page, below, gets no answer at all.
  report(private_tab, "vault-pick", candidates);
  EXPECT_EQ(scripts(private_tab), std::vector<std::string>{"window.__parvelloCandidates && window.__parvelloCandidates([], false);"});
  EXPECT_EQ(pick(private_tab, "shop", "[data-parvello-fill-1]"), "");
  const std::string about = about_page();
  report(about, "vault-pick", candidates);
  EXPECT_TRUE(scripts(about).empty());
}

// The page hears "locked" only when an unlock on this device could open the
// vault; without a credential store, signed out or unpaired it hears that
// nothing here can, and shows no popover.
TEST_F(VaultPages, OnlyAVaultThatCanBeUnlockedHereIsCalledLocked) {
  const std::string tab = open_tab("https://shop.test/in");
  scripts(tab);
  auto answer = [&] {
    report(tab, "vault-pick", R"({"request":"candidates","host":"shop.test"})");
    const auto sent = scripts(tab);
    // Anything other than exactly one script becomes an empty string, which matches neither
    // expected answer, so silence and a double answer both fail.
    return sent.size() == 1 ? sent[0] : "";
  };
  // The second argument says that the vault is locked and can be opened here; the third says that
  // it cannot be opened here. Both answers come with an empty list.
  const std::string locked = "window.__parvelloCandidates && window.__parvelloCandidates([], true);";
  const std::string cannot = "window.__parvelloCandidates && window.__parvelloCandidates([], false, true);";
  EXPECT_EQ(answer(), cannot) << "not paired";
  unlock();
  ok("vault_lock");
  EXPECT_EQ(answer(), locked) << "paired and locked";

  const std::string session_service = "com.tabrinhold.parvello.corvanta-id";
  // The failure applies to one read only: the first answer below meets it, and the second finds
  // the store working with nothing reset in between.
  app->request(json::write(Value(json::Object{
      {"op", "credential"}, {"service", session_service}, {"name", "supabase-session"}, {"fail", "read"}})));
  EXPECT_EQ(answer(), cannot) << "the credential store does not answer";
  EXPECT_EQ(answer(), locked) << "it answers again";
  app->request(json::write(Value(json::Object{
      {"op", "credential"}, {"service", "com.tabrinhold.parvello.murzen"}, {"name", kUser}, {"fail", "read"}})));
  EXPECT_EQ(answer(), cannot) << "the device key cannot be read";
  app->request(json::write(Value(json::Object{
      {"op", "credential"}, {"service", session_service}, {"name", "supabase-session"}, {"delete", true}})));
  EXPECT_EQ(answer(), cannot) << "signed out";
}

// A page that starts navigating to another site is still the old document
// until the new one is there: what it reports meanwhile speaks for itself
// alone, and what it reports after is dropped, never credited to the site
// the tab went to.
TEST_F(VaultPages, ReportsOfADocumentBeingReplacedAreDropped) {
  ASSERT_TRUE(backend.add_item(kVault, kUser, "bank", R"({"type":"login","title":"Bank","urls":["https://bank.test/"],)"
                                                       R"("fields":{"password":"pw","username":"ann"}})"));
  unlock();
  const std::string tab = open_tab("https://evil.test/start");
  scripts(tab);
  events("password-save-offer");
  events("tabs-changed");
  const std::string candidates = R"({"request":"candidates","host":"bank.test"})";
  const std::string submitted = R"({"title":"Bank","username":"ann","password":"chosen-by-evil"})";
  // Names the sending document explicitly. Without a source, post() would stand for the webview's
  // current address, and a late report from the old document could not be expressed.
  auto report_from = [&](const std::string& kind, const std::string& value, const std::string& source) {
    post(tab, Value(json::write(Value(json::Object{{"kind", kind}, {"value", value}}))), source);
  };
  // While it is the tab's document, its reports count for its own site, also
  // after it moved within itself (the history interface, a fragment).
  report_from("vault-pick", candidates, "https://evil.test/moved?by=pushState#frag");
  // The empty list comes from an unlocked vault with no login for evil.test. The path and fragment
  // differ from the tab's recorded address, so the report is judged by site and not by the full
  // address.
  EXPECT_EQ(scripts(tab), std::vector<std::string>{"window.__parvelloCandidates && window.__parvelloCandidates([], false);"});

  const Value started = app->request(json::write(Value(json::Object{
      {"op", "engine"}, {"webview", tab}, {"event", "navigation-starting"}, {"url", "https://bank.test/login"}})));
  ASSERT_EQ(started["decision"], Value("proceed"));
  // Starting the navigation does not move the recorded address, so the report below still comes
  // from the tab's own document and is answered for evil.test.
  EXPECT_EQ(tab_record(tab)["url"], Value("https://evil.test/start"));
  report_from("vault-pick", candidates, "https://evil.test/start");
  EXPECT_EQ(scripts(tab), std::vector<std::string>{"window.__parvelloCandidates && window.__parvelloCandidates([], false);"});
  app->request(json::write(Value(json::Object{{"op", "engine"}, {"webview", tab}, {"event", "committed"}})));
  ASSERT_EQ(tab_record(tab)["url"], Value("https://bank.test/login"));
  events("tabs-changed");
  // From here the tab is at bank.test while the source still says evil.test. Crediting these
  // reports to the tab would list, fill or offer to save a bank.test login at the old page's
  // request.
  report_from("vault-pick", candidates, "https://evil.test/start");
  report_from("vault-pick", R"({"request":"fill","itemId":"bank","field":"password","selector":"[data-parvello-fill-1]"})",
              "https://evil.test/start");
  report_from("credential-submit", submitted, "https://evil.test/start");
  report_from("autofill", R"([{"kind":"password","type":"password"}])", "https://evil.test/start");
  // Nor does it move the tab's address back to itself, though it names its own.
  report_from("url", "https://evil.test/start#back", "https://evil.test/start#back");
  // Not even an empty candidate list is sent: a dropped report gets no answer, unlike the ones
  // before the commit.
  EXPECT_TRUE(scripts(tab).empty());
  EXPECT_TRUE(events("password-save-offer").empty());
  EXPECT_TRUE(events("tabs-changed").empty());
  EXPECT_EQ(tab_record(tab)["autofill"], Value(json::Array{}));
  EXPECT_EQ(tab_record(tab)["url"], Value("https://bank.test/login"));

  // The new document, once it is there, speaks for its site.
  app->request(json::write(Value(json::Object{{"op", "engine"}, {"webview", tab}, {"event", "navigation-completed"}})));
  // Discards what the completed load ran in the page, so that the single script counted below is
  // the answer to the request.
  scripts(tab);
  report_from("vault-pick", candidates, "https://bank.test/login");
  const auto listed = scripts(tab);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_NE(listed[0].find(R"("id":"bank")"), std::string::npos) << listed[0];
  report_from("credential-submit", submitted, "https://bank.test/login");
  const auto offers = events("password-save-offer");
  ASSERT_EQ(offers.size(), 1u);
  EXPECT_EQ(offers[0]["payload"]["url"], Value("https://bank.test"));
  // Its icon is an image address, never a script.
  report_from("icon", "javascript:alert(document.cookie)", "https://bank.test/login");
  EXPECT_EQ(tab_record(tab)["favicon"], Value());
  report_from("icon", "https://bank.test/favicon.ico", "https://bank.test/login");
  EXPECT_EQ(tab_record(tab)["favicon"], Value("https://bank.test/favicon.ico"));
}

// Submit, offer, save, sync, and the saved login fills on a second visit.
TEST_F(VaultPages, TheRoadFromSubmitToFill) {
  unlock();
  const std::string first = open_tab("https://login.example.test/signin");
  report(first, "credential-submit", R"({"title":"Example sign-in","username":"ann","password":" s3cret "})");
  const auto offers = events("password-save-offer");
  ASSERT_EQ(offers.size(), 1u);
  const Value& offer = offers[0]["payload"];
  // Passes on the offer's fields unchanged, as an interface would on the user's consent, so the
  // offer must already hold what a save needs.
  json::Object add{{"title", offer["title"]}, {"username", offer["username"]}, {"password", offer["password"]}, {"url", offer["url"]}};
  const Value saved = ok("vault_add_item", Value(add));
  ASSERT_EQ(saved["items"].as_array()->size(), 1u);
  const std::string id = *saved["items"][0]["id"].as_string();
  EXPECT_EQ(ok("vault_reveal", json::Object{{"itemId", id}, {"field", "password"}}), Value());  // no key before a sync
  EXPECT_EQ(ok("vault_sync")["items"].as_array()->size(), 1u);
  ok("close_tab", json::Object{{"tabId", first}});

  // The query differs from the first visit. The login is found by host, since the offer kept only
  // the origin.
  const std::string second = open_tab("https://login.example.test/signin?again");
  scripts(second);
  report(second, "vault-pick", R"({"request":"candidates","host":"login.example.test"})");
  const auto listed = scripts(second);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_NE(listed[0].find(R"("id":")" + id + R"(")"), std::string::npos) << listed[0];
  // The spaces around the password come through submit, offer, encryption, sync and fill
  // unchanged.
  EXPECT_EQ(pick(second, id, "[data-parvello-fill-1]"),
            R"(location.origin === "https://login.example.test" && window.__parvelloFill && )"
            R"(window.__parvelloFill("[data-parvello-fill-1]", " s3cret ");)");
  // No password in the log.
  const Value log = app->request(R"({"op":"log"})");
  for (const auto& line : *log.as_array()) {
    // Searches without the surrounding spaces, so a trimmed copy of the password in a log line
    // would be found too.
    EXPECT_EQ(line.as_string()->find("s3cret"), std::string::npos) << *line.as_string();
  }
}

}  // namespace
}  // namespace parvello
