// The `parvello-headless` protocol: a scripted session, in process and as a
// child process speaking over pipes.
#include "platform/host/headless/headless_driver.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/clock/clock.h"
#include "platform/host/headless/sample_app.h"
#include "tests/support/test_paths.h"

namespace parvello::host::headless {
namespace {

using json::Value;

// A line that does not parse fails the test but still adds a null, so that the later answers keep
// their indexes.
std::vector<Value> answers_of(const std::string& text) {
  std::vector<Value> out;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    auto v = json::parse(line);
    EXPECT_TRUE(v) << line;
    out.push_back(v ? *v : Value());
  }
  return out;
}

// Only `invoke` uses up call ids, counted from 1. The `wait` is the sixth invoke and so gets the
// id 6 that `answer` names further down. Its 500 ms pass in virtual time with the `advance` by
// 1000. The order matters elsewhere too: `open_tab` has to come before the lines that address
// tab-1.
const char* kScript = R"({"op":"start"}
{"op":"invoke","webview":"main","cmd":"plugin:event|listen","args":{"event":"tick"}}
{"op":"invoke","webview":"main","cmd":"sum","args":{"a":2,"b":3}}
{"op":"invoke","webview":"main","cmd":"open_tab","args":{"url":"https://example.org/"}}
{"op":"invoke","webview":"tab-1","cmd":"sum","args":{"a":2,"b":3}}
{"op":"invoke","webview":"main","cmd":"sum","args":{"a":2,"b":3},"origin":"https://evil.example"}
{"op":"invoke","webview":"main","cmd":"wait","args":{"ms":500}}
{"op":"advance","ms":1000}
{"op":"answer","id":6}
{"op":"events"}
{"op":"engine","webview":"tab-1","event":"navigation-starting","url":"blocked:x"}
{"op":"state"}
{"op":"log"}
{"op":"bogus"}
{"op":"exit"}
{"op":"state"}
)";

// Used for the run in process and for the child process, which must answer alike. Answer i belongs
// to line i + 1 of the script. A wrong count returns from here at once, so the indexes below stay
// in range.
void check_session(const std::vector<Value>& a) {
  ASSERT_EQ(a.size(), 15u);  // the line after exit is never read
  EXPECT_EQ(a[0], json::parse(R"({"ok":true})").value());
  // Only the type is checked: which number a listener gets is not part of what this test fixes.
  EXPECT_TRUE(a[1]["ok"].is_u64());
  EXPECT_EQ(a[2], json::parse(R"({"ok":5})").value());
  EXPECT_EQ(a[3], json::parse(R"({"ok":"tab-1"})").value());
  // The same `sum` that gave 5 from main is refused here from tab-1, and in the next answer from
  // main under a foreign origin.
  EXPECT_EQ(a[4], json::parse(R"({"err":"Command sum not allowed by ACL"})").value());
  EXPECT_EQ(a[5], json::parse(R"({"err":"Command sum not allowed by ACL"})").value());
  EXPECT_EQ(a[6], json::parse(R"({"pending":6})").value());
  EXPECT_EQ(a[7], json::parse(R"({"ok":true})").value());
  EXPECT_EQ(a[8], json::parse(R"({"ok":"waited"})").value());
  EXPECT_EQ(a[9], json::parse(R"({"ok":[{"event":"tick","target":null,"payload":{"n":1}}]})").value());
  EXPECT_EQ(a[10], json::parse(R"({"ok":{"decision":"cancel"}})").value());
  const Value& main = a[11]["ok"]["windows"][0];
  EXPECT_EQ(main["label"], Value("main"));
  EXPECT_EQ(main["visible"], Value(true));
  EXPECT_EQ(main["fullscreen"], Value(false));
  EXPECT_EQ(main["width"], Value(1100.0));
  EXPECT_EQ(main["webviews"][0]["label"], Value("main"));
  EXPECT_EQ(main["webviews"][1]["label"], Value("tab-1"));
  EXPECT_EQ(main["webviews"][1]["url"], Value("https://example.org/"));
  EXPECT_EQ(main["webviews"][1]["muted"], Value(false));
  EXPECT_EQ(main["webviews"][1]["zoom"], Value(1.0));
  EXPECT_EQ(main["webviews"][1]["bounds"]["y"], Value(80.0));
  ASSERT_TRUE(a[12]["ok"].as_array());
  // The element is indexed and its text dereferenced below, so an empty log has to stop the check
  // here.
  ASSERT_FALSE(a[12]["ok"].as_array()->empty());
  EXPECT_TRUE(a[12]["ok"][0].as_string()->starts_with("[RUN] sample setup, data dir "));
  // An unknown op gives an error but does not end the session, as the successful exit after it
  // shows.
  EXPECT_TRUE(a[13]["err"].is_string());
  EXPECT_EQ(a[14], json::parse(R"({"ok":true})").value());
}

TEST(HeadlessSession, TheApplicationsRunEventCallbackSeesTheExit) {
  HeadlessSession session(sample::sample_app, SessionOptions{});
  ASSERT_TRUE(session.start());
  ASSERT_TRUE(session.exit(0));
  // Read after the exit: the lines are held by the session, so they can still be taken once the
  // application has ended.
  auto lines = session.take_log();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "[RUN] sample exit requested"), lines.end());
}

TEST(HeadlessDriver, ScriptedSessionInProcess) {
  std::istringstream in(kScript);
  std::ostringstream out;
  DriverOptions options;
  options.data_dir = PARVELLO_ARTIFACTS_DIR;
  // The return value is 0 whatever the answers say, so the real verdict comes from check_session.
  EXPECT_EQ(run_driver(in, out, options, sample::sample_app), 0);
  check_session(answers_of(out.str()));
}

// `random` switches the application's secure random source off and on;
// `clock` sets the wall clock alone, also before 1970.
TEST(HeadlessDriver, RandomAndClockFaults) {
  SessionOptions options;
  options.data_dir = PARVELLO_ARTIFACTS_DIR;
  HeadlessSession session(sample::sample_app, options);
  bool stop = false;
  EXPECT_EQ(handle_driver_line(session, R"({"op":"start"})", stop), R"({"ok":true})");
  // Taken once and kept, so the checks below show that the switches reach an application that is
  // already running. It needs the `start` above, since host() dereferences the application.
  const AppHost app = session.host();
  std::array<std::uint8_t, 8> bytes{};
  EXPECT_TRUE(app.random_bytes(bytes));
  EXPECT_EQ(handle_driver_line(session, R"({"op":"random","fail":true})", stop), R"({"ok":true})");
  EXPECT_FALSE(app.random_bytes(bytes));
  EXPECT_EQ(handle_driver_line(session, R"({"op":"random","fail":false})", stop), R"({"ok":true})");
  EXPECT_TRUE(app.random_bytes(bytes));
  EXPECT_TRUE(handle_driver_line(session, R"({"op":"random"})", stop).starts_with(R"({"err":)"));

  // Remembered so that the check after `clock` can show that setting the wall time leaves
  // monotonic time where it was.
  const auto monotonic = app.monotonic_now();
  EXPECT_EQ(handle_driver_line(session, R"({"op":"clock","unixMs":5000})", stop), R"({"ok":true})");
  EXPECT_EQ(app.now_unix_ms(), 5000u);
  // The session installs its virtual time as the scoped clock, so the free function follows as
  // well: 5000 ms are 5 s.
  EXPECT_EQ(clock::now_unix_secs(), 5u);
  EXPECT_EQ(app.monotonic_now(), monotonic);
  EXPECT_EQ(handle_driver_line(session, R"({"op":"advance","ms":1500})", stop), R"({"ok":true})");
  // `advance` moves the wall clock on from the value set above: 5000 + 1500 = 6500.
  EXPECT_EQ(app.now_unix_ms(), 6500u);
  EXPECT_EQ(handle_driver_line(session, R"({"op":"clock","unixMs":-1000})", stop), R"({"ok":true})");
  EXPECT_TRUE(clock::wall_clock_before_1970());
  EXPECT_TRUE(handle_driver_line(session, R"({"op":"clock","unixMs":1.5})", stop).starts_with(R"({"err":)"));
  EXPECT_EQ(handle_driver_line(session, R"({"op":"exit"})", stop), R"({"ok":true})");
}

// The first `calls` takes what `start` caused. The answer a[3] then holds only what `open_tab`
// added, and a[4] is empty because nothing happened in between.
TEST(HeadlessDriver, CallsAreReadOnceInOrder) {
  std::istringstream in(R"({"op":"start"}
{"op":"calls"}
{"op":"invoke","webview":"main","cmd":"open_tab","args":{"url":"https://example.org/"}}
{"op":"calls"}
{"op":"calls"}
)");
  std::ostringstream out;
  DriverOptions options;
  options.data_dir = PARVELLO_ARTIFACTS_DIR;
  EXPECT_EQ(run_driver(in, out, options, sample::sample_app), 0);
  auto a = answers_of(out.str());
  ASSERT_GE(a.size(), 5u);
  ASSERT_TRUE(a[1]["ok"].as_array());
  const json::Array* after_open = a[3]["ok"].as_array();
  ASSERT_TRUE(after_open);
  ASSERT_FALSE(after_open->empty());
  // Opening a tab may cause several calls, so the test looks for one aimed at tab-1 and fixes
  // neither their number nor their order.
  const auto tab_call = std::find_if(after_open->begin(), after_open->end(),
                                     [](const Value& c) { return c["target"] == Value("tab-1"); });
  ASSERT_NE(tab_call, after_open->end()) << json::write(a[3]);
  EXPECT_TRUE((*tab_call)["op"].is_string());
  EXPECT_TRUE((*tab_call)["detail"].is_string());
  EXPECT_EQ(a[4], json::parse(R"({"ok":[]})").value());
}

// Exit while a dialog, a script and a timer still wait: every call is
// answered and nothing is kept alive (the sanitizer build checks for leaks).
TEST(HeadlessDriver, ExitWithEverythingStillWaiting) {
  std::istringstream in(R"({"op":"start"}
{"op":"invoke","webview":"main","cmd":"open_tab","args":{"url":"https://example.org/"}}
{"op":"invoke","webview":"main","cmd":"pick"}
{"op":"invoke","webview":"main","cmd":"wait","args":{"ms":5000}}
{"op":"exit"}
)");
  std::ostringstream out;
  EXPECT_EQ(run_driver(in, out, DriverOptions{"/tmp", {}}, sample::sample_app), 0);
  auto a = answers_of(out.str());
  ASSERT_EQ(a.size(), 5u);
  // `open_tab` was call 1, hence 2 and 3 here. Nothing advances the virtual time, so the wait of
  // 5000 ms cannot end by itself and is still open at the exit.
  EXPECT_EQ(a[2], json::parse(R"({"pending":2})").value());
  EXPECT_EQ(a[3], json::parse(R"({"pending":3})").value());
  EXPECT_EQ(a[4], json::parse(R"({"ok":true})").value());
}

TEST(HeadlessDriver, Arguments) {
  auto ok = parse_driver_args({"--data-dir", "/tmp/x", "--", "parvello://auth/callback?code=1"});
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->data_dir, "/tmp/x");
  EXPECT_EQ(ok->launch_args, (std::vector<std::string>{"parvello://auth/callback?code=1"}));
  // In turn: no directory, the option without its value, and an unknown option ahead of a valid
  // one.
  EXPECT_FALSE(parse_driver_args({}));
  EXPECT_FALSE(parse_driver_args({"--data-dir"}));
  EXPECT_FALSE(parse_driver_args({"--verbose", "--data-dir", "/tmp/x"}));
}

// The tool as CI runs it: a child process fed over a pipe.
TEST(HeadlessDriver, ScriptedSessionThroughAChildProcess) {
  auto dir = std::filesystem::path(PARVELLO_ARTIFACTS_DIR) / "headless-driver-session";
  std::filesystem::create_directories(dir);
  auto script = dir / "script.jsonl";
  auto output = dir / "answers.jsonl";
  // The temporary stream is destroyed at the end of this statement, which writes out and closes
  // the file before the child opens it.
  std::ofstream(script) << kScript;
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  // The child leaves only through execl or _exit, so it never returns into the test runner or
  // writes out output buffers copied from the parent.
  if (pid == 0) {
    // The redirection has to come before execl, because the new program inherits the open
    // descriptors.
    FILE* in = std::freopen(script.c_str(), "r", stdin);
    FILE* out = std::freopen(output.c_str(), "w", stdout);
    if (!in || !out) _exit(90);
    execl(HEADLESS_SAMPLE_APP, HEADLESS_SAMPLE_APP, "--data-dir", dir.c_str(), static_cast<char*>(nullptr));
    _exit(91);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // An exit status has a meaning only if the child exited by itself; one ended by a signal stops
  // the test here. In the next check 90 means that a redirection failed and 91 that the program
  // could not be run.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::ifstream answers(output);
  std::stringstream text;
  text << answers.rdbuf();
  check_session(answers_of(text.str()));
}

}  // namespace
}  // namespace parvello::host::headless
