// Real processes of the application (the headless tool): a second launch
// hands over and ends at once, the first brings `main` forward and receives
// the deep link; a killed run is reported by the next start.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/fs/fs.h"
#include "platform/fs/test_dir.h"
#include "platform/json/json.h"

namespace parvello {
namespace {

namespace sfs = std::filesystem;

class Child {
 public:
  Child(const std::vector<std::string>& args, const sfs::path& env_root) {
    int in[2], out[2];
    EXPECT_EQ(::pipe(in), 0);
    EXPECT_EQ(::pipe(out), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::close(in[1]);
      ::close(out[0]);
      ::setenv("XDG_RUNTIME_DIR", (env_root / "runtime").c_str(), 1);
      ::setenv("XDG_CONFIG_HOME", (env_root / "config").c_str(), 1);
      ::setenv("XDG_DATA_HOME", (env_root / "share").c_str(), 1);
      std::vector<char*> argv;
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    to_ = in[1];
    from_ = out[0];
  }
  ~Child() {
    if (to_ >= 0) ::close(to_);
    if (from_ >= 0) ::close(from_);
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  void send(const std::string& line) {
    std::string l = line + "\n";
    ASSERT_EQ(::write(to_, l.data(), l.size()), static_cast<ssize_t>(l.size()));
  }
  // The next answer line, or none when the process ended or 20 s passed.
  std::optional<std::string> read_line() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (true) {
      if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return line;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd p{from_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
      char chunk[4096];
      ssize_t n = ::read(from_, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }
  json::Value request(const std::string& line) {
    send(line);
    auto answer = read_line();
    EXPECT_TRUE(answer) << line;
    auto value = json::parse(answer.value_or("{}"));
    EXPECT_TRUE(value) << *answer;
    EXPECT_TRUE(value->find("ok")) << line << " -> " << *answer;
    return value ? (*value)["ok"] : json::Value();
  }
  // The exit code once the process has ended (waiting at most 20 s).
  std::optional<int> wait_exit() {
    for (int i = 0; i < 400 && !status_; ++i) {
      int st = 0;
      if (::waitpid(pid_, &st, WNOHANG) == pid_) {
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      } else {
        ::usleep(50'000);
      }
    }
    return status_;
  }
  void kill_hard() {
    ::kill(pid_, SIGKILL);
    int st = 0;
    ::waitpid(pid_, &st, 0);
    status_ = 137;
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
  std::string buffer_;
  std::optional<int> status_;
};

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

struct Env {
  fs::testing::TestDir root;
  Env() {
    sfs::create_directories(root.path() / "runtime");
    ::chmod((root.path() / "runtime").c_str(), 0700);
  }
  std::vector<std::string> args(const sfs::path& data, std::vector<std::string> launch = {}) {
    std::vector<std::string> a{PARVELLO_HEADLESS_EXE, "--data-dir", data.string()};
    if (!launch.empty()) {
      a.push_back("--");
      a.insert(a.end(), launch.begin(), launch.end());
    }
    return a;
  }
};

TEST(TwoProcesses, SecondLaunchHandsItsDeepLinkOverAndEndsAtOnce) {
  Env env;
  auto first_data = env.root.path() / "first";
  Child first(env.args(first_data), env.root.path());
  EXPECT_EQ(first.request(R"({"op":"start"})"), json::Value(true));
  auto before = first.request(R"({"op":"state"})");
  ASSERT_NE(window_of(before, "main"), nullptr);
  EXPECT_EQ((*window_of(before, "main"))["visible"], json::Value(false));
  first.request(R"({"op":"events"})");

  // A later launch on the same data folder is the same instance.
  auto record_before = fs::read_file(first_data / "run.json").value_or("");
  auto settings_before = fs::read_file(first_data / "settings.json").value_or("");
  Child second(env.args(first_data, {"parvello://auth/callback?code=abc&state=xyz"}), env.root.path());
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
  ASSERT_EQ(events.as_array()->size(), 1u) << json::write(events);
  EXPECT_EQ(events[0]["event"], json::Value("deep-link://new-url"));
  EXPECT_EQ(json::write(events[0]["payload"]), R"(["parvello://auth/callback?code=abc&state=xyz"])");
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

}  // namespace
}  // namespace parvello
