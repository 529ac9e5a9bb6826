// The update check, the update state and installing an update, through the
// real headless tool against a static update server on 127.0.0.1 whose
// manifest and artifacts are signed with a key made for this run.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "platform/crypto/encoding.h"
#include "platform/crypto/hash.h"
#include "platform/fs/fs.h"
#include "platform/json/json.h"
#include "tests/peers/update_server.h"
#include "tests/support/headless_app.h"

namespace parvello {
namespace {

namespace sfs = std::filesystem;
using testing::HeadlessEnv;
using testing::HeadlessProcess;
using testing::StaticFileServer;
using testing::UpdatePublisher;

// An unreadable file gives the text "<missing>" rather than an error, so a comparison against the
// expected bytes fails and shows why.
std::string bytes_of(const sfs::path& p) { return fs::read_file(p).value_or("<missing>"); }

// Every file below a folder, with its bytes.
std::map<std::string, std::string> tree(const sfs::path& dir) {
  // Keys are paths relative to the folder. Only regular files are recorded, so a new empty
  // subfolder would not change the result. A folder that does not exist gives an empty map.
  std::map<std::string, std::string> out;
  std::error_code ec;
  if (!sfs::exists(dir, ec)) return out;
  for (const auto& e : sfs::recursive_directory_iterator(dir)) {
    if (e.is_regular_file()) out[sfs::relative(e.path(), dir).string()] = bytes_of(e.path());
  }
  return out;
}

using testing::invoke_line;

// A release manifest with one release in this platform's "stable" branch.
std::string manifest_with(const std::string& version, const std::string& files, const std::string& extra = "") {
  // Both arguments are pasted in as raw JSON. `files` goes between the brackets of the array and
  // may be empty; `extra` follows the "released" value, so it must begin with its own comma, as in
  // `,"reboot":true`.
  return R"({"platforms":{"linux-x86_64":{"branches":{"stable":{"releases":[{"version":")" + version +
         R"(","notes":"Fixes.","released":"2026-12-01")" + extra + R"(,"files":[)" + files + "]}]}}}}}";
}

// The path is given apart from the artifact, so a test can pair a genuine digest and signature
// with a path the server does not have.
std::string full_file(const std::string& path, const UpdatePublisher::Artifact& a) {
  return R"({"path":")" + path + R"(","type":"full","sha256":")" + a.sha256 + R"(","sig":")" + a.sig + R"("})";
}

// Gives the digest as hex text, the form used in manifests, in the pending record and in the
// settings.
std::string sha256_hex(std::string_view s) { return crypto::hex_encode(crypto::sha256(UpdatePublisher::bytes(s))); }

// Contents of the executable before an install. Tests that write a pending record by hand also use
// its digest, because the record must name the file that is in place at the next start.
constexpr const char* kOldExe = "#!/bin/sh\nexit 0\n";

// Fixture with a fresh data folder, a stand-alone "installed" executable, a signing publisher and
// a server that share one root folder. What the publisher writes is what the tool fetches. A test
// publishes first, calls start(), then compares the tool's answers with the files left on disk.
class UpdateSuite : public ::testing::Test {
 protected:
  UpdateSuite()
      : publisher_(server_root_.path(), crypto::testing::Ed25519TestKey::generate()), server_(server_root_.path()) {
    data_ = env_.root.path() / "data";
    bin_ = env_.root.path() / "bin";
    sfs::create_directories(bin_);
    exe_ = bin_ / "parvello";
    (void)fs::write_file_bytes(exe_, kOldExe);
    // Mode 0750. An ordinary new file does not get execute bits by itself, so finding the same
    // mode after an install shows that it was carried over to the new file.
    sfs::permissions(exe_, sfs::perms::owner_all | sfs::perms::group_read | sfs::perms::group_exec);
  }

  // A started tool; `main` listens to update-changed. Unless a suite asks
  // for it, the daily check is off, so only the suite's own calls fetch.
  std::unique_ptr<HeadlessProcess> start(bool with_exe = true, bool auto_check = false) {
    // Settings are written only when there are none, so a second start in the same test keeps the
    // saved device id, check time and installed version. It also means that `auto_check` has no
    // effect on that second start.
    if (!sfs::exists(data_ / "settings.json")) {
      sfs::create_directories(data_);
      (void)fs::write_file_bytes(data_ / "settings.json",
                                 auto_check ? "{}" : R"({"update":{"auto_check":false}})");
    }
    auto p = std::make_unique<HeadlessProcess>(env_.args(data_), env_.root.path());
    // Points the tool at the local server and gives it the public half of the publisher's key, so
    // that only what this publisher signs can verify.
    json::Object endpoints{{"update", server_.endpoint()},
                           {"updateKey", publisher_.key().spki_base64()}};
    json::Object start{{"op", "start"}, {"endpoints", json::Value(endpoints)}};
    // Left out, the tool has no path to replace, which is what the test without an executable path
    // relies on.
    if (with_exe) start.set("exePath", exe_.string());
    EXPECT_EQ(p->request(json::write(json::Value(start))), json::Value(true));
    p->request(invoke_line("plugin:event|listen", json::Object{{"event", "update-changed"}}));
    // Takes away the events of the start itself, so that update_events() later counts only what
    // the test's own calls caused. The listener has to be registered before this.
    p->request(R"({"op":"events"})");
    return p;
  }
  // Reads the file anew on every call, so it shows what the running tool has saved so far. A
  // missing or malformed file gives a default Value.
  json::Value settings() {
    auto s = json::parse(bytes_of(data_ / "settings.json"));
    return s ? *s : json::Value();
  }
  // Counts the events since the previous read, as reading them also removes them: two checks with
  // a call after each give 1 and 1, not 1 and 2.
  static int update_events(HeadlessProcess& p) {
    int n = 0;
    const json::Value events = p.request(R"({"op":"events"})");
    for (const auto& e : *events.as_array()) n += e["event"] == json::Value("update-changed");
    return n;
  }
  // Used to build the expected "could not read" texts, so it must match the address the tool
  // builds from its endpoint, letter for letter.
  std::string manifest_url() const { return server_.endpoint() + "/parvello/manifest.json"; }

  HeadlessEnv env_;
  // Must stay declared before the publisher and the server: members are constructed in declaration
  // order and both take this folder's path. Destruction runs the other way, so the server goes
  // before the folder does.
  fs::testing::TestDir server_root_;
  UpdatePublisher publisher_;
  StaticFileServer server_;
  // The constructor sets these paths but creates only the folder of the executable; the data
  // folder appears with start() or when a test makes it.
  sfs::path data_, bin_, exe_;
};

TEST_F(UpdateSuite, MissingManifestIsUnreachableAndTheDeviceIdIsKept) {
  auto app = start();
  auto state = app->request(invoke_line("check_for_updates"));
  // Comparing the written text, not single fields, also fixes the order of the fields. No
  // "autoCheck" surprise here: false is what start() put in the settings.
  EXPECT_EQ(json::write(state),
            R"({"currentVersion":"1.0.0-preview.13","channel":"preview","autoCheck":false,"checking":false,"lastChecked":null,)"
            R"("status":{"kind":"failed","problem":"unreachable","detail":"could not read )" +
                manifest_url() + R"("}})");
  EXPECT_EQ(server_.paths(), std::vector<std::string>{"/parvello/manifest.json"});  // no ".sig"
  // A failed check also announces itself, once.
  EXPECT_EQ(update_events(*app), 1);
  // Kept in a variable because `id` points into it; a pointer into the temporary returned by
  // settings() would dangle.
  const json::Value first = settings();
  const auto* id = first["update"]["device_id"].as_string();
  ASSERT_TRUE(id);
  EXPECT_EQ(id->size(), 32u);
  EXPECT_EQ(id->find_first_not_of("0123456789abcdef"), std::string::npos);
  // A failed check does not count as done, so it leaves no time behind that would put off the next
  // automatic one.
  EXPECT_TRUE(settings()["update"]["last_checked"].is_null());
  // The request carried the check's User-Agent.
  EXPECT_NE(server_.requests()[0].head.find("\r\nUser-Agent: Parvello/1.0.0-preview.13\r\n"), std::string::npos);
  // A later check reuses the identifier.
  app->request(invoke_line("check_for_updates"));
  EXPECT_EQ(settings()["update"]["device_id"], json::Value(*id));
}

TEST_F(UpdateSuite, TamperedManifestIsUntrustedAndChangesNothing) {
  const std::string body = manifest_with("2.0.0", "");
  // The signature is made for `body` but the server gets one more blank. The JSON means the same,
  // yet the signature covers exact bytes and no longer fits.
  publisher_.manifest(body + " ", publisher_.key().sign_base64(UpdatePublisher::bytes(body)));
  auto app = start();
  auto state = app->request(invoke_line("check_for_updates"));
  // The detail is the same text as for an unreachable manifest; only "problem" tells the two
  // apart.
  EXPECT_EQ(json::write(state["status"]),
            R"({"kind":"failed","problem":"untrusted","detail":"could not read )" + manifest_url() + R"("})");
  EXPECT_TRUE(settings()["update"]["last_checked"].is_null());
  // The install fetches and verifies the feed by itself and words the failure its own way.
  // exchange() is used where an error is expected, since it returns the answer with its "err"
  // field.
  EXPECT_EQ(app->exchange(invoke_line("install_update")), json::Value(json::Object{{"err", "update feed failed: Untrusted"}}));
  // Unreadable: a signed body that is not a manifest.
  publisher_.manifest(R"({"platforms":{"linux-x86_64":{"branches":{"stable":{"releases":[{"version":"latest"}]}}}}})");
  state = app->request(invoke_line("check_for_updates"));
  EXPECT_EQ(state["status"]["problem"], json::Value("unreadable"));
  // Counting from 1, the closing quote of "latest" is column 83, so column 84 is the brace right
  // after the rejected value.
  EXPECT_EQ(json::write(state["status"]["detail"]),
            R"("`latest` is not a version this browser understands at line 1 column 84")");
  EXPECT_TRUE(settings()["update"]["last_checked"].is_null());
  // A bad byte inside a skipped string: the check refuses the whole body,
  // the install's reader skips it and goes on.
  const std::string with_bad_byte = "{\"x\":\"\xff\",\"platforms\":{}}";
  publisher_.manifest(with_bad_byte);
  state = app->request(invoke_line("check_for_updates"));
  // The bytes `{"x":"` take up indexes 0 to 5, which puts the bad byte at index 6.
  EXPECT_EQ(json::write(state["status"]),
            R"({"kind":"failed","problem":"unreadable","detail":"invalid utf-8 sequence of 1 bytes from index 6"})");
  // Having skipped the string, the install finds an empty "platforms" object and so has no release
  // to offer.
  EXPECT_EQ(app->exchange(invoke_line("install_update")),
            json::Value(json::Object{{"err", "no installable update is currently available"}}));
}

TEST_F(UpdateSuite, GoodManifestOffersTheReleaseWithOneEvent) {
  auto a = publisher_.artifact("linux-x86_64", "stable", "parvello-2.0.0", "new");
  publisher_.manifest(manifest_with("2.0.0", full_file("parvello-2.0.0", a), R"(,"reboot":true)"));
  auto app = start();
  // Nothing has been fetched yet: the automatic check is off and asking for the state does not
  // start one.
  EXPECT_EQ(app->request(invoke_line("get_update_state"))["status"], json::Value(json::Object{{"kind", "unknown"}}));
  auto state = app->request(invoke_line("check_for_updates"));
  EXPECT_EQ(json::write(state["status"]),
            R"({"kind":"available","version":"2.0.0","notes":"Fixes.","released":"2026-12-01","signed":true,"installable":true,"reboot":true})");
  EXPECT_EQ(state["lastChecked"], json::Value(1'767'225'600'000ull));  // the tool's virtual clock
  // The time in the answer is also the one saved, which the next start uses to decide whether a
  // check is due.
  EXPECT_EQ(settings()["update"]["last_checked"], json::Value(1'767'225'600'000ull));
  EXPECT_EQ(update_events(*app), 1);
  // The signature is requested after the manifest has arrived; with no manifest it is not
  // requested at all.
  EXPECT_EQ(server_.paths(), (std::vector<std::string>{"/parvello/manifest.json", "/parvello/manifest.json.sig"}));

  // Skipping keeps the status until the next check.
  state = app->request(invoke_line("skip_update_version", json::Object{{"version", " v2.0.0+b "}}));
  EXPECT_EQ(state["status"]["kind"], json::Value("available"));
  EXPECT_EQ(settings()["update"]["skipped_version"], json::Value("2.0.0"));
  EXPECT_EQ(app->request(invoke_line("check_for_updates"))["status"],
            json::Value(json::Object{{"kind", "skipped"}, {"version", "2.0.0"}}));
  // A skipped version is withheld from the install as well as from the check.
  EXPECT_EQ(app->exchange(invoke_line("install_update")),
            json::Value(json::Object{{"err", "no installable update is currently available"}}));
  app->request(invoke_line("forget_skipped_update"));
  EXPECT_TRUE(settings()["update"]["skipped_version"].is_null());
  // A version that cannot be parsed is refused and quoted as it was typed, leading blank included,
  // and nothing is saved.
  EXPECT_EQ(app->exchange(invoke_line("skip_update_version", json::Object{{"version", " latest"}})),
            json::Value(json::Object{{"err", "` latest` is not a version this browser understands"}}));
  EXPECT_TRUE(settings()["update"]["skipped_version"].is_null());

  // The automatic-check setting: a boolean only.
  const std::string before = bytes_of(data_ / "settings.json");
  auto refused = app->exchange(invoke_line("set_update_auto_check", json::Object{{"enabled", "yes"}}));
  ASSERT_TRUE(refused.find("err")) << json::write(refused);
  EXPECT_TRUE(refused["err"].as_string()->starts_with("invalid args `enabled` for command `set_update_auto_check`"));
  // Comparing the whole file shows that the refused call did not touch any other setting either.
  EXPECT_EQ(bytes_of(data_ / "settings.json"), before);
  EXPECT_EQ(app->request(invoke_line("set_update_auto_check", json::Object{{"enabled", true}}))["autoCheck"],
            json::Value(true));
  EXPECT_EQ(settings()["update"]["auto_check"], json::Value(true));
  EXPECT_EQ(update_events(*app), 1);  // only the check sent one
}

TEST_F(UpdateSuite, AutomaticCheckRunsAtStartWhenDue) {
  // 0.9.0 is older than the running 1.0.0-preview.13, so the result is "upToDate" and the release
  // needs no files.
  publisher_.manifest(manifest_with("0.9.0", ""));
  {
    // The inner block ends the first tool before a second one starts on the same data folder.
    auto app = start(true, /*auto_check=*/true);
    EXPECT_EQ(app->request(invoke_line("get_update_state"))["status"], json::Value(json::Object{{"kind", "upToDate"}}));
  }
  // One check makes two requests, the manifest and its signature.
  EXPECT_EQ(server_.paths().size(), 2u);
  // Checked a moment ago (the tool's clock starts at the same instant): not due.
  auto app = start(true, true);
  // The status is not kept between runs, only the time of the check is, so without a new check it
  // is "unknown" again.
  EXPECT_EQ(app->request(invoke_line("get_update_state"))["status"], json::Value(json::Object{{"kind", "unknown"}}));
  EXPECT_EQ(server_.paths().size(), 2u);
}

TEST_F(UpdateSuite, InstallReplacesTheExecutableRelaunchesAndTheNextStartCompletes) {
  const sfs::path marker = env_.root.path() / "relaunched";
  // The script writes its own path, `$0`, to the marker. That shows both that the new file ran and
  // that it was launched from the place of the old one.
  const std::string new_exe = "#!/bin/sh\necho \"$0\" > '" + marker.string() + "'\n";
  // Published in the fallback branch ("preview"), its path as written.
  auto a = publisher_.artifact("linux-x86_64", "preview", "builds/parvello-1.0.0-preview.14", new_exe);
  // Written in capitals with blanks around: still the same digest.
  for (char& c : a.sha256) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  a.sha256 = " " + a.sha256 + " ";
  // There is no "stable" branch here, so the release can only come from "preview". Notes and
  // release date are left out too, and the install does without them.
  publisher_.manifest(R"({"platforms":{"linux-x86_64":{"branches":{"preview":{"releases":[{"version":"1.0.0-preview.14","files":[)" +
                      full_file("builds/parvello-1.0.0-preview.14", a) + "]}]}}}}}");
  (void)fs::write_file_bytes(bin_ / "parvello.old", "leftover of an earlier install");
  const auto mode_before = sfs::status(exe_).permissions();
  {
    auto app = start();
    auto state = app->request(invoke_line("install_update"));
    EXPECT_EQ(state["currentVersion"], json::Value("1.0.0-preview.13"));
    // The slash in "builds/" survives in the address, while the downloaded file is named after the
    // version alone.
    EXPECT_EQ(server_.paths().back(), "/parvello/linux-x86_64/preview/builds/parvello-1.0.0-preview.14");
    EXPECT_EQ(bytes_of(exe_), new_exe);
    EXPECT_EQ(sfs::status(exe_).permissions(), mode_before);
    // The leftover ".old" file has been overwritten by the executable just replaced; an earlier
    // leftover must not block an install or be mistaken for the backup.
    EXPECT_EQ(bytes_of(bin_ / "parvello.old"), kOldExe);
    const std::string digest = sha256_hex(new_exe);
    // The record ties the new digest to the backup's path, for the next start to compare and clean
    // up. The digest is in its normalized form, not with the blanks the manifest had around it.
    EXPECT_EQ(bytes_of(data_ / "updates" / "pending-update.json"),
              R"({"version":"1.0.0-preview.14","sha256":")" + digest + R"(","old_path":")" +
                  (bin_ / "parvello.old").string() + R"(","pending_path":")" +
                  (data_ / "updates" / "parvello-1.0.0-preview.14.new").string() + R"("})");
    EXPECT_FALSE(sfs::exists(data_ / "updates" / "parvello-1.0.0-preview.14.new"));
    // The new file really ran. The shell makes the file before it writes the
    // line: wait for the whole line.
    for (int i = 0; i < 200 && !bytes_of(marker).ends_with('\n'); ++i) {
      // At most 200 waits of 50 ms, about 10 seconds; after that the comparison below fails with
      // whatever the marker holds.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(bytes_of(marker), exe_.string() + "\n");
    // The application left in order: the run record says so.
    auto run = json::parse(bytes_of(data_ / "run.json"));
    ASSERT_TRUE(run);
    EXPECT_EQ((*run)["outcome"], json::Value("clean"));
  }
  // The next start completes the installation.
  auto app = start();
  // The digest of the executable now matches the pending record, so this start saves the version
  // and digest as installed, then removes the backup and the record. The updates folder itself
  // stays.
  auto update = settings()["update"];
  EXPECT_EQ(update["installed_version"], json::Value("1.0.0-preview.14"));
  EXPECT_EQ(update["installed_sha256"], json::Value(sha256_hex(new_exe)));
  EXPECT_FALSE(sfs::exists(bin_ / "parvello.old"));
  EXPECT_FALSE(sfs::exists(data_ / "updates" / "pending-update.json"));
  EXPECT_TRUE(sfs::is_directory(data_ / "updates"));
  EXPECT_EQ(app->request(invoke_line("get_update_state"))["channel"], json::Value("preview"));
}

// The relaunched program starts while the installing browser is still
// ending: it must not hand its start over to that browser, which is about to
// go, but wait for the data folder and run itself. The successor here is the
// real tool on the same folder, started by the installed script.
TEST_F(UpdateSuite, TheRelaunchedProgramRunsOnceTheInstallingBrowserHasEnded) {
  const sfs::path answers = env_.root.path() / "successor-answers";
  // The script feeds the tool a start and an exit. Its output goes to a ".part" file that is
  // renamed at the end, so the answers file exists only once it is complete. No endpoints are
  // given; the settings in the shared folder already keep the daily check off.
  const std::string new_exe = "#!/bin/sh\nprintf '{\"op\":\"start\"}\\n{\"op\":\"exit\"}\\n' | '" +
                              std::string(PARVELLO_HEADLESS_EXE) + "' --data-dir '" + data_.string() + "' > '" +
                              answers.string() + ".part'\nmv '" + answers.string() + ".part' '" + answers.string() +
                              "'\n";
  auto a = publisher_.artifact("linux-x86_64", "stable", "parvello-2.0.0", new_exe);
  publisher_.manifest(manifest_with("2.0.0", full_file("parvello-2.0.0", a)));
  {
    auto app = start();
    auto state = app->request(invoke_line("install_update"));
    EXPECT_EQ(state["currentVersion"], json::Value("1.0.0-preview.13"));
  }
  // The successor's whole output, once it has ended (bounded against a hang).
  for (int i = 0; i < 12000 && !sfs::exists(answers); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // One line for each of the two requests. The loop above waits up to 12000 times 10 ms, two
  // minutes, before this comparison reports a missing file.
  EXPECT_EQ(bytes_of(answers), "{\"ok\":true}\n{\"ok\":true}\n") << "the successor did not run as the browser";
}

TEST_F(UpdateSuite, NextStartAfterAStableInstallReportsStable) {
  // The record an install of 2.0.0 leaves, naming the running file's digest.
  sfs::create_directories(data_ / "updates");
  (void)fs::write_file_bytes(bin_ / "parvello.old", "old");
  (void)fs::write_file_bytes(data_ / "updates" / "pending-update.json",
                             R"({"version":"2.0.0","sha256":")" + sha256_hex(kOldExe) + R"(","old_path":")" +
                                 (bin_ / "parvello.old").string() + R"(","pending_path":"x"})");
  auto app = start();
  EXPECT_EQ(settings()["update"]["installed_version"], json::Value("2.0.0"));
  // The channel follows the installed version from the record: the tool is still the preview
  // build, but 2.0.0 has no pre-release part.
  EXPECT_EQ(app->request(invoke_line("get_update_state"))["channel"], json::Value("stable"));
  EXPECT_FALSE(sfs::exists(bin_ / "parvello.old"));
}

// A matching digest is enough to complete the installation. A null version is saved as null,
// unlike an unparsable one, which leaves the record pending.
TEST_F(UpdateSuite, APendingRecordWithANullVersionCompletesWithNoVersion) {
  sfs::create_directories(data_ / "updates");
  (void)fs::write_file_bytes(bin_ / "parvello.old", "old");
  (void)fs::write_file_bytes(data_ / "updates" / "pending-update.json",
                             R"({"version":null,"sha256":")" + sha256_hex(kOldExe) + R"(","old_path":")" +
                                 (bin_ / "parvello.old").string() + R"(","pending_path":"x"})");
  auto app = start();
  auto update = settings()["update"];
  EXPECT_TRUE(update["installed_version"].is_null());
  EXPECT_EQ(update["installed_sha256"], json::Value(sha256_hex(kOldExe)));
  EXPECT_FALSE(sfs::exists(bin_ / "parvello.old"));
  EXPECT_FALSE(sfs::exists(data_ / "updates" / "pending-update.json"));
}

TEST_F(UpdateSuite, UnusablePendingRecordsStayInPlace) {
  sfs::create_directories(data_ / "updates");
  const std::string digest = sha256_hex(kOldExe);
  // Three ways to be unusable: not JSON, a matching digest with a version that does not parse, and
  // a good version whose digest belongs to another file.
  for (const std::string& record :
       {std::string("{not json"),
        R"({"version":"latest","sha256":")" + digest + R"(","old_path":"a","pending_path":"b"})",
        R"({"version":"2.0.0","sha256":")" + crypto::hex_encode(crypto::sha256(UpdatePublisher::bytes("other"))) +
            R"(","old_path":"a","pending_path":"b"})"}) {
    (void)fs::write_file_bytes(data_ / "updates" / "pending-update.json", record);
    // Lives for one pass of the loop, so the tool has ended before the next record is written.
    auto app = start();
    EXPECT_EQ(bytes_of(data_ / "updates" / "pending-update.json"), record);
    EXPECT_TRUE(settings()["update"]["installed_version"].is_null()) << record;
  }
}

TEST_F(UpdateSuite, RefusedInstallsLeaveTheExecutableAndTheUpdatesFolderAlone) {
  const std::string content = "#!/bin/sh\nexit 0\n# 2.0.0\n";
  auto good = publisher_.artifact("linux-x86_64", "stable", "parvello-2.0.0", content);
  auto other_key = crypto::testing::Ed25519TestKey::generate();
  auto foreign = good;
  // This signature covers the digest of the content, not the content itself, and comes from a key
  // the tool was not given.
  foreign.sig = other_key.sign_base64(crypto::sha256(UpdatePublisher::bytes(content)));
  auto unsigned_file = good;
  // Blanks alone count as no signature, so the error is "unsigned" and not a failed verification.
  unsigned_file.sig = "  ";
  // For a missing artifact the server's "not found" page is hashed like a download, so the error
  // names that page's digest.
  const std::string page_digest = sha256_hex(StaticFileServer::kNotFound);
  struct Case {
    std::string manifest;
    std::string error;
  };
  // Among the less obvious cases, "Full" is not accepted for "full", and "2.0.0-x/y" is refused
  // because the version becomes part of a file name, where the slash would change the path.
  const Case cases[] = {
      {manifest_with("2.0.0", full_file("missing", good)),
       "artifact digest mismatch: expected " + good.sha256 + ", got " + page_digest},
      {manifest_with("2.0.0", full_file("parvello-2.0.0", unsigned_file)), "the release artifact is unsigned"},
      {manifest_with("2.0.0", full_file("parvello-2.0.0", foreign)),
       "artifact signature refused: the signature does not verify"},
      {manifest_with("2.0.0", R"({"path":"p","type":"Full","sha256":"","sig":""})"), "the release has no full artifact"},
      {manifest_with("2.0.0-x/y", full_file("parvello-2.0.0", good)),
       "the offered version `2.0.0-x/y` cannot be used as a file name"},
      {manifest_with("0.1.0", full_file("parvello-2.0.0", good)), "no installable update is currently available"},
  };
  // One tool serves the whole table; every install reads the feed anew, so each manifest takes
  // effect without a restart.
  auto app = start();
  const auto exe_before = tree(bin_);
  for (const auto& c : cases) {
    publisher_.manifest(c.manifest);
    EXPECT_EQ(app->exchange(invoke_line("install_update")), json::Value(json::Object{{"err", c.error}})) << c.manifest;
    EXPECT_EQ(tree(bin_), exe_before);
    // The folder must not even be created, so the refusal has to come before the first write.
    EXPECT_FALSE(sfs::exists(data_ / "updates")) << c.manifest;
  }
  // Refused installs do not announce a change of state.
  EXPECT_EQ(update_events(*app), 0);
}

TEST_F(UpdateSuite, OversizedManifestSignatureAndArtifactAreRefused) {
  auto a = publisher_.artifact("linux-x86_64", "stable", "parvello-2.0.0", "new");
  // Far shorter than the limits below, which matters because the padding lengths are unsigned
  // subtractions that would wrap around.
  const std::string good = manifest_with("2.0.0", full_file("parvello-2.0.0", a));
  auto app = start();
  const auto status = [&] { return app->request(invoke_line("check_for_updates"))["status"]; };
  // Each case is signed and valid but for its size: blanks after the object
  // (a manifest one byte past 1 MiB), or blanks around the signature (which
  // is trimmed before use).
  const std::string padded = good + std::string(1'048'577 - good.size(), ' ');
  publisher_.manifest(padded);
  // Too large counts as "unreadable", not "unreachable", though the detail has the same wording.
  EXPECT_EQ(json::write(status()),
            R"({"kind":"failed","problem":"unreadable","detail":"could not read )" + manifest_url() + R"("})");
  // Exactly 1 MiB is read.
  const std::string at_limit = good + std::string(1'048'576 - good.size(), ' ');
  publisher_.manifest(at_limit);
  EXPECT_EQ(status()["kind"], json::Value("available"));
  const std::string signature = publisher_.key().sign_base64(UpdatePublisher::bytes(good));
  // The signature's limit is 4096 bytes, counted before trimming: 4097 with the blanks is refused,
  // 4096 is accepted.
  publisher_.manifest(good, signature + std::string(4'097 - signature.size(), ' '));
  EXPECT_EQ(status()["problem"], json::Value("unreadable"));
  publisher_.manifest(good, signature + std::string(4'096 - signature.size(), ' '));
  EXPECT_EQ(status()["kind"], json::Value("available"));

  // An artifact past the size its manifest gives stops downloading there,
  // even with the right digest.
  const std::string content = "#!/bin/sh\nexit 0\n# 2.0.0\n";
  auto b = publisher_.artifact("linux-x86_64", "stable", "parvello-2.0.0", content);
  // The content is 25 bytes long and the manifest says 24, so the download is cut off with "larger
  // than 24 bytes" although digest and signature are right.
  const std::string sized = R"({"path":"parvello-2.0.0","type":"full","sha256":")" + b.sha256 + R"(","sig":")" + b.sig +
                            R"(","size":)" + std::to_string(content.size() - 1) + "}";
  publisher_.manifest(manifest_with("2.0.0", sized));
  const auto exe_before = tree(bin_);
  EXPECT_EQ(app->exchange(invoke_line("install_update")),
            json::Value(json::Object{{"err", "the response from " + server_.endpoint() + " is larger than " +
                                                 std::to_string(content.size() - 1) + " bytes"}}));
  EXPECT_EQ(tree(bin_), exe_before);
  EXPECT_FALSE(sfs::exists(data_ / "updates"));
}

TEST_F(UpdateSuite, WithoutAnExecutablePathTheInstallStopsBeforeWriting) {
  auto a = publisher_.artifact("linux-x86_64", "stable", "parvello-2.0.0", "new");
  publisher_.manifest(manifest_with("2.0.0", full_file("parvello-2.0.0", a)));
  // The manifest and artifact are valid, so the unknown path is the only reason left to refuse.
  auto app = start(/*with_exe=*/false);
  EXPECT_EQ(app->exchange(invoke_line("install_update")),
            json::Value(json::Object{{"err", "the executable's path is unknown"}}));
  EXPECT_FALSE(sfs::exists(data_ / "updates"));
}

TEST_F(UpdateSuite, FailedRelaunchPutsTheOldExecutableBack) {
  // Without execute permission the swapped-in file (which takes the same
  // bits) cannot start.
  sfs::permissions(exe_, sfs::perms::owner_read | sfs::perms::owner_write);
  auto a = publisher_.artifact("linux-x86_64", "stable", "parvello-2.0.0", "#!/bin/sh\nexit 0\n# new\n");
  publisher_.manifest(manifest_with("2.0.0", full_file("parvello-2.0.0", a)));
  auto app = start();
  auto answer = app->exchange(invoke_line("install_update"));
  ASSERT_TRUE(answer.find("err")) << json::write(answer);
  EXPECT_EQ(*answer["err"].as_string(), "could not relaunch Parvello: Permission denied");
  // The swap is undone completely: the old bytes are back in place, and the backup, the pending
  // record and the downloaded file are gone, so the next start finds nothing to complete.
  EXPECT_EQ(bytes_of(exe_), kOldExe);
  EXPECT_FALSE(sfs::exists(bin_ / "parvello.old"));
  EXPECT_FALSE(sfs::exists(data_ / "updates" / "pending-update.json"));
  EXPECT_FALSE(sfs::exists(data_ / "updates" / "parvello-2.0.0.new"));
  // Still running: it answers.
  EXPECT_EQ(app->request(invoke_line("get_update_state"))["currentVersion"], json::Value("1.0.0-preview.13"));
}

}  // namespace
}  // namespace parvello
