// The headless tool started on one data directory, with the requests every
// suite makes of it: commands of a webview, events, the log, the recorded
// engine calls, injected engine events and virtual time. Suites derive from
// it to add their own readings.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/json/json.h"
#include "tests/support/headless_process.h"

namespace parvello::testing {

// The request line that invokes `cmd` from `webview`.
inline std::string invoke_line(const std::string& webview, const std::string& cmd, const json::Value& args) {
  return json::write(json::Value(json::Object{{"op", "invoke"}, {"webview", webview}, {"cmd", cmd}, {"args", args}}));
}
// The same from `main`.
inline std::string invoke_line(const std::string& cmd, const json::Value& args = json::Object{}) {
  return invoke_line("main", cmd, args);
}

class HeadlessApp {
 public:
  // Starts the tool (`start` holds further members of the start request,
  // such as "endpoints"); `main` listens to `events`, and the events sent
  // while starting are dropped.
  HeadlessApp(const HeadlessEnv& env, const std::filesystem::path& data, const std::vector<std::string>& events = {},
              const json::Object& start = {})
      : process_(env.args(data), env.root.path()) {
    json::Value line = json::Object{{"op", "start"}};
    for (const auto& [key, value] : start) line.set(key, value);
    started_ = process_.request(json::write(line)) == json::Value(true);
    listen("main", events);
  }
  ~HeadlessApp() {
    if (started_) process_.request(R"({"op":"exit"})");
  }
  HeadlessApp(const HeadlessApp&) = delete;
  HeadlessApp& operator=(const HeadlessApp&) = delete;

  bool started() const { return started_; }
  // Ends the process with SIGKILL, as a crash or a power cut would.
  void kill() {
    if (!started_) return;
    started_ = false;
    process_.kill_hard();
  }
  // Ends the run in order (the exit hook runs) and waits for the process;
  // its exit status, if it ended.
  std::optional<int> exit() {
    if (!started_) return std::nullopt;
    started_ = false;
    process_.request(R"({"op":"exit"})");
    return process_.wait_exit();
  }

  void listen(const std::string& webview, const std::vector<std::string>& events) {
    if (events.empty()) return;
    for (const auto& name : events) {
      process_.request(invoke_line(webview, "plugin:event|listen", json::Object{{"event", name}}));
    }
    all_events();
  }

  // The command's answer: {"ok":…}, {"err":…} or {"pending":…}.
  json::Value call(const std::string& cmd, const json::Value& args = json::Object{},
                   const std::string& webview = "main") {
    return process_.exchange(invoke_line(webview, cmd, args));
  }
  json::Value ok(const std::string& cmd, const json::Value& args = json::Object{},
                 const std::string& webview = "main") {
    auto answer = call(cmd, args, webview);
    EXPECT_TRUE(answer.find("ok")) << cmd << " -> " << json::write(answer);
    return answer.find("ok") ? answer["ok"] : json::Value();
  }
  std::string err(const std::string& cmd, const json::Value& args = json::Object{},
                  const std::string& webview = "main") {
    auto answer = call(cmd, args, webview);
    EXPECT_TRUE(answer.find("err")) << cmd << " -> " << json::write(answer);
    return answer["err"].as_string() ? *answer["err"].as_string() : "";
  }
  // What a call that answered {"pending":id} answers now (pending again
  // while its work goes on).
  json::Value answer(const json::Value& pending) {
    return process_.exchange(json::write(json::Value(json::Object{{"op", "answer"}, {"id", pending["pending"]}})));
  }
  // The command's answer once it is no longer pending: the work behind a
  // pending answer runs on the tool's own threads, so it is asked again until
  // it answers. The bound only ends a wait on a hung tool.
  json::Value settled_call(const std::string& cmd, const json::Value& args = json::Object{},
                           const std::string& webview = "main") {
    auto reply = call(cmd, args, webview);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (reply.find("pending") && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      reply = answer(reply);
    }
    return reply;
  }

  // Every event sent since the last look: [{"event","target","payload"}].
  std::vector<json::Value> all_events() {
    auto list = process_.request(R"({"op":"events"})");
    return list.as_array() ? *list.as_array() : std::vector<json::Value>{};
  }
  std::vector<std::string> log() {
    std::vector<std::string> out;
    auto lines = process_.request(R"({"op":"log"})");
    if (lines.as_array()) {
      for (const auto& l : *lines.as_array()) out.push_back(*l.as_string());
    }
    return out;
  }
  // The recorded engine calls named `op`: [{"target","op","detail"}].
  std::vector<json::Value> recorded_calls(const std::string& op) {
    std::vector<json::Value> out;
    auto list = process_.request(R"({"op":"calls"})");
    if (!list.as_array()) return out;
    for (const auto& c : *list.as_array()) {
      if (c["op"] == json::Value(op)) out.push_back(c);
    }
    return out;
  }
  // Injects an engine event into `webview` (none: the application's).
  json::Value engine(const std::string& webview, const std::string& event, json::Value members) {
    members.set("op", "engine");
    if (!webview.empty()) members.set("webview", webview);
    members.set("event", event);
    return process_.request(json::write(members));
  }
  json::Value state() { return process_.request(R"({"op":"state"})"); }
  // Moves the tool's virtual clock on.
  void advance(std::uint64_t ms) {
    process_.request(json::write(json::Value(json::Object{{"op", "advance"}, {"ms", ms}})));
  }
  // The new tab's id.
  std::string open_tab(const std::string& url, const std::string& window = "main") {
    auto tab = ok("create_tab", json::Object{{"url", url}}, window);
    return tab["id"].as_string() ? *tab["id"].as_string() : "";
  }

 protected:
  HeadlessProcess& process() { return process_; }

 private:
  HeadlessProcess process_;
  bool started_ = false;
};

}  // namespace parvello::testing
