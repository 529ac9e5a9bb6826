// Every tab and window command through the real headless tool, killed with
// SIGKILL at points spread over its run: whatever moment the kill hits, every
// tab the run started with is in session.json or closed.json, and a tab
// moved between windows is in one of the two windows the file holds. Once
// the commands have answered, a kill loses none of their changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/fs/fs.h"
#include "platform/json/json.h"
#include "tests/support/headless_app.h"

namespace parvello {
namespace {

namespace sfs = std::filesystem;
using json::Object;
using json::Value;
using testing::HeadlessEnv;
using testing::HeadlessProcess;
using testing::invoke_line;

// The tool on one data folder, driven line by line; killed at the end.
class Tool {
 public:
  // Starts the tool and waits for its reply to `start`, so `started_` is settled before any other
  // line goes out. The test asserts `started()` first, since every later call needs a tool that
  // answers.
  Tool(const HeadlessEnv& env, const sfs::path& data) : tool_(env.args(data), env.root.path()) {
    started_ = tool_.request(R"({"op":"start"})") == Value(true);
  }
  bool started() const { return started_; }
  // The answer once it is no longer pending.
  Value call(const std::string& webview, const std::string& cmd, const Value& args = Object{}) {
    Value reply = tool_.exchange(invoke_line(webview, cmd, args));
    // Polls with the id taken from the latest pending reply, at most 2000 times 5 ms apart, so
    // about ten seconds of sleeping. If the command is still pending then, the pending reply
    // itself is returned, and `ok` reports it as a failure because it has no `ok` member.
    for (int i = 0; i < 2000 && reply.find("pending"); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      reply = tool_.exchange(json::write(Value(Object{{"op", "answer"}, {"id", reply["pending"]}})));
    }
    return reply;
  }
  // Runs a command that has to succeed and unwraps its result. A failure is recorded without
  // stopping the test, and the caller gets a default `Value`.
  Value ok(const std::string& webview, const std::string& cmd, const Value& args = Object{}) {
    Value answer = call(webview, cmd, args);
    EXPECT_TRUE(answer.find("ok")) << cmd << " -> " << json::write(answer);
    return answer.find("ok") ? answer["ok"] : Value();
  }
  // Looks up a tab's id by its address in the window's current list. The first match wins, and an
  // address that is not open there gives an empty string.
  std::string tab(const std::string& window, const std::string& url) {
    const Value tabs = ok(window, "get_tabs");
    for (const auto& t : *tabs.as_array()) {
      if (t["url"] == Value(url)) return *t["id"].as_string();
    }
    return std::string();
  }
  // Asks the tool itself rather than a webview, so the labels include whatever windows it reports;
  // `read_live` filters them.
  std::vector<std::string> windows() {
    std::vector<std::string> out;
    const Value state = tool_.request(R"({"op":"state"})");
    for (const auto& w : *state["windows"].as_array()) out.push_back(*w["label"].as_string());
    return out;
  }
  // Sends without waiting for the answer; a line without a webview closes
  // the window named by its command as the window system would.
  void send(const std::string& webview, const std::string& cmd, const Value& args) {
    // `cmd` holds a window label here, not a command, and `args` goes unused.
    if (webview.empty()) {
      tool_.send(json::write(Value(Object{{"op", "engine"}, {"window", cmd}, {"event", "destroyed"}})));
      return;
    }
    tool_.send(invoke_line(webview, cmd, args));
  }
  // Reads the answers of `n` sent lines, waiting out pending ones.
  std::vector<Value> answers(std::size_t n) {
    // Replies are collected in the order they are read. If the output ends early the result is
    // shorter than `n`, which the caller has to check.
    std::vector<Value> out;
    for (std::size_t i = 0; i < n; ++i) {
      auto line = tool_.read_line();
      if (!line) break;
      // A line that does not parse becomes a default `Value`, so it still counts as one answer and
      // is rejected later by the check on its content.
      Value reply = json::parse(*line).value_or(Value());
      for (int k = 0; k < 2000 && reply.find("pending"); ++k) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        reply = tool_.exchange(json::write(Value(Object{{"op", "answer"}, {"id", reply["pending"]}})));
      }
      out.push_back(reply);
    }
    return out;
  }
  void kill() { tool_.kill_hard(); }

 private:
  HeadlessProcess tool_;
  bool started_ = false;
};

// What the data folder holds: the session's windows (their tabs' addresses)
// and the closed tabs' addresses.
struct OnDisk {
  std::vector<std::vector<std::string>> windows;
  std::vector<std::string> closed;
  // True for a tab that is open or closed, which is all a tab needs to count as not lost. During a
  // close or a reopen either place is right, depending on when the kill hit.
  bool has(const std::string& url) const {
    for (const auto& w : windows) {
      if (std::find(w.begin(), w.end(), url) != w.end()) return true;
    }
    return std::find(closed.begin(), closed.end(), url) != closed.end();
  }
  // Stricter than `has`: the closed list does not count. It is used for tabs being moved between
  // windows, which nothing in their burst closes.
  bool open(const std::string& url) const {
    for (const auto& w : windows) {
      if (std::find(w.begin(), w.end(), url) != w.end()) return true;
    }
    return false;
  }
};

// Reads both files after the tool is dead and checks that each one parses. A missing
// `session.json` is a failure, because `{}` has no `windows`, while a missing `closed.json` stands
// for an empty list. Text cut off by a kill fails to parse, becomes a default `Value` and fails
// the same expectation.
OnDisk read_disk(const sfs::path& data) {
  OnDisk disk;
  const Value session = json::parse(fs::read_file(data / "session.json").value_or("{}")).value_or(Value());
  EXPECT_TRUE(session.find("windows")) << "session.json is not whole";
  if (session.find("windows")) {
    for (const auto& w : *session["windows"].as_array()) {
      std::vector<std::string> urls;
      for (const auto& t : *w["tabs"].as_array()) urls.push_back(*t["url"].as_string());
      disk.windows.push_back(std::move(urls));
    }
  }
  const Value closed = json::parse(fs::read_file(data / "closed.json").value_or(R"({"items":[]})")).value_or(Value());
  EXPECT_TRUE(closed.find("items")) << "closed.json is not whole";
  if (closed.find("items")) {
    for (const auto& t : *closed["items"].as_array()) disk.closed.push_back(*t["url"].as_string());
  }
  return disk;
}

// The first tabs: six in `main`, two in a second window, and three closed.
const std::vector<std::string> kMainTabs = {"https://m0.test/", "https://m1.test/", "https://m2.test/",
                                            "https://m3.test/", "https://m4.test/", "https://m5.test/"};
// No address occurs twice across the three lists, so an address alone tells which starting tab is
// meant, in the files as well as in the running tool.
const std::vector<std::string> kOtherTabs = {"https://w0.test/", "https://w1.test/"};
const std::vector<std::string> kClosedTabs = {"https://c0.test/", "https://c1.test/", "https://c2.test/"};

// What a burst needs from one run: the second window's label and the ids of the eight tabs left
// open. The tabs closed during setup have no entry in `ids`.
struct Strips {
  std::string other;
  std::map<std::string, std::string> ids;  // address -> tab id
};

// Builds the starting state through `ok`, so each step is answered before the next is sent and the
// whole state is in place before the burst. Ids and the window label come from this run's own
// answers, so the result must not be reused for another trial.
Strips set_up(Tool& run) {
  Strips s;
  run.ok("main", "browser_ui_ready");
  for (const auto& url : kClosedTabs) run.ok("main", "create_tab", Value(Object{{"url", url}}));
  // All three tabs are opened before the first is closed, and they are closed in list order, so c2
  // is the most recently closed one. This gives the reopen rows something to bring back.
  for (const auto& url : kClosedTabs) run.ok("main", "close_tab", Value(Object{{"tabId", run.tab("main", url)}}));
  for (const auto& url : kMainTabs) s.ids[url] = *run.ok("main", "create_tab", Value(Object{{"url", url}}))["id"].as_string();
  s.other = *run.ok("main", "create_window").as_string();
  run.ok(s.other, "browser_ui_ready");
  for (const auto& url : kOtherTabs) {
    s.ids[url] = *run.ok(s.other, "create_tab", Value(Object{{"url", url}}))["id"].as_string();
  }
  return s;
}

// One line of a burst: the webview that sends it, the command, its arguments.
struct Line {
  std::string webview;
  std::string cmd;
  Value args;
};

// One case of the test: a burst built from the ids of the current run, and the number of part-way
// kills. A row with `kills` = 12 runs 13 times, as trial 0 lets the burst finish.
struct Row {
  const char* name;
  std::function<std::vector<Line>(const Strips&)> burst;
  // The tabs that move between windows: each must stay in the file.
  std::vector<std::string> moving = {};
  int kills = 4;
};

// Adds the tab's id to any further arguments. `at` throws for an address without an id, so a burst
// can name only tabs that setup left open.
Value tab_args(const Strips& s, const std::string& url, Object more = {}) {
  more.set("tabId", s.ids.at(url));
  return Value(std::move(more));
}

std::vector<Row> rows() {
  // Makes a burst that sends the same command from `main` once per address. The inner lambda
  // copies its captures because it runs long after this call has returned, when the ids are known.
  const auto each = [](const char* cmd, std::vector<std::string> urls, Object more = {}) {
    return [cmd, urls, more](const Strips& s) {
      std::vector<Line> lines;
      for (const auto& url : urls) lines.push_back({"main", cmd, tab_args(s, url, more)});
      return lines;
    };
  };
  const std::vector<std::string> four = {kMainTabs[0], kMainTabs[1], kMainTabs[2], kMainTabs[3]};
  return {
      {"create_tab",
       [](const Strips&) {
         return std::vector<Line>{{"main", "create_tab", Value(Object{{"url", "https://n0.test/"}})},
                                  {"main", "create_tab", Value(Object{{"url", "https://n1.test/"}})}};
       }},
      {"close_tab", each("close_tab", four), {}, 12},
      {"close_other_tabs", each("close_other_tabs", {kMainTabs[0]}), {}, 12},
      {"close_tabs_to_right", each("close_tabs_to_right", {kMainTabs[0]}), {}, 12},
      {"reopen_tab",
       [](const Strips&) {
         return std::vector<Line>{{"main", "reopen_tab", Value(Object{})}, {"main", "reopen_tab", Value(Object{})}};
       },
       {}, 12},
      {"move_tab", each("move_tab", {kMainTabs[5], kMainTabs[4]}, Object{{"index", 0}})},
      {"duplicate_tab", each("duplicate_tab", {kMainTabs[0], kMainTabs[1]})},
      {"set_tab_pinned", each("set_tab_pinned", {kMainTabs[2], kMainTabs[3]}, Object{{"pinned", true}})},
      {"set_tab_muted", each("set_tab_muted", {kMainTabs[0], kMainTabs[1]}, Object{{"muted", true}})},
      {"set_tab_group", each("set_tab_group", {kMainTabs[0], kMainTabs[1]}, Object{{"groupName", "G"}, {"remove", false}})},
      {"activate_tab", each("activate_tab", {kMainTabs[0]})},
      {"reopen_tab between closes",
       [](const Strips& s) {
         // Two closes on top of the three tabs closed in setup make five closed tabs, but there
         // are six reopens. If each takes one tab, the last finds the list empty, and trial 0
         // still expects an `ok` answer from it.
         return std::vector<Line>{{"main", "close_tab", tab_args(s, kMainTabs[0])},
                                  {"main", "reopen_tab", Value(Object{})},
                                  {"main", "close_tab", tab_args(s, kMainTabs[1])},
                                  {"main", "reopen_tab", Value(Object{})},
                                  {"main", "reopen_tab", Value(Object{})},
                                  {"main", "reopen_tab", Value(Object{})},
                                  {"main", "reopen_tab", Value(Object{})},
                                  {"main", "reopen_tab", Value(Object{})}};
       },
       {}, 12},
      {"window close",
       [](const Strips& s) {
         // The empty webview makes `send` report the second window as destroyed. The reopen
         // follows without waiting, so a kill can land while both changes are under way.
         return std::vector<Line>{{"", s.other, Value()}, {"main", "reopen_tab", Value(Object{})}};
       },
       {}, 12},
      {"create_window",
       [](const Strips&) {
         return std::vector<Line>{{"main", "create_window", Value(Object{})}, {"main", "create_window", Value(Object{})}};
       }},
      {"move_tab_to_window",
       [four](const Strips& s) {
         std::vector<Line> lines;
         // Three lines per tab, twelve in all. The drop is sent by the receiving window and names
         // no tab, so it has to come between the begin and the end of that tab's drag.
         for (const auto& url : four) {
           lines.push_back({"main", "move_tab_to_window", tab_args(s, url, Object{{"window", s.other}, {"index", 0}})});
         }
         return lines;
       },
       four, 12},
      {"move_tab_to_new_window", each("move_tab_to_new_window", four), four, 12},
      {"drop_tab_into_window",
       [four](const Strips& s) {
         std::vector<Line> lines;
         for (const auto& url : four) {
           lines.push_back({"main", "begin_tab_drag", tab_args(s, url)});
           lines.push_back({s.other, "drop_tab_into_window", Value(Object{{"index", 1}})});
           lines.push_back({"main", "end_tab_drag", Value(Object{})});
         }
         return lines;
       },
       four, 12},
  };
}

// The tabs of every window that shows tabs, and the closed list, as the
// running tool has them: what the files must hold once it answered.
struct Live {
  std::vector<std::multiset<std::string>> windows;
  std::vector<std::string> closed;
};

Live read_live(Tool& run) {
  Live live;
  for (const auto& label : run.windows()) {
    if (label != "main" && !label.starts_with("window-")) continue;
    std::multiset<std::string> tabs;
    const Value list = run.ok(label, "get_tabs");
    for (const auto& t : *list.as_array()) {
      tabs.insert(*t["url"].as_string() + (t["pinned"] == Value(true) ? " pinned" : "") +
                  (t["muted"] == Value(true) ? " muted" : "") +
                  (t["group_name"].as_string() ? " group " + *t["group_name"].as_string() : ""));
    }
    if (!tabs.empty()) live.windows.push_back(std::move(tabs));
  }
  const Value closed = run.ok("main", "get_closed_tabs");
  for (const auto& t : *closed.as_array()) live.closed.push_back(*t["url"].as_string());
  return live;
}

// Builds the same strings from the file as `read_live` does from the running tool. The two must
// change together, or equal windows will no longer compare equal.
Live live_on_disk(const sfs::path& data) {
  Live disk;
  const Value session = json::parse(fs::read_file(data / "session.json").value_or("{}")).value_or(Value());
  for (const auto& w : *session["windows"].as_array()) {
    std::multiset<std::string> tabs;
    for (const auto& t : *w["tabs"].as_array()) {
      tabs.insert(*t["url"].as_string() + (t["pinned"] == Value(true) ? " pinned" : "") +
                  (t["muted"] == Value(true) ? " muted" : "") +
                  (t["group_name"].as_string() ? " group " + *t["group_name"].as_string() : ""));
    }
    disk.windows.push_back(std::move(tabs));
  }
  disk.closed = read_disk(data).closed;
  return disk;
}

TEST(KilledRuns, EveryTabIsInSessionOrClosedAtAnyKillAndNoAnsweredChangeIsLost) {
  HeadlessEnv env;
  int kills = 0;
  for (const Row& row : rows()) {
    SCOPED_TRACE(row.name);
    // The first run answers every line and measures how long the burst
    // takes; the kills are spread over that time.
    std::chrono::microseconds span{0};
    // Trial 0 has to come first because it sets `span` for the others. Each trial gets its own
    // folder and its own tool, so nothing a kill leaves behind reaches the next one.
    for (int trial = 0; trial <= row.kills; ++trial) {
      SCOPED_TRACE("kill " + std::to_string(trial));
      const sfs::path data = env.root.path() / (std::string(row.name) + "-" + std::to_string(trial));
      sfs::create_directories(data);
      // Written before the tool is started on this folder, so the setting is there from its first
      // read.
      ASSERT_TRUE(fs::write_file_bytes(data / "settings.json", R"({"bui_complete":true})"));
      Tool run(env, data);
      ASSERT_TRUE(run.started());
      const Strips setup = set_up(run);
      const std::vector<Line> burst = row.burst(setup);
      const auto sent = std::chrono::steady_clock::now();
      // The whole burst goes out without reading a reply, so that a kill can fall between commands
      // or in the middle of one.
      for (const Line& line : burst) run.send(line.webview, line.cmd, line.args);
      if (trial == 0) {
        const auto answers = run.answers(burst.size());
        span = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - sent);
        ASSERT_EQ(answers.size(), burst.size());
        // An answer is good as an object with `ok` or as a plain `true`.
        for (const auto& a : answers) EXPECT_TRUE(a.find("ok") || a == Value(true)) << json::write(a);
        // A new window shows its tab once its interface is ready; the file
        // holds it from the answer on, which the comparison below shows.
        const Live live = read_live(run);
        // The tool gets no chance to save on exit, so the comparison sees only what was already
        // written when the answers came.
        run.kill();
        const Live disk = live_on_disk(data);
        EXPECT_EQ(disk.closed, live.closed);
        // Windows are matched by content, not by position, and extra windows in the file are
        // allowed. The closed list above is compared in order.
        for (const auto& tabs : live.windows) {
          EXPECT_NE(std::find(disk.windows.begin(), disk.windows.end(), tabs), disk.windows.end())
              << "an answered window is not in session.json: " << *tabs.begin();
        }
      } else {
        // With a span of 2400 µs and 12 kills, trial 1 waits 200 µs and trial 12 the full 2400 µs.
        // Multiplying before dividing keeps the integer rounding small.
        std::this_thread::sleep_for(span * trial / row.kills);
        run.kill();
        ++kills;
      }
      // Runs for trial 0 as well as for the killed trials. Only tabs from setup are checked; those
      // a burst creates may be missing when the kill comes before their answer.
      const OnDisk disk = read_disk(data);
      for (const auto& url : kMainTabs) EXPECT_TRUE(disk.has(url)) << url << " is in neither file";
      for (const auto& url : kOtherTabs) EXPECT_TRUE(disk.has(url)) << url << " is in neither file";
      for (const auto& url : kClosedTabs) EXPECT_TRUE(disk.has(url)) << url << " is in neither file";
      for (const auto& url : row.moving) EXPECT_TRUE(disk.open(url)) << url << " moved into no window";
    }
  }
  std::printf("[ killed ] %d runs killed part way\n", kills);
}

}  // namespace
}  // namespace parvello
