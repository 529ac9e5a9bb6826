// A peer process the suite starts and owns: its standard input is a pipe
// the suite holds (a peer that watches it ends when the suite does), its
// standard output is read line by line, and the destructor ends it by its
// own process id.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace parvello::testing {

class ChildProcess {
 public:
  struct Options {
    std::vector<std::string> argv;            // argv[0] is a path
    std::map<std::string, std::string> env;   // added to the suite's own
    std::optional<std::filesystem::path> cwd;
    bool quiet = false;                        // standard error to /dev/null
  };

  explicit ChildProcess(const Options& options) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      if (options.quiet) {
        int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) ::dup2(null, 2);
      }
      if (options.cwd && ::chdir(options.cwd->c_str()) != 0) ::_exit(126);
      for (const auto& [name, value] : options.env) ::setenv(name.c_str(), value.c_str(), 1);
      std::vector<char*> argv;
      for (const auto& a : options.argv) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    to_ = in[1];
    from_ = out[0];
  }
  ~ChildProcess() { stop(); }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // Writes to the child's standard input.
  bool write(const std::string& text) {
    return to_ >= 0 && ::write(to_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  }
  void close_input() {
    if (to_ >= 0) ::close(to_);
    to_ = -1;
  }

  // The next line of its standard output; none at its end or after `limit`.
  std::optional<std::string> read_line(std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
      if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return line;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || from_ < 0) return std::nullopt;
      pollfd p{from_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
      char chunk[4096];
      const ssize_t n = ::read(from_, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  // Waits for the exit code (at most `limit`); none when it still runs.
  std::optional<int> wait(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (pid_ > 0) {
      int status = 0;
      const pid_t r = ::waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (r < 0 || std::chrono::steady_clock::now() >= deadline) return std::nullopt;
      ::usleep(20'000);
    }
    return std::nullopt;
  }

  // Closes its input, gives it a moment to end by itself, then SIGTERM and
  // SIGKILL, each to its own id only.
  void stop() {
    close_input();
    if (pid_ > 0 && !wait(std::chrono::milliseconds(500)) && pid_ > 0) {
      ::kill(pid_, SIGTERM);
      if (!wait(std::chrono::seconds(5)) && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
      }
    }
    if (from_ >= 0) ::close(from_);
    from_ = -1;
  }

  // Runs a command to its end with `input` on its standard input; its exit
  // code, or none when it could not start or ran past `limit`.
  static std::optional<int> run(const Options& options, const std::string& input = "",
                                std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    ChildProcess child(options);
    if (!child.started()) return std::nullopt;
    child.write(input);
    child.close_input();
    while (child.read_line(limit)) {
    }
    return child.wait(limit);
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
  std::string buffer_;
};

}  // namespace parvello::testing
