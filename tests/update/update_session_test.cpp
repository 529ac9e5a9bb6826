// Calls that overlap, in one process: two checks at once make one fetch,
// and two installs at once install once. The calls are made together and
// then run; the server answers slowly so the first is still on the wire.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/fs/fs.h"
#include "platform/fs/test_dir.h"
#include "platform/host/headless/headless_session.h"
#include "platform/json/json.h"
#include "src/lib/run.h"
#include "tests/peers/update_server.h"

namespace parvello {
namespace {

namespace sfs = std::filesystem;
using host::headless::HeadlessSession;
using host::headless::SessionOptions;

struct Answer {
  bool ok = false;
  std::string text;
};

class Overlap : public ::testing::Test {
 protected:
  Overlap()
      : publisher_(server_root_.path(), crypto::testing::Ed25519TestKey::generate()), server_(server_root_.path()) {
    sfs::create_directories(data_.path());
    (void)fs::write_file_bytes(data_ / "settings.json", R"({"update":{"auto_check":false}})");
    SessionOptions options;
    options.data_dir = data_.path();
    auto runtime_dir = runtime_.path();
    session_ = std::make_unique<HeadlessSession>(
        [runtime_dir](const host::LaunchContext& launch) {
          ShellOptions shell;
          shell.runtime_dir = runtime_dir;
          return make_app_builder(launch, shell);
        },
        options);
  }
  void start(std::optional<sfs::path> exe = std::nullopt) {
    HeadlessSession::StartOptions start;
    start.endpoints = {{"update", server_.endpoint()}, {"updateKey", publisher_.key().spki_base64()}};
    start.executable = std::move(exe);
    ASSERT_TRUE(session_->start(std::move(start)));
  }
  // Sends the calls together, then lets everything run.
  std::vector<Answer> together(const std::string& command, int times) {
    auto answers = std::make_shared<std::vector<Answer>>(times);
    for (int i = 0; i < times; ++i) {
      session_->backend().call_from_page("main", command, "{}", std::nullopt,
                                         [answers, i](bool ok, std::string text) { (*answers)[i] = {ok, text}; });
    }
    session_->settle();
    return *answers;
  }

  fs::testing::TestDir data_, runtime_, server_root_, bin_;
  testing::UpdatePublisher publisher_;
  testing::StaticFileServer server_;
  std::unique_ptr<HeadlessSession> session_;
};

TEST_F(Overlap, TwoChecksFetchOnce) {
  publisher_.manifest(R"({"platforms":{}})");
  server_.set_delay(std::chrono::milliseconds(300));
  start();
  auto answers = together("check_for_updates", 2);
  ASSERT_TRUE(answers[0].ok && answers[1].ok) << answers[0].text << answers[1].text;
  auto first = json::parse(answers[0].text);
  auto second = json::parse(answers[1].text);
  EXPECT_EQ((*first)["checking"], json::Value(false));
  EXPECT_EQ((*first)["status"]["kind"], json::Value("upToDate"));
  EXPECT_EQ((*second)["checking"], json::Value(true));
  EXPECT_EQ((*second)["status"]["kind"], json::Value("unknown"));
  EXPECT_EQ(server_.paths(), (std::vector<std::string>{"/parvello/manifest.json", "/parvello/manifest.json.sig"}));
  int events = 0;
  const json::Value all = session_->take_events();
  for (const auto& e : *all.as_array()) events += e["event"] == json::Value("update-changed");
  EXPECT_EQ(events, 1);
}

TEST_F(Overlap, TwoInstallsInstallOnce) {
  const auto exe = bin_ / "parvello";
  (void)fs::write_file_bytes(exe, "#!/bin/sh\nexit 0\n");
  // Not executable: the first install ends at the relaunch and puts the old
  // file back, so this test starts no process.
  sfs::permissions(exe, sfs::perms::owner_read | sfs::perms::owner_write);
  auto a = publisher_.artifact("linux-x86_64", "stable", "parvello-2.0.0", "#!/bin/sh\nexit 0\n# 2\n");
  publisher_.manifest(R"({"platforms":{"linux-x86_64":{"branches":{"stable":{"releases":[{"version":"2.0.0","files":[{"path":"parvello-2.0.0","type":"full","sha256":")" +
                      a.sha256 + R"(","sig":")" + a.sig + R"("}]}]}}}}})");
  server_.set_delay(std::chrono::milliseconds(200));
  start(exe);
  auto answers = together("install_update", 2);
  EXPECT_EQ(answers[0].text, "could not relaunch Parvello: Permission denied");
  EXPECT_EQ(answers[1].text, "an update is already being installed");
  EXPECT_EQ(fs::read_file(exe).value_or(""), "#!/bin/sh\nexit 0\n");
  EXPECT_EQ(server_.paths().size(), 3u);  // manifest, signature, artifact: once
  // The flag was cleared with the first install's end.
  answers = together("install_update", 1);
  EXPECT_EQ(answers[0].text, "could not relaunch Parvello: Permission denied");
}

}  // namespace
}  // namespace parvello
