#include "platform/facilities/process.h"

#include <spawn.h>
#include <unistd.h>

#include <cstring>
#include <system_error>

extern char** environ;

namespace parvello::facilities {

std::expected<std::filesystem::path, std::string> running_executable_path() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::unexpected("could not find the running executable: " + ec.message());
  return path;
}

std::uint32_t current_process_id() { return static_cast<std::uint32_t>(::getpid()); }

std::expected<void, std::string> spawn_detached(const std::filesystem::path& program) {
  posix_spawnattr_t attr;
  if (const int rc = ::posix_spawnattr_init(&attr); rc != 0) return std::unexpected(std::string(std::strerror(rc)));
  // A session of its own: the new process is not in this one's process
  // group, so the signals that end this process (a terminal's hang-up, a
  // group kill) do not reach it.
  int rc = ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  std::string path = program.string();
  char* argv[] = {path.data(), nullptr};
  // glibc reports a failed exec (missing file, no execute permission, bad
  // format) as the return value, so a start that cannot happen is seen here.
  if (rc == 0) rc = ::posix_spawn(&pid, path.c_str(), nullptr, &attr, argv, environ);
  ::posix_spawnattr_destroy(&attr);
  if (rc != 0) return std::unexpected(std::string(std::strerror(rc)));
  return {};
}

}  // namespace parvello::facilities
