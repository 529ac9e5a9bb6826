#include "platform/fs/fs.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace parvello::fs {
namespace {

std::optional<std::string> non_empty(const std::optional<std::string>& value) {
  if (value && !value->empty()) return value;
  return std::nullopt;
}

std::optional<std::string> env_var(const char* name) {
  if (const char* value = std::getenv(name)) return std::string(value);
  return std::nullopt;
}

std::optional<std::string> passwd_home() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
         buffer.size() < (std::size_t{1} << 20)) {
    buffer.resize(buffer.size() * 2);
  }
  if (found == nullptr || found->pw_dir == nullptr) return std::nullopt;
  return non_empty(std::string(found->pw_dir));
}

std::error_code last_error() { return {errno, std::generic_category()}; }

}  // namespace

std::filesystem::path app_data_dir(std::string_view identifier, const DataDirEnvironment& env) {
  if (auto xdg = non_empty(env.xdg_config_home)) {
    std::filesystem::path base(*xdg);
    if (base.is_absolute()) return base / identifier;
  }
  if (auto home = non_empty(env.home)) {
    return std::filesystem::path(*home) / ".config" / identifier;
  }
  return ".";
}

std::filesystem::path app_data_dir(std::string_view identifier) {
  DataDirEnvironment env{env_var("XDG_CONFIG_HOME"), non_empty(env_var("HOME"))};
  if (!env.home) env.home = passwd_home();
  return app_data_dir(identifier, env);
}

std::expected<std::string, std::error_code> read_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(last_error());
  std::string content;
  char chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      const std::error_code error = last_error();
      ::close(fd);
      return std::unexpected(error);
    }
    if (n == 0) break;
    content.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return content;
}

namespace {

enum class Flush { No, Data };

std::expected<void, std::error_code> write_whole_file(const std::filesystem::path& path, std::string_view bytes,
                                                      Flush flush) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(last_error());
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      const std::error_code error = last_error();
      ::close(fd);
      return std::unexpected(error);
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  if (flush == Flush::Data) {
    int synced;
    do synced = ::fdatasync(fd);
    while (synced != 0 && errno == EINTR);
    if (synced != 0) {
      const std::error_code error = last_error();
      ::close(fd);
      return std::unexpected(error);
    }
  }
  // Some file systems report a failed write only at close.
  if (::close(fd) != 0 && errno != EINTR) return std::unexpected(last_error());
  return {};
}

}  // namespace

std::expected<void, std::error_code> write_file_bytes(const std::filesystem::path& path,
                                                      std::string_view bytes) {
  return write_whole_file(path, bytes, Flush::No);
}

std::expected<void, std::error_code> write_file_synced(const std::filesystem::path& path,
                                                       std::string_view bytes) {
  return write_whole_file(path, bytes, Flush::Data);
}

std::expected<void, std::error_code> sync_directory(const std::filesystem::path& dir) {
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(last_error());
  int synced;
  do synced = ::fsync(fd);
  while (synced != 0 && errno == EINTR);
  const std::error_code error = synced != 0 ? last_error() : std::error_code{};
  ::close(fd);
  // Some file systems cannot flush a folder at all; their renames are as
  // durable as they get.
  if (error && error != std::errc::invalid_argument) return std::unexpected(error);
  return {};
}

}  // namespace parvello::fs
