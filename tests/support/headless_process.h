// The headless tool as a child process: one JSON line in, one JSON line out.
// The tool is found through tests/support/test_paths.h.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/fs/test_dir.h"
#include "platform/json/json.h"
#include "tests/support/test_paths.h"

namespace parvello::testing {

class HeadlessProcess {
 public:
  // `env_root` holds the per-user folders of the child, so that parallel
  // suites never see each other's instance lock or URL scheme.
  HeadlessProcess(const std::vector<std::string>& args, const std::filesystem::path& env_root) {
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
  ~HeadlessProcess() {
    if (to_ >= 0) ::close(to_);
    if (from_ >= 0) ::close(from_);
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  HeadlessProcess(const HeadlessProcess&) = delete;
  HeadlessProcess& operator=(const HeadlessProcess&) = delete;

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
      char chunk[65536];
      ssize_t n = ::read(from_, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }
  // The whole answer object ({"ok":…}, {"err":…} or {"pending":…}); null
  // when no line came.
  json::Value exchange(const std::string& line) {
    send(line);
    auto answer = read_line();
    EXPECT_TRUE(answer) << line;
    if (!answer) return json::Value();
    auto value = json::parse(*answer);
    EXPECT_TRUE(value) << *answer;
    return value ? *value : json::Value();
  }
  // The value of an answer that must be "ok".
  json::Value request(const std::string& line) {
    auto answer = exchange(line);
    EXPECT_TRUE(answer.find("ok")) << line << " -> " << json::write(answer);
    return answer.find("ok") ? answer["ok"] : json::Value();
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
  // Sends `signal` to the process (it keeps running until it ends).
  void send_signal(int signal) { ::kill(pid_, signal); }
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

// A temporary root with a private runtime folder, and the tool's arguments.
struct HeadlessEnv {
  fs::testing::TestDir root;
  HeadlessEnv() {
    std::filesystem::create_directories(root.path() / "runtime");
    ::chmod((root.path() / "runtime").c_str(), 0700);
  }
  std::vector<std::string> args(const std::filesystem::path& data, std::vector<std::string> launch = {}) const {
    std::vector<std::string> a{PARVELLO_HEADLESS_EXE, "--data-dir", data.string()};
    if (!launch.empty()) {
      a.push_back("--");
      a.insert(a.end(), launch.begin(), launch.end());
    }
    return a;
  }
};

}  // namespace parvello::testing
