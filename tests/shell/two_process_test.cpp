// Real processes of the application (the headless tool): a second launch
// hands over and ends at once, the first brings `main` forward and receives
// the deep link; a second start on a data folder in use never writes it,
// whichever way it names the folder; a killed run is reported by the next
// start; a termination signal ends the run in order.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <optional>
#include <string>

#include "platform/fs/fs.h"
#include "platform/fs/small_disk.h"
#include "platform/json/json.h"
#include "tests/support/headless_process.h"

namespace parvello {
namespace {

namespace sfs = std::filesystem;

using Child = testing::HeadlessProcess;
using Env = testing::HeadlessEnv;

const json::Value* window_of(const json::Value& state, const std::string& label) {
  for (const auto& w : *state["windows"].as_array()) {
    if (w["label"] == json::Value(label)) return &w;
  }
  return nullptr;
}

// Starts the application and gives the first line its setup step logged.
std::string start_and_first_line(Child& child) {
  if (child.request(R"({"op":"start"})") != json::Value(true)) return "<not started>";
  auto log = child.request(R"({"op":"log"})");
  if (!log.as_array() || log.as_array()->empty() || !log[0].as_string()) return "<no log>";
  return *log[0].as_string();
}

TEST(TwoProcesses, SecondLaunchHandsItsDeepLinkOverAndEndsAtOnce) {
  Env env;
  auto first_data = env.root.path() / "first";
  Child first(env.args(first_data), env.root.path());
  // The identity service is a closed loopback port: the exchange fails fast
  // and never leaves the machine.
  EXPECT_EQ(first.request(R"({"op":"start","endpoints":{"identity":"http://127.0.0.1:9","backend":"http://127.0.0.1:9","apiKey":"k"}})"),
            json::Value(true));
  EXPECT_EQ(first.request(R"({"op":"invoke","webview":"main","cmd":"begin_login"})"), json::Value());
  auto pending = first.request(
      R"({"op":"credential","service":"com.tabrinhold.parvello.corvanta-id","name":"pending-pkce"})");
  ASSERT_TRUE(pending.as_string()) << json::write(pending);
  const std::string state = *(*json::parse(*pending.as_string()))["state"].as_string();
  auto before = first.request(R"({"op":"state"})");
  ASSERT_NE(window_of(before, "main"), nullptr);
  EXPECT_EQ((*window_of(before, "main"))["visible"], json::Value(false));
  first.request(R"({"op":"events"})");

  // A later launch on the same data folder is the same instance.
  auto record_before = fs::read_file(first_data / "run.json").value_or("");
  auto settings_before = fs::read_file(first_data / "settings.json").value_or("");
  const std::string link = "parvello://auth/callback?code=abc&state=" + state;
  Child second(env.args(first_data, {link}), env.root.path());
  second.send(R"({"op":"start"})");
  EXPECT_EQ(second.wait_exit(), 0);
  EXPECT_EQ(second.read_line(), std::nullopt);  // it answered nothing
  // It wrote nothing of its own: the record and the settings are the first's,
  // and no window state was saved.
  EXPECT_EQ(fs::read_file(first_data / "run.json").value_or(""), record_before);
  EXPECT_EQ(fs::read_file(first_data / "settings.json").value_or(""), settings_before);
  EXPECT_FALSE(sfs::exists(first_data / ".window-state.json"));

  auto events = first.request(R"({"op":"events"})");
  ASSERT_TRUE(events.as_array());
  ASSERT_EQ(events.as_array()->size(), 2u) << json::write(events);
  EXPECT_EQ(events[0]["event"], json::Value("deep-link://new-url"));
  EXPECT_EQ(json::write(events[0]["payload"]), R"([")" + link + R"("])");
  // The sign-in took the link: the state matched, the pending sign-in was
  // consumed and the exchange found nobody at the identity service.
  EXPECT_EQ(events[1]["event"], json::Value("corvanta-id-auth-result"));
  EXPECT_EQ(json::write(events[1]["payload"]),
            R"({"success":false,"message":"Could not reach Corvanta ID. Check your connection and try again."})");
  EXPECT_EQ(first.request(R"({"op":"credential","service":"com.tabrinhold.parvello.corvanta-id","name":"pending-pkce"})"),
            json::Value());
  auto after = first.request(R"({"op":"state"})");
  ASSERT_NE(window_of(after, "main"), nullptr);
  EXPECT_EQ((*window_of(after, "main"))["visible"], json::Value(true));
  EXPECT_EQ((*window_of(after, "main"))["focused"], json::Value(true));

  // A plain second launch only brings `main` forward.
  Child third(env.args(first_data), env.root.path());
  third.send(R"({"op":"start"})");
  EXPECT_EQ(third.wait_exit(), 0);
  EXPECT_EQ(first.request(R"({"op":"events"})"), json::Value(json::Array()));

  EXPECT_EQ(first.request(R"({"op":"exit"})"), json::Value(true));
  EXPECT_EQ(first.wait_exit(), 0);
  EXPECT_EQ(fs::read_file(first_data / "run.json").value_or(""),
            R"({"outcome":"clean","version":null,"started_version":"1.0.0-preview.13"})");

  // With the first gone, the next launch is a first launch again.
  Child fourth(env.args(first_data), env.root.path());
  EXPECT_EQ(start_and_first_line(fourth), "[RUN] previous run: Clean (version 1.0.0-preview.13)");
}

// Every file under `folder`, with its bytes.
std::map<std::string, std::string> files_of(const sfs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : sfs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) files[entry.path().string()] = fs::read_file(entry.path()).value_or("<unreadable>");
  }
  return files;
}

// One writer per data folder, whichever way a second start names the folder
// and wherever its runtime folder is. Through the same runtime folder (the
// folder bind-mounted elsewhere, or a new folder first named with a
// trailing slash) the second start hands over; from another runtime folder,
// or beside a holder that does not answer (stopped), it cannot, and says so.
// Either way it writes nothing, and what the first holds (a tab, a bookmark)
// outlives both.
TEST(TwoProcesses, ASecondStartOnAFolderInUseNeverWritesIt) {
  // The planted ways put something at "instance.lock", the name an earlier
  // version locked, once the first start runs; the second start then comes
  // through another runtime folder, so only the lock stands in its way.
  enum class Way {
    OtherRuntime, BindMount, TrailingSlash, Stopped, ReadOnlyAtFirstStart,
    PlantedFile, PlantedLink, PlantedHardLink, PlantedPipe,
  };
  const struct {
    const char* name;
    Way way;
    bool hands_over;
  } cases[] = {
      {"another runtime folder", Way::OtherRuntime, false},
      {"a bind mount", Way::BindMount, true},
      {"a trailing slash on a new folder", Way::TrailingSlash, true},
      {"a stopped holder", Way::Stopped, false},
      {"a folder read-only at the first start and writable at the second", Way::ReadOnlyAtFirstStart, true},
      {"a file renamed over the lock's old name", Way::PlantedFile, false},
      {"a link at the lock's old name", Way::PlantedLink, false},
      {"a hard link to a user's file at the lock's old name", Way::PlantedHardLink, false},
      {"a pipe at the lock's old name", Way::PlantedPipe, false},
  };
  bool skipped_mount = false;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Env env;
    Env elsewhere;  // another root: another runtime folder
    std::optional<fs::testing::SmallDisk> disk;
    if (c.way == Way::ReadOnlyAtFirstStart) {
      disk.emplace(8 << 20);
      if (!disk->mounted()) {
        ASSERT_NE(::geteuid(), 0u) << "a small disk could not be mounted";
        skipped_mount = true;
        continue;
      }
    }
    const auto data = disk ? disk->path() / "data" : env.root.path() / "data";
    if (disk) {
      sfs::create_directories(data);
      ASSERT_TRUE(disk->set_read_only(true));
    }
    sfs::path first_name = data;
    sfs::path second_name = data;
    if (c.way == Way::TrailingSlash) first_name = env.root.path() / "data/";
    struct Unmount {
      sfs::path at;
      ~Unmount() {
        if (!at.empty()) ::umount2(at.c_str(), MNT_DETACH);
      }
    } unmount;
    if (c.way == Way::BindMount) {
      sfs::create_directories(data);
      second_name = env.root.path() / "mounted";
      sfs::create_directories(second_name);
      if (::mount(data.c_str(), second_name.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        ASSERT_NE(::geteuid(), 0u) << "bind mount: " << std::strerror(errno);
        skipped_mount = true;
        continue;
      }
      unmount.at = second_name;
    }

    Child first(env.args(first_name), env.root.path());
    ASSERT_EQ(first.request(R"({"op":"start"})"), json::Value(true));
    if (disk) {
      ASSERT_TRUE(disk->set_read_only(false));
    }
    const auto users = env.root.path() / "notes.txt";
    ASSERT_TRUE(fs::write_file_bytes(users, "the user's own"));
    const auto planted = data / "instance.lock";
    if (c.way == Way::PlantedFile) {
      ASSERT_TRUE(fs::write_file_bytes(data / "restored", "1\n"));
      sfs::rename(data / "restored", planted);
    }
    if (c.way == Way::PlantedLink) sfs::create_symlink(users, planted);
    if (c.way == Way::PlantedHardLink) sfs::create_hard_link(users, planted);
    if (c.way == Way::PlantedPipe) {
      ASSERT_EQ(::mkfifo(planted.c_str(), 0600), 0);
    }
    const bool planted_way = c.way == Way::PlantedFile || c.way == Way::PlantedLink ||
                             c.way == Way::PlantedHardLink || c.way == Way::PlantedPipe;
    first.request(R"({"op":"invoke","webview":"setup","cmd":"complete_bui"})");
    first.request(R"({"op":"invoke","webview":"main","cmd":"browser_ui_ready"})");
    first.request(R"({"op":"invoke","webview":"main","cmd":"create_tab","args":{"url":"https://kept.test/"}})");
    first.request(R"({"op":"invoke","webview":"main","cmd":"add_bookmark","args":{"url":"https://kept.test/","title":"Kept"}})");
    first.request(R"({"op":"events"})");
    const auto before = files_of(data);
    ASSERT_TRUE(before.contains((data / "bookmarks.json").string()));

    if (c.way == Way::Stopped) first.send_signal(SIGSTOP);
    const bool other_runtime = c.way == Way::OtherRuntime || planted_way;
    Child second(other_runtime ? elsewhere.args(second_name) : env.args(second_name),
                 other_runtime ? elsewhere.root.path() : env.root.path());
    if (c.hands_over) {
      second.send(R"({"op":"start"})");
      EXPECT_EQ(second.wait_exit(), 0);
      EXPECT_EQ(second.read_line(), std::nullopt);  // it answered nothing
      auto state = first.request(R"({"op":"state"})");
      ASSERT_NE(window_of(state, "main"), nullptr);
      EXPECT_EQ((*window_of(state, "main"))["focused"], json::Value(true));
    } else {
      auto refused = second.exchange(R"({"op":"start"})");
      if (!refused.find("err")) {
        ADD_FAILURE() << "a second writer started: " << json::write(refused);
        if (c.way == Way::Stopped) first.send_signal(SIGCONT);
        second.send_signal(SIGTERM);
        second.wait_exit();
        continue;
      }
      const std::string text = *refused["err"].as_string();
      EXPECT_TRUE(text.starts_with("Parvello is already running with the data folder " +
                                   sfs::canonical(data).string() + " (process "))
          << text;
      EXPECT_TRUE(text.ends_with("; this start opened and changed nothing.")) << text;
      if (c.way == Way::Stopped) first.send_signal(SIGCONT);
      // Refused, the tool still answers, and ends without writing either.
      EXPECT_EQ(second.exchange(R"({"op":"log"})")["err"], json::Value("parvello-headless: the application is not started"));
      second.send_signal(SIGTERM);
      EXPECT_EQ(second.wait_exit(), 0);
    }
    EXPECT_EQ(files_of(data), before);
    EXPECT_EQ(fs::read_file(users).value_or(""), "the user's own");

    EXPECT_EQ(first.request(R"({"op":"exit"})"), json::Value(true));
    EXPECT_EQ(first.wait_exit(), 0);
    EXPECT_NE(fs::read_file(data / "session.json").value_or("").find("https://kept.test/"), std::string::npos);
    EXPECT_NE(fs::read_file(data / "bookmarks.json").value_or("").find("Kept"), std::string::npos);
  }
  if (skipped_mount) GTEST_SKIP() << "a mount needs root; the other ways were tried";
}

TEST(TwoProcesses, ToolsOnOtherDataFoldersRunSideBySide) {
  Env env;
  Child a(env.args(env.root.path() / "a"), env.root.path());
  Child b(env.args(env.root.path() / "b"), env.root.path());
  EXPECT_EQ(a.request(R"({"op":"start"})"), json::Value(true));
  EXPECT_EQ(b.request(R"({"op":"start"})"), json::Value(true));
  EXPECT_EQ(a.request(R"({"op":"exit"})"), json::Value(true));
  EXPECT_EQ(b.request(R"({"op":"exit"})"), json::Value(true));
}

TEST(TwoProcesses, AKilledRunIsReportedByTheNextStart) {
  Env env;
  auto data = env.root.path() / "data";
  {
    Child app(env.args(data), env.root.path());
    EXPECT_EQ(app.request(R"({"op":"start"})"), json::Value(true));
    app.kill_hard();
  }
  EXPECT_EQ(fs::read_file(data / "run.json").value_or(""),
            R"({"outcome":"unclean","version":null,"started_version":"1.0.0-preview.13"})");
  Child next(env.args(data), env.root.path());
  EXPECT_EQ(start_and_first_line(next), "[RUN] previous run: Unclean (version 1.0.0-preview.13)");
  // The killed run left setup unfinished, so setup opens again.
  auto state = next.request(R"({"op":"state"})");
  EXPECT_NE(window_of(state, "setup"), nullptr);
  EXPECT_EQ(json::write(next.request(R"({"op":"invoke","webview":"setup","cmd":"previous_run"})")),
            R"({"outcome":"unclean","version":"1.0.0-preview.13"})");
  EXPECT_EQ(next.request(R"({"op":"exit"})"), json::Value(true));
}

// SIGTERM (a logout, a shutdown), SIGINT and SIGHUP end the run as closing
// its last window does: the session keeps the tabs, the record says clean,
// and the next start reports a clean run and restores them.
TEST(TwoProcesses, ATerminationSignalEndsTheRunInOrder) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(::strsignal(signal));
    Env env;
    auto data = env.root.path() / "data";
    sfs::create_directories(data);
    ASSERT_TRUE(fs::write_file_bytes(data / "settings.json", R"({"bui_complete":true})"));
    const std::string url = "https://kept.test/";
    {
      Child app(env.args(data), env.root.path());
      EXPECT_EQ(app.request(R"({"op":"start"})"), json::Value(true));
      app.request(R"({"op":"invoke","webview":"main","cmd":"browser_ui_ready"})");
      app.request(R"({"op":"invoke","webview":"main","cmd":"create_tab","args":{"url":")" + url + R"("}})");
      app.send_signal(signal);
      EXPECT_EQ(app.wait_exit(), 0);
    }
    EXPECT_EQ(fs::read_file(data / "run.json").value_or(""),
              R"({"outcome":"clean","version":null,"started_version":"1.0.0-preview.13"})");
    EXPECT_NE(fs::read_file(data / "session.json").value_or("").find(url), std::string::npos);
    Child next(env.args(data), env.root.path());
    EXPECT_EQ(start_and_first_line(next), "[RUN] previous run: Clean (version 1.0.0-preview.13)");
    next.request(R"({"op":"invoke","webview":"main","cmd":"browser_ui_ready"})");
    auto tabs = next.request(R"({"op":"invoke","webview":"main","cmd":"get_tabs"})");
    EXPECT_NE(json::write(tabs).find(url), std::string::npos) << json::write(tabs);
    EXPECT_EQ(json::write(next.request(R"({"op":"invoke","webview":"main","cmd":"previous_run"})")),
              R"({"outcome":"clean","version":"1.0.0-preview.13"})");
    EXPECT_EQ(next.request(R"({"op":"exit"})"), json::Value(true));
  }
}

// A signal while every save fails on a full disk still ends the run in
// order: the record says so, and the next start shows no crash.
TEST(TwoProcesses, ATerminationSignalOnAFullDiskIsStillAnOrderlyEnd) {
  fs::testing::SmallDisk disk(512 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
  Env env;
  ASSERT_TRUE(fs::write_file_bytes(disk / "settings.json", R"({"bui_complete":true})"));
  {
    Child app(env.args(disk.path()), env.root.path());
    EXPECT_EQ(app.request(R"({"op":"start"})"), json::Value(true));
    app.request(R"({"op":"invoke","webview":"main","cmd":"browser_ui_ready"})");
    fs::testing::fill_disk(disk);
    app.request(R"({"op":"invoke","webview":"main","cmd":"create_tab","args":{"url":"https://lost.test/"}})");
    app.send_signal(SIGTERM);
    EXPECT_EQ(app.wait_exit(), 0);
  }
  EXPECT_EQ(fs::read_file(disk / "run.json").value_or(""),
            R"({"outcome":"clean","version":null,"started_version":"1.0.0-preview.13"})");
  fs::testing::free_disk(disk);
  Child next(env.args(disk.path()), env.root.path());
  EXPECT_EQ(start_and_first_line(next), "[RUN] previous run: Clean (version 1.0.0-preview.13)");
  EXPECT_EQ(json::write(next.request(R"({"op":"invoke","webview":"main","cmd":"previous_run"})")),
            R"({"outcome":"clean","version":"1.0.0-preview.13"})");
  EXPECT_EQ(next.request(R"({"op":"exit"})"), json::Value(true));
}

}  // namespace
}  // namespace parvello
