/*
 * Builds argument lists for desktop helper programs and runs them with posix_spawnp, either
 * detached or to their end with the output captured. Showing a file first asks the session bus,
 * through two waited-for gdbus calls, whether a file manager is there, and then starts a detached
 * gdbus call. Opening a target only yields the argument list, which the caller passes on. No state
 * is kept between calls, and failures come back as texts in the Result.
 */
#include "platform/host/system_opener.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

extern char** environ;

namespace parvello::host {

Result<> spawn_detached(const std::vector<std::string>& argv) {
  if (argv.empty() || argv[0].empty()) return std::unexpected(Error("no program to start"));
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  // These pointers borrow the strings in `argv`, which must stay unchanged until the spawn
  // returns; the null added after them ends the list.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // What the program prints is not the browser's: its standard output and
  // error go nowhere, so nothing it says of what it was handed (an address,
  // a file's name) reaches the browser's own.
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &quiet, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&quiet);
  // posix_spawnp returns the error number instead of setting errno, so the text is made from `rc`.
  if (rc != 0) return std::unexpected("could not start " + argv[0] + ": " + std::strerror(rc));
  // Without a wait the ended child would stay a zombie. The thread outlives this call, so it holds
  // `pid` by value.
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return {};
}

Result<std::vector<std::string>> open_command(const std::string& target) {
  if (target.empty()) return std::unexpected(Error("nothing to open"));
  if (target.front() == '-') return std::unexpected("refusing to open `" + target + "`");
  return std::vector<std::string>{"xdg-open", target};
}

std::string file_url(const std::filesystem::path& absolute) {
  static const char* hex = "0123456789ABCDEF";
  std::string out = "file://";
  // Bytes are taken unsigned so that one above 127 cannot give a negative index into `hex`. An
  // apostrophe, 0x27, gives digits 2 and 7, so "%27"; a multi-byte character becomes one escape
  // per byte.
  for (unsigned char c : absolute.string()) {
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                c == '.' || c == '_' || c == '~' || c == '/';
    if (keep) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::vector<std::string> reveal_command(const std::filesystem::path& file) {
  // The file manager's D-Bus interface; the URL is percent-encoded, so it
  // cannot break out of the quoted array it is placed in.
  return {"gdbus",
          "call",
          "--session",
          "--dest",
          "org.freedesktop.FileManager1",
          "--object-path",
          "/org/freedesktop/FileManager1",
          "--method",
          "org.freedesktop.FileManager1.ShowItems",
          "['" + file_url(std::filesystem::absolute(file)) + "']",
          ""};
}

namespace {

constexpr const char* kFileManagerName = "org.freedesktop.FileManager1";

// Everything a descriptor gives until its end.
std::string read_all(int fd) {
  std::string out;
  std::array<char, 4096> buffer{};
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n > 0) {
      out.append(buffer.data(), static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      // End of file and a real read error both end here, with whatever was read so far.
      return out;
    }
  }
}

std::string first_line(const std::string& text) {
  const auto end = text.find('\n');
  // Without a newline `end` is npos, and the whole text is returned.
  return text.substr(0, end);
}

// A call to the bus itself, which answers without waking anyone.
Result<std::string> ask_the_bus(const std::string& method, std::vector<std::string> arguments) {
  std::vector<std::string> argv{"gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                                "/org/freedesktop/DBus", "--timeout", "10", "--method", "org.freedesktop.DBus." + method};
  for (auto& a : arguments) argv.push_back(std::move(a));
  return run_to_end(argv);
}

}  // namespace

Result<std::string> run_to_end(const std::vector<std::string>& argv) {
  if (argv.empty() || argv[0].empty()) return std::unexpected(Error("no program to start"));
  // Standard error is read after standard output, so it goes to a file of
  // its own: a pipe could fill while nobody reads it.
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) {
    return std::unexpected("could not start " + argv[0] + ": " + std::strerror(errno));
  }
  // Without a temporary file the child keeps this process's standard error, and a failure gets
  // only the general text below.
  FILE* err = std::tmpfile();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  if (err) posix_spawn_file_actions_adddup2(&actions, ::fileno(err), STDERR_FILENO);
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (rc != 0) {
    ::close(out[0]);
    if (err) std::fclose(err);
    return std::unexpected("could not start " + argv[0] + ": " + std::strerror(rc));
  }
  // Reading comes before waiting, since a child blocked on a full pipe would never exit. End of
  // file comes only once every write end is closed, hence the close of our own copy above.
  std::string printed = read_all(out[0]);
  ::close(out[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  std::string complaint;
  if (err) {
    // The child wrote through the same open file, so the shared offset stands at the end of its
    // text.
    std::rewind(err);
    complaint = first_line(read_all(::fileno(err)));
    std::fclose(err);
  }
  // Death by a signal counts as failure too, and what was printed is then dropped. A program that
  // exits with 3 after two error lines gives the first; a silent `false` gives "false failed".
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return printed;
  if (complaint.empty()) complaint = argv[0] + " failed";
  return std::unexpected(std::move(complaint));
}

Result<bool> file_manager_on_session_bus() {
  auto owned = ask_the_bus("NameHasOwner", {kFileManagerName});
  if (!owned) return std::unexpected(owned.error());
  if (owned->find("true") != std::string::npos) return true;
  auto startable = ask_the_bus("ListActivatableNames", {});
  if (!startable) return std::unexpected(startable.error());
  // The quotes make the whole name match, not a longer one that begins with it.
  return startable->find(std::string("'") + kFileManagerName + "'") != std::string::npos;
}

Result<> reveal_in_file_manager(const std::filesystem::path& file) {
  auto present = file_manager_on_session_bus();
  if (!present) {
    return std::unexpected(
        Error("no file manager can be reached to show the file: the desktop's session bus does not answer"));
  }
  if (!*present) return std::unexpected(Error("no file manager is available to show the file"));
  // Success means only that gdbus started; its own result is not seen.
  return spawn_detached(reveal_command(file));
}

}  // namespace parvello::host
