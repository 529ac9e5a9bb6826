// Downloads and bookmark files through the real headless tool: the engine's
// download events injected into a tab of `main`, the progress tick on
// virtual time, the user's controls, and the import and export commands.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "platform/fs/fs.h"
#include "platform/fs/inode_reusing_disk.h"
#include "platform/json/json.h"
#include "tests/support/headless_app.h"

namespace parvello {
namespace {

namespace sfs = std::filesystem;
using json::Object;
using json::Value;
using testing::HeadlessEnv;

std::string bytes_of(const sfs::path& p) { return fs::read_file(p).value_or("<missing>"); }

// What lies under a folder, as paths relative to it, sorted: the regular
// files and links, and folders only where they are empty.
std::vector<std::string> entries_under(const sfs::path& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto it = sfs::recursive_directory_iterator(dir, ec); !ec && it != sfs::recursive_directory_iterator(); it.increment(ec)) {
    const auto status = it->symlink_status();
    if (sfs::is_directory(status) && !sfs::is_empty(it->path())) continue;
    out.push_back(it->path().lexically_relative(dir).string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Whether `entry` is what a download to `name` writes while it runs: its
// file in the folder of its own.
bool is_written_file(const std::string& entry, const std::string& name) {
  const auto slash = entry.find('/');
  return slash != std::string::npos && entry.substr(0, slash).starts_with(name + ".parvello-part-") &&
         entry.substr(slash + 1) == name + ".download";
}

std::size_t count_of(const std::vector<std::string>& events, const std::string& name) {
  return static_cast<std::size_t>(std::count(events.begin(), events.end(), name));
}

class App : public testing::HeadlessApp {
 public:
  App(const HeadlessEnv& env, const sfs::path& data)
      : HeadlessApp(env, data, {"downloads-changed", "bookmarks-changed"}) {
    call("create_tab", Object{{"url", "https://h.test/"}});
    events();
  }

  // The answer ({"ok":…} or {"err":…}), waiting out a pending one.
  Value call(const std::string& cmd, const Value& args = Object{}) { return settled_call(cmd, args); }
  // The first answer as the tool gives it, pending included.
  Value first_answer(const std::string& cmd) { return HeadlessApp::call(cmd); }
  Value answer_of(const Value& pending) { return HeadlessApp::answer(pending); }
  Value ok(const std::string& cmd, const Value& args = Object{}) {
    auto answer = call(cmd, args);
    EXPECT_TRUE(answer.find("ok")) << cmd << " -> " << json::write(answer);
    return answer.find("ok") ? answer["ok"] : Value();
  }
  // An engine event on a tab, tab-1 unless named.
  Value engine(Object request, const std::string& tab = "tab-1") {
    request.set("op", "engine");
    request.set("webview", tab);
    return process().request(json::write(Value(std::move(request))));
  }
  Value request(const std::string& line) { return process().request(line); }
  // "name@target" of the events since the last look.
  std::vector<std::string> events() {
    std::vector<std::string> out;
    for (const auto& e : all_events()) {
      std::string target = e["target"].as_string() ? *e["target"].as_string() : "*";
      out.push_back((e["event"].as_string() ? *e["event"].as_string() : "?") + "@" + target);
    }
    return out;
  }
  // Requested, then the operation: gives the download key.
  std::uint64_t start(const std::string& url, const std::string& destination, std::optional<std::uint64_t> total = {},
                      const std::string& tab = "tab-1") {
    auto requested = engine(Object{{"event", "download-requested"}, {"url", url}, {"destination", destination}}, tab);
    const std::uint64_t key = requested["id"].as_u64().value_or(0);
    Object starting{{"event", "download-starting"}, {"url", url}, {"id", key}};
    if (total) starting.set("total", *total);
    engine(std::move(starting), tab);
    return key;
  }
  // Waits for a progress pass that began after this call.
  void next_tick() {
    events();
    while (count_of(events(), "downloads-changed@*") == 0) advance(250);
  }
};

class DownloadsHeadless : public ::testing::Test {
 protected:
  sfs::path data() const { return env.root.path() / "data"; }
  sfs::path folder() const { return env.root.path() / "dl"; }
  void set_folder(const std::string& dir) {
    sfs::create_directories(data());
    ASSERT_TRUE(fs::write_file_bytes(data() / "settings.json",
                                     R"({"bui_complete":true,"download_dir":)" + json::write(Value(dir)) + "}"));
  }
  Value downloads(App& app) { return app.ok("get_downloads"); }
  HeadlessEnv env;
};

TEST_F(DownloadsHeadless, FolderNamesTicksAndSpeed) {
  set_folder(folder().string());
  sfs::create_directories(folder());
  ASSERT_TRUE(fs::write_file_bytes(folder() / "b.pdf", "already here"));
  App app(env, data());
  ASSERT_TRUE(app.started());

  // Idle: the tick still reaches every window, four times a second. Its
  // thread sleeps on virtual time once it runs, which a busy machine may do
  // late: time moves until the first tick, then one second is counted.
  while (count_of(app.events(), "downloads-changed@*") == 0) app.advance(250);
  app.advance(1000);
  EXPECT_EQ(count_of(app.events(), "downloads-changed@*"), 4u);

  app.start("https://h.test/b.pdf", "/home/u/Downloads/b.pdf", 1000);
  auto list = downloads(app);
  ASSERT_EQ(list.as_array()->size(), 1u);
  EXPECT_EQ(list[0]["path"], Value((folder() / "b (1).pdf").string()));
  EXPECT_EQ(list[0]["fileName"], Value("b (1).pdf"));
  EXPECT_EQ(bytes_of(folder() / "b.pdf"), "already here");

  // 500 bytes in 250 ms.
  app.engine(Object{{"event", "download-progress"}, {"id", 1}, {"received", 500}});
  app.advance(250);
  list = downloads(app);
  EXPECT_EQ(list[0]["received"], Value(500));
  EXPECT_EQ(list[0]["total"], Value(1000));
  EXPECT_EQ(list[0]["speed"], Value(2000));
  EXPECT_EQ(list, *json::parse(*fs::read_file(data() / "downloads.json")).value().find("items"));

  // A stalled transfer keeps its rate, and its record is not written again:
  // the file is still the one linked before the stall (a rewrite replaces it).
  const sfs::path before_stall = data() / "downloads.json.before-stall";
  sfs::create_hard_link(data() / "downloads.json", before_stall);
  app.advance(1000);
  EXPECT_EQ(downloads(app)[0]["speed"], Value(2000));
  EXPECT_TRUE(sfs::equivalent(data() / "downloads.json", before_stall));
  sfs::remove(before_stall);
  // Completion: the bytes the engine wrote, whatever the last tick read (a
  // resumption answered with another, shorter file ends at 800 of the
  // 1000 announced first); the rate goes.
  app.engine(Object{{"event", "download-progress"}, {"id", 1}, {"received", 800}, {"total", 800}});
  app.engine(Object{{"event", "download-finished"}, {"url", "https://h.test/b.pdf"}, {"id", 1}, {"success", true}});
  list = downloads(app);
  EXPECT_EQ(list[0]["state"], Value("done"));
  EXPECT_EQ(list[0]["received"], Value(800));
  EXPECT_EQ(list[0]["total"], Value(800));
  EXPECT_EQ(list[0]["speed"], Value());
  auto events = app.events();
  EXPECT_EQ(count_of(events, "downloads-changed@main"), 1u) << json::write(Value(json::Array(events.begin(), events.end())));
}

TEST_F(DownloadsHeadless, RelativeFolderIsIgnoredWithItsLine) {
  set_folder("downloads");
  App app(env, data());
  app.start("https://h.test/a.zip", "/home/u/Downloads/a.zip");
  EXPECT_EQ(downloads(app)[0]["path"], Value("/home/u/Downloads/a.zip"));
  const auto lines = app.log();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "[DOWNLOAD] ignoring a download folder that is not absolute: downloads"),
            lines.end());
}

// 501 downloads under way: none falls off the list past 500 and Clear
// list leaves every one. Ended by a kill, the next start lists them all
// with their folders, and Clear list then takes them.
TEST_F(DownloadsHeadless, FiveHundredAndOneDownloads) {
  {
    App app(env, data());
    for (int i = 1; i <= 501; ++i) {
      app.engine(Object{{"event", "download-requested"}, {"url", "https://h.test/" + std::to_string(i)},
                        {"destination", (folder() / ("x" + std::to_string(i))).string()}});
    }
    auto list = downloads(app);
    ASSERT_EQ(list.as_array()->size(), 501u);
    EXPECT_EQ(list[0]["id"], Value(1));
    EXPECT_EQ(list[500]["id"], Value(501));
    EXPECT_EQ(app.ok("clear_downloads"), Value());
    EXPECT_EQ(downloads(app), list);
    EXPECT_EQ(entries_under(folder()).size(), 501u);
    app.kill();
  }
  App app(env, data());
  EXPECT_EQ(downloads(app).as_array()->size(), 501u);
  EXPECT_EQ(entries_under(folder()).size(), 501u);
  EXPECT_EQ(app.ok("clear_downloads"), Value());
  EXPECT_EQ(entries_under(folder()), std::vector<std::string>{});
  EXPECT_EQ(bytes_of(data() / "downloads.json"), R"({"next_id":501,"items":[]})");
}

// Clear list takes the downloads that ended, with the folders of those
// that did not finish; one running or paused stays listed, with its
// folder, and can still be cancelled.
TEST_F(DownloadsHeadless, ClearListKeepsTheDownloadsUnderWay) {
  set_folder(folder().string());
  App app(env, data());
  for (const std::string name : {"failed", "running", "paused", "done"}) {
    const auto key = app.start("https://h.test/" + name, "/home/u/Downloads/" + name, 100);
    app.engine(Object{{"event", "download-progress"}, {"id", key}, {"received", 40}, {"writeFile", true}});
  }
  app.engine(Object{{"event", "download-state"}, {"id", 1}, {"state", "interrupted"}, {"reason", 14}});
  app.engine(Object{{"event", "download-finished"}, {"url", "https://h.test/failed"}, {"id", 1}, {"reason", 14}});
  EXPECT_EQ(app.ok("control_download", Object{{"id", 3}, {"action", "pause"}}), Value());
  app.engine(Object{{"event", "download-finished"}, {"url", "https://h.test/done"}, {"id", 4}, {"success", true}});
  app.next_tick();

  EXPECT_EQ(app.ok("clear_downloads"), Value());
  auto list = downloads(app);
  ASSERT_EQ(list.as_array()->size(), 2u) << json::write(list);
  EXPECT_EQ(list[0]["id"], Value(2));
  EXPECT_EQ(list[0]["state"], Value("running"));
  EXPECT_EQ(list[1]["id"], Value(3));
  EXPECT_EQ(list[1]["state"], Value("paused"));
  const auto left = entries_under(folder());
  ASSERT_EQ(left.size(), 3u) << json::write(Value(json::Array(left.begin(), left.end())));
  EXPECT_EQ(left[0], "done");
  EXPECT_TRUE(is_written_file(left[1], "paused")) << left[1];
  EXPECT_TRUE(is_written_file(left[2], "running")) << left[2];

  EXPECT_EQ(app.ok("control_download", Object{{"id", 2}, {"action", "cancel"}}), Value());
  EXPECT_EQ(downloads(app)[0]["state"], Value("cancelled"));
  EXPECT_EQ(app.ok("clear_downloads"), Value());
  list = downloads(app);
  ASSERT_EQ(list.as_array()->size(), 1u) << json::write(list);
  EXPECT_EQ(list[0]["id"], Value(3));
}

TEST_F(DownloadsHeadless, InterruptionReasonAndSameAddressDownloads) {
  App app(env, data());
  const std::string url = "https://h.test/same.iso";
  const auto first = app.start(url, "/tmp/same-1.iso");
  const auto second = app.start(url, "/tmp/same-2.iso");
  app.engine(Object{{"event", "download-progress"}, {"id", first}, {"received", 40}});
  app.next_tick();
  // More is written after the last progress pass, then it fails: the
  // record keeps what was written by its end.
  app.engine(Object{{"event", "download-progress"}, {"id", first}, {"received", 70}});
  // The older one fails first: its key picks it, not the newest with the address.
  app.engine(Object{{"event", "download-state"}, {"id", first}, {"state", "interrupted"}, {"reason", 3}});
  app.engine(Object{{"event", "download-finished"}, {"url", url}, {"id", first}, {"reason", 3}});
  auto list = downloads(app);
  EXPECT_EQ(list[0]["state"], Value("failed"));
  EXPECT_EQ(list[0]["failure"], Value("not enough disk space"));
  EXPECT_EQ(list[0]["received"], Value(70));
  EXPECT_EQ(list[1]["state"], Value("running"));
  auto events = app.events();
  EXPECT_GE(count_of(events, "downloads-changed@main"), 1u);
  app.engine(Object{{"event", "download-finished"}, {"url", url}, {"id", second}, {"success", true}});
  EXPECT_EQ(downloads(app)[1]["state"], Value("done"));
}

TEST_F(DownloadsHeadless, PauseResumeAndCancel) {
  set_folder(folder().string());
  App app(env, data());
  const auto written = app.start("https://h.test/w.bin", "/home/u/Downloads/w.bin", 100);
  app.engine(Object{{"event", "download-progress"}, {"id", written}, {"received", 40}, {"writeFile", true}});
  // Written into a folder of its own, not under its name.
  const auto during = entries_under(folder());
  ASSERT_EQ(during.size(), 1u);
  EXPECT_TRUE(is_written_file(during[0], "w.bin")) << during[0];

  EXPECT_EQ(app.ok("control_download", Object{{"id", 1}, {"action", "pause"}}), Value());
  EXPECT_EQ(downloads(app)[0]["state"], Value("paused"));
  EXPECT_EQ(app.ok("control_download", Object{{"id", 1}, {"action", "resume"}}), Value());
  EXPECT_EQ(downloads(app)[0]["state"], Value("running"));
  app.events();
  // The engine's Finished (reason 26) comes inside the cancel; the record
  // still ends cancelled and what the download wrote goes, with its folder.
  EXPECT_EQ(app.ok("control_download", Object{{"id", 1}, {"action", "cancel"}}), Value());
  auto list = downloads(app);
  EXPECT_EQ(list[0]["state"], Value("cancelled"));
  EXPECT_EQ(entries_under(folder()), std::vector<std::string>{});
  EXPECT_EQ(count_of(app.events(), "downloads-changed@*"), 1u);

  // A file at the path that the download never wrote is left alone.
  app.start("https://h.test/f.bin", "/home/u/Downloads/f.bin");
  ASSERT_TRUE(fs::write_file_bytes(folder() / "f.bin", "foreign"));
  EXPECT_EQ(app.ok("control_download", Object{{"id", 2}, {"action", "cancel"}}), Value());
  EXPECT_EQ(downloads(app)[1]["state"], Value("cancelled"));
  EXPECT_EQ(bytes_of(folder() / "f.bin"), "foreign");
  EXPECT_EQ(entries_under(folder()), std::vector<std::string>{"f.bin"});

  EXPECT_EQ(app.call("control_download", Object{{"id", 1}, {"action", "pause"}})["err"],
            Value("that download is no longer running"));
  EXPECT_EQ(app.call("control_download", Object{{"id", 99}, {"action", "pause"}})["err"], Value("unknown download"));
  EXPECT_EQ(app.call("open_download", Object{{"id", 99}})["err"], Value("unknown download id"));
  EXPECT_EQ(app.call("reveal_download", Object{{"id", 2}})["ok"], Value());
  EXPECT_EQ(app.call("open_download", Object{{"id", 1}})["err"], Value("that file is no longer where it was saved"));
  EXPECT_EQ(app.call("reveal_download", Object{{"id", 1}})["err"], Value("path doesn't exist"));
}

// The engine asking again for a download it has (as it does when it
// resumes one whose connection dropped) gets the same destination: one
// record, one folder, however often it asks. The first download of a fresh
// profile, into a default folder that does not exist yet, takes the same
// way. Ended by a dropped connection, the download fails with that reason
// and keeps its folder for Remove; completed, its file takes its name.
TEST_F(DownloadsHeadless, OneDownloadIsOneRecordAndOneFolderWhateverTheEngineAsksAgain) {
  for (const bool completes : {false, true}) {
    SCOPED_TRACE(completes ? "its resumption completes" : "the connection is lost");
    const auto home = env.root.path() / (completes ? "home-b" : "home-a");
    const auto downloads_folder = home / "Downloads";
    const auto proposed = (downloads_folder / "r.iso").string();
    App app(env, data() / (completes ? "b" : "a"));
    const std::string url = "https://h.test/r.iso";
    auto requested = app.engine(Object{{"event", "download-requested"}, {"url", url}, {"destination", proposed}});
    const auto key = requested["id"].as_u64().value_or(0);
    const Value written_to = requested["destination"];
    ASSERT_TRUE(written_to.as_string());
    // In the download's own folder, reached through the descriptor the
    // browser holds for it.
    EXPECT_TRUE(std::regex_match(*written_to.as_string(), std::regex("/proc/self/fd/[0-9]+/r\\.iso")))
        << *written_to.as_string();
    app.engine(Object{{"event", "download-starting"}, {"url", url}, {"id", key}, {"total", 100}});
    app.engine(Object{{"event", "download-progress"}, {"id", key}, {"received", 40}, {"writeFile", true}});
    for (int again = 0; again < 5; ++again) {
      auto asked = app.engine(Object{{"event", "download-requested"}, {"url", url}, {"destination", proposed}, {"id", key}});
      EXPECT_EQ(asked["destination"], written_to);
      app.engine(Object{{"event", "download-starting"}, {"url", url}, {"id", key}, {"total", 100}});
    }
    auto list = downloads(app);
    ASSERT_EQ(list.as_array()->size(), 1u) << json::write(list);
    EXPECT_EQ(list[0]["path"], Value(proposed));
    auto during = entries_under(downloads_folder);
    ASSERT_EQ(during.size(), 1u) << json::write(Value(json::Array(during.begin(), during.end())));
    EXPECT_TRUE(is_written_file(during[0], "r.iso")) << during[0];

    if (completes) {
      app.engine(Object{{"event", "download-progress"}, {"id", key}, {"received", 100}, {"writeFile", true}});
      app.engine(Object{{"event", "download-finished"}, {"url", url}, {"id", key}, {"success", true}});
      list = downloads(app);
      EXPECT_EQ(list[0]["state"], Value("done"));
      EXPECT_EQ(list[0]["path"], Value(proposed));
      EXPECT_EQ(entries_under(downloads_folder), std::vector<std::string>{"r.iso"});
      EXPECT_EQ(bytes_of(proposed), std::string(100, 'x'));
      continue;
    }
    app.engine(Object{{"event", "download-state"}, {"id", key}, {"state", "interrupted"}, {"reason", 24}});
    app.engine(Object{{"event", "download-finished"}, {"url", url}, {"id", key}, {"reason", 24}});
    list = downloads(app);
    ASSERT_EQ(list.as_array()->size(), 1u);
    EXPECT_EQ(list[0]["state"], Value("failed"));
    EXPECT_EQ(list[0]["failure"], Value("the connection was lost"));
    EXPECT_EQ(entries_under(downloads_folder), during);
    EXPECT_EQ(app.ok("remove_download", Object{{"id", list[0]["id"]}}), Value(true));
    EXPECT_EQ(entries_under(downloads_folder), std::vector<std::string>{});
  }
}

// A download whose folder is a file cannot start: it is refused, and its
// record fails with the reason instead of reading as the user's cancel;
// the file in the folder's place stays as it was.
TEST_F(DownloadsHeadless, ADownloadWhoseFolderIsAFileFailsWithItsReason) {
  sfs::create_directories(folder().parent_path());
  ASSERT_TRUE(fs::write_file_bytes(folder(), "the user's"));
  App app(env, data());
  app.events();
  auto requested = app.engine(Object{{"event", "download-requested"},
                                     {"url", "https://h.test/x.bin"},
                                     {"destination", (folder() / "x.bin").string()}});
  EXPECT_EQ(requested["proceed"], Value(false)) << json::write(requested);
  auto list = downloads(app);
  ASSERT_EQ(list.as_array()->size(), 1u) << json::write(list);
  EXPECT_EQ(list[0]["state"], Value("failed"));
  EXPECT_EQ(list[0]["failure"], Value("the destination is not writable"));
  EXPECT_TRUE(list[0]["finishedAt"].as_u64());
  EXPECT_GE(count_of(app.events(), "downloads-changed@main"), 1u);
  EXPECT_EQ(bytes_of(folder()), "the user's");
}

// Remove on a download under way answers false and leaves it listed with
// its folder, running or paused; killed then, the next start ends it, and
// Remove then takes it with its folder.
TEST_F(DownloadsHeadless, RemoveLeavesADownloadUnderWayListed) {
  set_folder(folder().string());
  {
    App app(env, data());
    const auto key = app.start("https://h.test/k.iso", "/home/u/Downloads/k.iso", 100);
    app.engine(Object{{"event", "download-progress"}, {"id", key}, {"received", 40}, {"writeFile", true}});
    // A progress pass sees the file the engine writes: the one file that
    // may go with the folder.
    app.next_tick();
    for (const std::string state : {"running", "paused"}) {
      if (state == "paused") {
        EXPECT_EQ(app.ok("control_download", Object{{"id", 1}, {"action", "pause"}}), Value());
      }
      EXPECT_EQ(app.ok("remove_download", Object{{"id", 1}}), Value(false)) << state;
      auto list = downloads(app);
      ASSERT_EQ(list.as_array()->size(), 1u) << state;
      EXPECT_EQ(list[0]["state"], Value(state));
    }
    const auto left = entries_under(folder());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(is_written_file(left[0], "k.iso")) << left[0];
    app.kill();
  }
  App app(env, data());
  EXPECT_EQ(downloads(app)[0]["state"], Value("failed"));
  EXPECT_EQ(entries_under(folder()).size(), 1u);
  EXPECT_EQ(app.ok("remove_download", Object{{"id", 1}}), Value(true));
  EXPECT_EQ(entries_under(folder()), std::vector<std::string>{});
  EXPECT_EQ(bytes_of(data() / "downloads.json"), R"({"next_id":1,"items":[]})");
}

// A private window's download is written into a folder of its own like any
// other and reaches its name, without a record.
TEST_F(DownloadsHeadless, APrivateWindowsDownloadTakesTheSameWay) {
  set_folder(folder().string());
  App app(env, data());
  testing::HeadlessApp& host = app;
  const auto window = host.ok("create_private_window");
  ASSERT_TRUE(window.as_string());
  // Both answer once their work on the tool's threads is done.
  EXPECT_EQ(host.settled_call("browser_ui_ready", Object{}, *window.as_string())["ok"], Value("fresh"));
  const auto made = host.settled_call("create_tab", Object{{"url", "https://h.test/"}}, *window.as_string());
  ASSERT_TRUE(made["ok"]["id"].as_string()) << json::write(made);
  const std::string tab = *made["ok"]["id"].as_string();
  const auto key = app.start("https://h.test/p.iso", "/home/u/Downloads/p.iso", 10, tab);
  app.engine(Object{{"event", "download-progress"}, {"id", key}, {"received", 10}, {"writeFile", true}}, tab);
  const auto during = entries_under(folder());
  ASSERT_EQ(during.size(), 1u);
  EXPECT_TRUE(is_written_file(during[0], "p.iso")) << during[0];
  app.engine(Object{{"event", "download-finished"}, {"url", "https://h.test/p.iso"}, {"id", key}, {"success", true}}, tab);
  EXPECT_EQ(entries_under(folder()), std::vector<std::string>{"p.iso"});
  EXPECT_EQ(downloads(app), Value(json::Array{}));
}

// Keys are the program's: a download in each of two tabs, finished in
// either order, ends its own record.
TEST_F(DownloadsHeadless, DownloadsInTwoTabsEachEndTheirOwnRecord) {
  for (const bool first_ends_first : {true, false}) {
    SCOPED_TRACE(first_ends_first ? "first tab's first" : "second tab's first");
    const auto dir = data() / (first_ends_first ? "a" : "b");
    App app(env, dir);
    ASSERT_EQ(app.ok("create_tab", Object{{"url", "https://i.test/"}})["id"], Value("tab-2"));
    const auto one = app.start("https://h.test/one.zip", "/tmp/one.zip", 10, "tab-1");
    const auto two = app.start("https://i.test/two.zip", "/tmp/two.zip", 20, "tab-2");
    EXPECT_NE(one, two);
    const std::vector<std::pair<std::string, std::uint64_t>> order =
        first_ends_first ? std::vector<std::pair<std::string, std::uint64_t>>{{"tab-1", one}, {"tab-2", two}}
                         : std::vector<std::pair<std::string, std::uint64_t>>{{"tab-2", two}, {"tab-1", one}};
    const std::map<std::string, std::string> url_of{{"tab-1", "https://h.test/one.zip"},
                                                    {"tab-2", "https://i.test/two.zip"}};
    const std::map<std::string, std::size_t> row_of{{"tab-1", 0}, {"tab-2", 1}};
    const auto& [first_tab, first_key] = order[0];
    const auto& [second_tab, second_key] = order[1];
    app.engine(Object{{"event", "download-finished"}, {"url", url_of.at(first_tab)}, {"id", first_key}, {"success", true}},
               first_tab);
    auto list = downloads(app);
    EXPECT_EQ(list[row_of.at(first_tab)]["state"], Value("done"));
    EXPECT_EQ(list[row_of.at(second_tab)]["state"], Value("running"));
    app.engine(Object{{"event", "download-finished"}, {"url", url_of.at(second_tab)}, {"id", second_key}, {"success", true}},
               second_tab);
    list = downloads(app);
    EXPECT_EQ(list[0]["state"], Value("done"));
    EXPECT_EQ(list[1]["state"], Value("done"));
  }
}

// A run that ends with downloads under way leaves records that say so at
// the next start, for good; Cancel or Remove then takes the folder such a
// download wrote into, and never a file the user put under its name.
TEST_F(DownloadsHeadless, DownloadsLeftUnderWayEndInterruptedAtTheNextStart) {
  set_folder(folder().string());
  const auto at = [&](const std::string& name) { return folder() / name; };
  {
    App app(env, data());
    for (const std::string name : {"running", "paused", "replaced", "never written", "done"}) {
      const auto key = app.start("https://h.test/" + name, "/home/u/Downloads/" + name, 100);
      if (name != "never written") {
        app.engine(Object{{"event", "download-progress"}, {"id", key}, {"received", 40}, {"writeFile", true}});
      }
    }
    EXPECT_EQ(app.ok("control_download", Object{{"id", 2}, {"action", "pause"}}), Value());
    app.engine(Object{{"event", "download-finished"}, {"url", "https://h.test/done"}, {"id", 5}, {"success", true}});
    app.next_tick();
    EXPECT_EQ(*app.exit(), 0);
  }
  // The finished one took its name; the others are in folders of their own.
  const auto left = entries_under(folder());
  ASSERT_EQ(left.size(), 5u) << json::write(Value(json::Array(left.begin(), left.end())));
  EXPECT_EQ(left[0], "done");
  EXPECT_TRUE(left[1].starts_with("never written.parvello-part-")) << left[1];
  EXPECT_TRUE(is_written_file(left[2], "paused")) << left[2];
  EXPECT_TRUE(is_written_file(left[3], "replaced")) << left[3];
  EXPECT_TRUE(is_written_file(left[4], "running")) << left[4];
  // After the run: the user deletes what one download wrote and saves a
  // file under its name, and saves one where a download never wrote.
  sfs::remove_all(folder() / sfs::path(left[3]).parent_path());
  ASSERT_TRUE(fs::write_file_bytes(at("replaced"), "the user's"));
  ASSERT_TRUE(fs::write_file_bytes(at("never written"), "the user's"));

  Value first_list;
  {
    App app(env, data());
    first_list = downloads(app);
    ASSERT_EQ(first_list.as_array()->size(), 5u);
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(first_list[i]["state"], Value("failed")) << i;
      EXPECT_EQ(first_list[i]["failure"], Value("the transfer was interrupted")) << i;
      EXPECT_TRUE(first_list[i]["finishedAt"].as_u64()) << i;
    }
    EXPECT_EQ(first_list[4]["state"], Value("done"));
    EXPECT_EQ(first_list, *json::parse(bytes_of(data() / "downloads.json")).value().find("items"));
    EXPECT_EQ(app.call("control_download", Object{{"id", 1}, {"action", "pause"}})["err"],
              Value("that download is no longer running"));
    EXPECT_EQ(downloads(app), first_list);
  }
  // Nothing moves at a later start.
  App app(env, data());
  EXPECT_EQ(downloads(app), first_list);
  EXPECT_EQ(app.ok("control_download", Object{{"id", 1}, {"action", "cancel"}}), Value());
  EXPECT_EQ(downloads(app)[0]["state"], Value("failed"));
  EXPECT_EQ(app.ok("remove_download", Object{{"id", 2}}), Value(true));
  EXPECT_EQ(app.ok("remove_download", Object{{"id", 3}}), Value(true));
  EXPECT_EQ(app.ok("control_download", Object{{"id", 4}, {"action", "cancel"}}), Value());
  EXPECT_EQ(app.ok("remove_download", Object{{"id", 4}}), Value(true));
  EXPECT_EQ(app.ok("remove_download", Object{{"id", 5}}), Value(true));
  EXPECT_EQ(app.ok("remove_download", Object{{"id", 1}}), Value(true));
  EXPECT_EQ(entries_under(folder()), (std::vector<std::string>{"done", "never written", "replaced"}));
  EXPECT_EQ(bytes_of(at("replaced")), "the user's");
  EXPECT_EQ(bytes_of(at("never written")), "the user's");
  EXPECT_EQ(bytes_of(data() / "downloads.json"), R"({"next_id":5,"items":[]})");
}

// A download that did not finish, whose file the user deleted before
// saving another under the same name, which the file system gave the same
// inode number: neither Remove nor Clear list takes the new file.
TEST_F(DownloadsHeadless, AFileSavedUnderAnUnfinishedDownloadsNameStaysWithItsInodeReused) {
  fs::testing::InodeReusingDisk disk;
  if (!disk.mounted()) GTEST_SKIP() << "mounting an ext4 image needs root, mkfs.ext4 and a loop device";
  const auto store = disk / "data";
  const auto dl = disk / "dl";
  sfs::create_directories(store);
  ASSERT_TRUE(fs::write_file_bytes(store / "settings.json",
                                   R"({"bui_complete":true,"download_dir":)" + json::write(Value(dl.string())) + "}"));
  const std::vector<std::string> names{"removed.iso", "cleared.iso"};
  {
    App app(env, store);
    for (const auto& name : names) {
      const auto key = app.start("https://h.test/" + name, "/home/u/Downloads/" + name, 100);
      app.engine(Object{{"event", "download-progress"}, {"id", key}, {"received", 40}, {"writeFile", true}});
    }
    app.next_tick();
    EXPECT_EQ(*app.exit(), 0);
  }
  for (const auto& name : names) {
    // What the download wrote, wherever it lies under the folder.
    sfs::path written;
    for (const auto& entry : entries_under(dl)) {
      if (sfs::path(entry).filename().string().starts_with(name) && sfs::is_regular_file(dl / entry)) written = dl / entry;
    }
    ASSERT_FALSE(written.empty()) << name;
    struct stat old {};
    ASSERT_EQ(::stat(written.c_str(), &old), 0);
    sfs::remove(written);
    // The file system hands a new file the lowest free number: files made
    // while a lower one is free are kept aside, until the new file takes
    // the number the download's file had.
    struct stat now {};
    for (int tries = 0; tries < 48; ++tries) {
      ASSERT_TRUE(fs::write_file_bytes(dl / name, "the user's"));
      ASSERT_EQ(::stat((dl / name).c_str(), &now), 0);
      if (now.st_ino == old.st_ino) break;
      sfs::rename(dl / name, disk / ("aside-" + name + "-" + std::to_string(tries)));
    }
    ASSERT_EQ(now.st_ino, old.st_ino) << name << ": the disk did not reuse the inode number";
  }
  App app(env, store);
  EXPECT_EQ(app.ok("remove_download", Object{{"id", 1}}), Value(true));
  EXPECT_EQ(app.ok("clear_downloads"), Value());
  for (const auto& name : names) EXPECT_EQ(bytes_of(dl / name), "the user's") << name;
}

// A downloads.json someone else wrote, whose records and entries name the
// user's own files with their real identities (as this and an earlier
// version write them): Cancel, Remove and Clear list take none of them.
TEST_F(DownloadsHeadless, APlantedRecordRemovesNoneOfTheUsersFiles) {
  sfs::create_directories(data());
  sfs::create_directories(folder() / "Photos");
  std::vector<sfs::path> users;
  for (const std::string name : {"thesis.pdf", "taxes.ods", "Photos/cat.jpg"}) {
    users.push_back(folder() / name);
    ASSERT_TRUE(fs::write_file_bytes(users.back(), "the user's " + name));
  }
  json::Array items, partials;
  for (std::uint64_t id = 1; id <= 3; ++id) {
    const auto& file = users[id - 1];
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    items.push_back(Object{{"id", id}, {"url", "https://h.test/" + file.filename().string()},
                           {"fileName", file.filename().string()}, {"path", file.string()}, {"startedAt", 1},
                           {"state", "running"}});
    partials.push_back(Object{{"id", id}, {"device", static_cast<std::uint64_t>(st.st_dev)},
                              {"inode", static_cast<std::uint64_t>(st.st_ino)}});
  }
  struct stat photos {};
  ASSERT_EQ(::stat((folder() / "Photos").c_str(), &photos), 0);
  items.push_back(Object{{"id", 4}, {"url", "https://h.test/x"}, {"fileName", "x"},
                         {"path", (folder() / "x").string()}, {"startedAt", 1}, {"state", "failed"}});
  partials.push_back(Object{{"id", 4}, {"device", static_cast<std::uint64_t>(photos.st_dev)},
                            {"inode", static_cast<std::uint64_t>(photos.st_ino)}, {"folder", "Photos"}});
  ASSERT_TRUE(fs::write_file_bytes(data() / "downloads.json",
                                   json::write(Value(Object{{"next_id", 4}, {"items", items}, {"partials", partials}}))));
  App app(env, data());
  EXPECT_EQ(app.ok("control_download", Object{{"id", 1}, {"action", "cancel"}}), Value());
  EXPECT_EQ(app.ok("remove_download", Object{{"id", 2}}), Value(true));
  EXPECT_EQ(app.ok("clear_downloads"), Value());
  for (const auto& file : users) EXPECT_EQ(bytes_of(file), "the user's " + sfs::relative(file, folder()).string());
}

// A link put at a running download's name, to one of the user's files: a
// Cancel takes what the download wrote and leaves the link and its file.
TEST_F(DownloadsHeadless, ALiveCancelLeavesALinkAtTheDownloadsNameAndItsFile) {
  set_folder(folder().string());
  App app(env, data());
  const auto key = app.start("https://h.test/v.iso", "/home/u/Downloads/v.iso", 100);
  app.engine(Object{{"event", "download-progress"}, {"id", key}, {"received", 40}, {"writeFile", true}});
  ASSERT_TRUE(fs::write_file_bytes(env.root.path() / "letter.txt", "the user's"));
  // Whatever lies at the name gives way to the link.
  sfs::remove(folder() / "v.iso");
  sfs::create_symlink(env.root.path() / "letter.txt", folder() / "v.iso");
  EXPECT_EQ(app.ok("control_download", Object{{"id", 1}, {"action", "cancel"}}), Value());
  EXPECT_EQ(downloads(app)[0]["state"], Value("cancelled"));
  EXPECT_EQ(entries_under(folder()), std::vector<std::string>{"v.iso"});
  EXPECT_TRUE(sfs::is_symlink(folder() / "v.iso"));
  EXPECT_EQ(bytes_of(env.root.path() / "letter.txt"), "the user's");
}

// A running download's folder moved away and its name taken by a link to
// another folder, or by another folder, holding a file of the name the
// engine writes: the engine, asked again, resumes into the download's own
// folder, and its Cancel deletes, or its completion moves out, only what
// the download wrote; the user's file stays as it was.
TEST_F(DownloadsHeadless, ADownloadsFolderSwappedWhileItRunsKeepsItsOwnFiles) {
  for (const bool link : {true, false}) {
    for (const bool completes : {false, true}) {
      SCOPED_TRACE(std::string(link ? "a link" : "another folder") + (completes ? ", completes" : ", cancelled"));
      const auto root = env.root.path() / (std::string(link ? "link" : "folder") + (completes ? "-done" : "-cancel"));
      const auto downloads_folder = root / "dl";
      sfs::create_directories(root / "data");
      ASSERT_TRUE(fs::write_file_bytes(root / "data" / "settings.json",
                                       R"({"bui_complete":true,"download_dir":)" +
                                           json::write(Value(downloads_folder.string())) + "}"));
      App app(env, root / "data");
      const std::string url = "https://h.test/v.iso";
      const auto key = app.start(url, "/home/u/Downloads/v.iso", 100);
      app.engine(Object{{"event", "download-progress"}, {"id", key}, {"received", 40}, {"writeFile", true}});
      const auto written = entries_under(downloads_folder);
      ASSERT_EQ(written.size(), 1u);
      ASSERT_TRUE(is_written_file(written[0], "v.iso")) << written[0];
      const auto name = sfs::path(written[0]).parent_path();
      sfs::rename(downloads_folder / name, root / "moved");
      const auto users = link ? root / "outside" : downloads_folder / name;
      sfs::create_directories(users);
      ASSERT_TRUE(fs::write_file_bytes(users / "v.iso.download", "the user's"));
      if (link) sfs::create_directory_symlink(users, downloads_folder / name);

      auto asked = app.engine(Object{{"event", "download-requested"}, {"url", url},
                                     {"destination", "/home/u/Downloads/v.iso"}, {"id", key}});
      app.engine(Object{{"event", "download-starting"}, {"url", url}, {"id", key}, {"total", 100}});
      app.engine(Object{{"event", "download-progress"}, {"id", key}, {"received", 100}, {"writeFile", true}});
      EXPECT_EQ(bytes_of(root / "moved" / "v.iso.download"), std::string(100, 'x')) << json::write(asked);
      if (completes) {
        app.engine(Object{{"event", "download-finished"}, {"url", url}, {"id", key}, {"success", true}});
        EXPECT_EQ(downloads(app)[0]["state"], Value("done"));
        EXPECT_EQ(bytes_of(downloads_folder / "v.iso"), std::string(100, 'x'));
      } else {
        EXPECT_EQ(app.ok("control_download", Object{{"id", 1}, {"action", "cancel"}}), Value());
        EXPECT_EQ(downloads(app)[0]["state"], Value("cancelled"));
        EXPECT_FALSE(sfs::exists(downloads_folder / "v.iso"));
      }
      EXPECT_FALSE(sfs::exists(root / "moved" / "v.iso.download"));
      EXPECT_EQ(entries_under(users), std::vector<std::string>{"v.iso.download"});
      EXPECT_EQ(bytes_of(users / "v.iso.download"), "the user's");
    }
  }
}

}  // namespace
}  // namespace parvello

namespace parvello {
namespace {

class BookmarkFilesHeadless : public DownloadsHeadless {
 protected:
  void SetUp() override {
    sfs::create_directories(data());
    ASSERT_TRUE(fs::write_file_bytes(data() / "settings.json", R"({"bui_complete":true})"));
    ::setenv("LOCALAPPDATA", (env.root.path() / "local").string().c_str(), 1);
    ::unsetenv("APPDATA");
  }
  void TearDown() override { ::unsetenv("LOCALAPPDATA"); }
  sfs::path file(const std::string& name, const std::string& bytes) {
    const auto p = env.root.path() / name;
    sfs::create_directories(p.parent_path());
    EXPECT_TRUE(fs::write_file_bytes(p, bytes));
    return p;
  }
};

TEST_F(BookmarkFilesHeadless, ImportEdgeCases) {
  const std::string chromium =
      R"({"roots":{"bookmark_bar":{"name":"Bookmarks bar","children":[)"
      R"({"name":"News","children":[{"name":"N","url":"https://n/","date_added":"13300000000000000"}]},)"
      R"({"name":"","children":[{"name":"U","url":"https://u/"}]}]}}})";
  const auto profile = file("local/Google/Chrome/User Data/Default/Bookmarks", chromium);
  file("local/Google/Chrome/Bookmarks", chromium);
  App app(env, data());

  auto found = app.ok("find_browser_bookmarks");
  ASSERT_EQ(found.as_array()->size(), 1u) << json::write(found);
  EXPECT_EQ(found[0], Value(Object{{"browser", "Google Chrome"}, {"profile", "Default"}, {"path", profile.string()},
                                   {"count", 2}}));
  std::string upper = profile.string();
  upper[upper.size() - 9] = 'b';  // ".../bookmarks"
  EXPECT_EQ(app.call("import_found_bookmarks", Object{{"path", upper}})["err"],
            Value("that bookmarks file was not among the ones found"));
  EXPECT_EQ(app.ok("import_found_bookmarks", Object{{"path", profile.string()}}), Value(2));
  EXPECT_EQ(count_of(app.events(), "bookmarks-changed@*"), 1u);

  const auto own = file("own.json", R"({"entries":[{"url":"https://ab/","folder":" A / /B "}]})");
  EXPECT_EQ(app.ok("import_bookmarks_from_file", Object{{"path", own.string()}}), Value(1));
  app.events();
  const auto bookmarks = app.ok("get_bookmarks");
  const auto folders = app.ok("get_bookmark_folders");
  std::map<std::uint64_t, std::pair<std::string, Value>> by_id;
  for (const auto& f : *folders.as_array()) by_id[*f["id"].as_u64()] = {*f["name"].as_string(), f["parent"]};
  auto path_of = [&](const Value& folder) {
    std::string path;
    for (Value at = folder; at.as_u64();) {
      const auto& [name, parent] = by_id[*at.as_u64()];
      path = path.empty() ? name : name + "/" + path;
      at = parent;
    }
    return path;
  };
  std::map<std::string, std::pair<std::string, Value>> seen;
  for (const auto& b : *bookmarks.as_array()) seen[*b["url"].as_string()] = {path_of(b["folder"]), b["added_at"]};
  EXPECT_EQ(seen["https://n/"].first, "Bookmarks bar/News");
  EXPECT_EQ(seen["https://n/"].second, Value(1655526400000ULL));
  EXPECT_EQ(seen["https://u/"].first, "Bookmarks bar");
  EXPECT_EQ(seen["https://ab/"].first, "A/B");

  // Again: nothing new, still announced, the file untouched.
  sfs::remove(data() / "bookmarks.json");
  EXPECT_EQ(app.ok("import_bookmarks_from_file", Object{{"path", own.string()}}), Value(0));
  EXPECT_EQ(count_of(app.events(), "bookmarks-changed@*"), 1u);
  EXPECT_FALSE(sfs::exists(data() / "bookmarks.json"));
  EXPECT_FALSE(app.call("import_bookmarks_from_file", Object{{"path", (env.root.path() / "none.json").string()}})
                   .find("ok"));
  EXPECT_TRUE(app.events().empty());
}

// An open dialog leaves the call pending, without a thread waiting on it;
// the answer comes with the dialog's.
TEST_F(BookmarkFilesHeadless, AnOpenDialogLeavesTheCallPending) {
  App app(env, data());
  const auto html = file("bookmarks.html", fs::read_file(sfs::path(PARVELLO_SOURCE_DIR) /
                                                           "tests/data/bookmarks/bookmarks.html").value());
  const Value picking = app.first_answer("pick_bookmarks_file");
  ASSERT_TRUE(picking.find("pending")) << json::write(picking);
  EXPECT_TRUE(app.answer_of(picking).find("pending"));
  app.request(json::write(Value(Object{{"op", "engine"}, {"event", "dialog-answer"},
                                       {"paths", json::Array{Value(html.string())}}})));
  EXPECT_EQ(app.answer_of(picking), Value(Object{{"ok", Value(5)}}));

  const Value exporting = app.first_answer("pick_bookmarks_export_path");
  ASSERT_TRUE(exporting.find("pending")) << json::write(exporting);
  app.request(R"({"op":"engine","event":"dialog-answer","paths":null})");
  EXPECT_EQ(app.answer_of(exporting), Value(Object{{"ok", Value()}}));
}

TEST_F(BookmarkFilesHeadless, DialogsAnswerCancelDropAndChoice) {
  App app(env, data());
  const auto html = file("bookmarks.html", fs::read_file(sfs::path(PARVELLO_SOURCE_DIR) /
                                                           "tests/data/bookmarks/bookmarks.html").value());
  app.request(R"({"op":"engine","event":"dialog-answer","paths":null})");
  EXPECT_EQ(app.ok("pick_bookmarks_file"), Value());
  app.request(R"({"op":"engine","event":"dialog-answer","drop":true})");
  EXPECT_EQ(app.call("pick_bookmarks_file")["err"], Value("the file dialog closed without an answer"));
  app.request(json::write(Value(Object{{"op", "engine"}, {"event", "dialog-answer"},
                                       {"paths", json::Array{Value(html.string())}}})));
  EXPECT_EQ(app.ok("pick_bookmarks_file"), Value(5));
  const auto out = env.root.path() / "out" / "export.json";
  sfs::create_directories(out.parent_path());
  app.request(json::write(Value(Object{{"op", "engine"}, {"event", "dialog-answer"},
                                       {"paths", json::Array{Value(out.string())}}})));
  EXPECT_EQ(app.ok("pick_bookmarks_export_path"), Value(5));
  const auto exported = json::parse(bytes_of(out));
  ASSERT_TRUE(exported);
  EXPECT_EQ((*exported)["entries"].as_array()->size(), 5u);
  auto calls = app.request(R"({"op":"calls"})");
  std::size_t dialogs = 0;
  for (const auto& c : *calls.as_array()) dialogs += c["op"] == Value("dialog");
  EXPECT_EQ(dialogs, 4u);
}

// Each dialog starts in the user's home folder (never the program's working
// folder), then where it last took a file from in this run; import and
// export keep a folder each.
TEST_F(BookmarkFilesHeadless, DialogsStartInTheHomeFolderThenTheLastOneUsed) {
  App app(env, data());
  const auto marks = file("in/marks.html", fs::read_file(sfs::path(PARVELLO_SOURCE_DIR) /
                                                           "tests/data/bookmarks/bookmarks.html").value());
  const auto out = env.root.path() / "out" / "export.json";
  sfs::create_directories(out.parent_path());
  const auto started_in = [&app] {
    std::vector<std::string> out;
    const Value calls = app.request(R"({"op":"calls"})");
    for (const auto& c : *calls.as_array()) {
      if (c["op"] == Value("dialog")) out.push_back(*c["detail"].as_string());
    }
    return out;
  };
  const auto answer_next = [&app](const sfs::path& path) {
    app.request(json::write(Value(Object{{"op", "engine"}, {"event", "dialog-answer"},
                                         {"paths", json::Array{Value(path.string())}}})));
  };
  started_in();

  answer_next(marks);
  EXPECT_EQ(app.ok("pick_bookmarks_file"), Value(5));
  answer_next(out);
  EXPECT_EQ(app.ok("pick_bookmarks_export_path"), Value(5));
  EXPECT_EQ(started_in(), (std::vector<std::string>{"open-file  in home", "save-file  in home"}));

  app.request(R"({"op":"engine","event":"dialog-answer","paths":null})");
  EXPECT_EQ(app.ok("pick_bookmarks_export_path"), Value());
  app.request(R"({"op":"engine","event":"dialog-answer","paths":null})");
  EXPECT_EQ(app.ok("pick_bookmarks_file"), Value());
  EXPECT_EQ(started_in(), (std::vector<std::string>{"save-file  in " + out.parent_path().string(),
                                                    "open-file  in " + marks.parent_path().string()}));
}

}  // namespace
}  // namespace parvello
