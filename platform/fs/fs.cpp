/*
 * Finds the program's data folder and does whole-file reads, writes, replacements and moves with
 * POSIX calls, reporting failures as error codes. Writing takes three routes: FreshFile makes a
 * new file at a name of the program's own, write_where_it_lies overwrites an existing one, and
 * replace_file_contents writes a temporary file and renames it over the target. The last falls
 * back to the second when the folder refuses the temporary file. The first two ask may_write_at
 * before they open anything. Errors come from errno, so each is captured before a cleanup call can
 * change it.
 */
#include "platform/fs/fs.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <cerrno>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/fs/held_folder.h"
#include "platform/fs/owned_fd.h"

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

// The home folder from the user database, for when HOME is unset or empty. pw_dir points into
// buffer, so it is copied into a string before the buffer goes.
std::optional<std::string> passwd_home() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // ERANGE means the buffer was too small. It doubles until it has reached 1 MiB: from 16384 that
  // takes six doublings, and the call is tried once more at the full size before giving up.
  while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
         buffer.size() < (std::size_t{1} << 20)) {
    buffer.resize(buffer.size() * 2);
  }
  if (found == nullptr || found->pw_dir == nullptr) return std::nullopt;
  return non_empty(std::string(found->pw_dir));
}

// Must be called straight after the failing call, before another one can overwrite errno.
std::error_code last_error() { return {errno, std::generic_category()}; }

}  // namespace

// identifier has to be relative, since joining an absolute path would discard the base. With home
// "/home/u" and identifier "app" the result is "/home/u/.config/app".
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
  // An empty HOME is made unset here so that the passwd lookup below takes its place. An empty
  // XDG_CONFIG_HOME can pass as it is, because the other overload filters it.
  DataDirEnvironment env{env_var("XDG_CONFIG_HOME"), non_empty(env_var("HOME"))};
  if (!env.home) env.home = passwd_home();
  return app_data_dir(identifier, env);
}

std::error_code not_a_regular_file() { return std::make_error_code(std::errc::operation_not_supported); }

std::expected<std::string, std::error_code> read_file(const std::filesystem::path& path) {
  // Opened without waiting for a pipe's writer, which may never come.
  const OwnedFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return std::unexpected(last_error());
  struct stat info {};
  // The type is asked of the open descriptor, not of the path, so the file checked is the file
  // read even if the name changes hands in between.
  if (::fstat(fd.get(), &info) != 0) return std::unexpected(last_error());
  if (S_ISDIR(info.st_mode)) return std::unexpected(std::make_error_code(std::errc::is_a_directory));
  if (!S_ISREG(info.st_mode)) return std::unexpected(not_a_regular_file());
  std::string content;
  char chunk[65536];
  // Reads until end of file instead of trusting st_size, which is 0 for files such as those in
  // /proc and may be outdated for a file that is growing.
  for (;;) {
    const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_error());
    }
    if (n == 0) break;
    content.append(chunk, static_cast<std::size_t>(n));
  }
  return content;
}

std::expected<FreshFile, std::error_code> FreshFile::make(const std::filesystem::path& path) {
  if (auto allowed = may_write_at(path); !allowed) return std::unexpected(allowed.error());
  // Twice at most: a name cleared once and taken again meanwhile is not
  // cleared again.
  for (int attempt = 0; attempt < 2; ++attempt) {
    // With O_CREAT and O_EXCL the open fails with EEXIST on whatever holds the name, a symbolic
    // link included, so success means that the file is new.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) return FreshFile(fd);
    if (errno != EEXIST) return std::unexpected(last_error());
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) continue;  // gone meanwhile
    if (S_ISDIR(st.st_mode)) return std::unexpected(std::make_error_code(std::errc::is_a_directory));
    // lstat looked at the link itself, so a link counts as removable whatever it leads to. Pipes,
    // sockets and devices leave the loop and end as file_exists.
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) break;
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return std::unexpected(last_error());
  }
  return std::unexpected(std::make_error_code(std::errc::file_exists));
}

// The moved-from object is left with -1, so only one destructor closes the descriptor.
FreshFile::FreshFile(FreshFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FreshFile::~FreshFile() {
  if (fd_ >= 0) ::close(fd_);
}

// One write call may take fewer bytes than asked: if 4 of 10 are taken, the next round starts at
// byte 4 with 6 left. On an error the bytes already taken stay in the file.
std::expected<void, std::error_code> FreshFile::write(std::string_view bytes) {
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd_, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_error());
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  return {};
}

std::expected<void, std::error_code> FreshFile::sync() {
  int synced;
  do synced = ::fdatasync(fd_);
  while (synced != 0 && errno == EINTR);
  if (synced != 0) return std::unexpected(last_error());
  return {};
}

// The descriptor is given up before the result is known, so the destructor does not close it a
// second time. EINTR counts as success because Linux has released the descriptor by then, and a
// retry could close one that was opened since. No write or sync may follow.
std::expected<void, std::error_code> FreshFile::finish() {
  if (::close(std::exchange(fd_, -1)) != 0 && errno != EINTR) return std::unexpected(last_error());
  return {};
}

namespace {

enum class Flush { No, Data };

// The sync comes before finish, as it needs the descriptor open. On an early return FreshFile's
// destructor closes the file, but the name stays with whatever was written.
std::expected<void, std::error_code> write_whole_file(const std::filesystem::path& path, std::string_view bytes,
                                                      Flush flush) {
  auto file = FreshFile::make(path);
  if (!file) return std::unexpected(file.error());
  if (auto written = file->write(bytes); !written) return written;
  if (flush == Flush::Data) {
    if (auto synced = file->sync(); !synced) return synced;
  }
  return file->finish();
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

namespace {

// Whether a file with more than one hard link may be written, which changes the content seen under
// its other names too.
enum class OtherNames { Refused, Written };

std::expected<void, std::error_code> write_where_it_lies(const std::filesystem::path& path, std::string_view bytes,
                                                         OtherNames other_names) {
  if (auto allowed = may_write_at(path); !allowed) return std::unexpected(allowed.error());
  // Without O_CREAT a missing file is an error, and without O_TRUNC the old content is not thrown
  // away before the new bytes are in.
  const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::unexpected(last_error());
  // Saves the error first, since close may change errno.
  const auto fail = [&] {
    const std::error_code error = last_error();
    ::close(fd);
    return std::unexpected(error);
  };
  struct stat st{};
  if (::fstat(fd, &st) != 0) return fail();
  // A hard link planted at the program's own file (a backup made with links,
  // or worse) would take the write into the file of its other name.
  if (other_names == OtherNames::Refused && st.st_nlink > 1) {
    ::close(fd);
    return std::unexpected(std::make_error_code(std::errc::too_many_links));
  }
  // Each pwrite names its own offset, so a short write continues at done.
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail();
    }
    done += static_cast<std::size_t>(n);
  }
  // The cut comes last: 3 bytes over a 10-byte file replace the first three, and only then are the
  // other seven dropped. A longer text has already grown the file, so nothing is cut.
  if (::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) return fail();
  int synced;
  do synced = ::fdatasync(fd);
  while (synced != 0 && errno == EINTR);
  if (synced != 0) return fail();
  if (::close(fd) != 0 && errno != EINTR) return std::unexpected(last_error());
  return {};
}

}  // namespace

std::expected<void, std::error_code> rewrite_file_in_place(const std::filesystem::path& path,
                                                           std::string_view bytes) {
  return write_where_it_lies(path, bytes, OtherNames::Refused);
}

namespace {

// The file a path finally names: symbolic links followed (a relative one
// from its own folder), as many as the system follows in one open.
std::expected<std::filesystem::path, std::error_code> link_target(std::filesystem::path path) {
  // The passes allow 40 links: with exactly 40, the pass at hops 40 finds the final file and
  // returns it. One more link, or a loop, ends in the error below.
  for (int hops = 0; hops <= 40; ++hops) {
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0) {
      if (errno == ENOENT) return path;  // a new file (or a dangling link's)
      return std::unexpected(last_error());
    }
    if (!S_ISLNK(st.st_mode)) return path;
    std::error_code error;
    std::filesystem::path link = std::filesystem::read_symlink(path, error);
    if (error) return std::unexpected(error);
    // The joined path is not normalised: "/a/b/l" leading to "../c" becomes "/a/b/../c", which
    // leaves ".." to the system to resolve.
    path = link.is_absolute() ? link : path.parent_path() / link;
  }
  return std::unexpected(std::make_error_code(std::errc::too_many_symbolic_link_levels));
}

// Gives the NotAFile values their texts. A number outside the enum gets the general message.
class NotAFileCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "not a file"; }
  std::string message(int kind) const override {
    switch (static_cast<NotAFile>(kind)) {
      case NotAFile::Folder: return "the path is a folder, not a file";
      case NotAFile::Device: return "the path is a device, not a file";
      case NotAFile::Pipe: return "the path is a pipe, not a file";
      case NotAFile::Socket: return "the path is a socket, not a file";
      case NotAFile::Other: break;
    }
    return "the path is not a regular file";
  }
};

// Expects a mode from lstat on a path whose links are already resolved; a link's own mode would
// come out as Other.
std::optional<NotAFile> not_a_file(mode_t mode) {
  if (S_ISREG(mode)) return std::nullopt;
  if (S_ISDIR(mode)) return NotAFile::Folder;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return NotAFile::Device;
  if (S_ISFIFO(mode)) return NotAFile::Pipe;
  if (S_ISSOCK(mode)) return NotAFile::Socket;
  return NotAFile::Other;
}

}  // namespace

// Error categories are compared by address, so there has to be a single instance.
const std::error_category& not_a_file_category() {
  static const NotAFileCategory category;
  return category;
}

// Together with the is_error_code_enum specialisation in the header, this lets a NotAFile convert
// to an error_code. The enum starts at 1 because 0 stands for success.
std::error_code make_error_code(NotAFile kind) { return {static_cast<int>(kind), not_a_file_category()}; }

std::expected<void, std::error_code> replace_file_contents(const std::filesystem::path& path,
                                                           std::string_view bytes,
                                                           std::string_view temp_suffix) {
  // The link is resolved first, so that the rename replaces the file it names and not the link,
  // and the temporary file lies in the target's own folder, as a rename cannot cross file systems.
  auto target = link_target(path);
  if (!target) return std::unexpected(target.error());
  struct stat existing{};
  const bool exists = ::lstat(target->c_str(), &existing) == 0;
  // Only a file is replaced: a folder, a device node (as root, /dev/full
  // would become a plain file), a pipe or a socket stays what it is.
  if (exists) {
    if (auto kind = not_a_file(existing.st_mode)) return std::unexpected(make_error_code(*kind));
  }
  std::filesystem::path temp = *target;
  // The suffix is appended to the name without a separator: "/d/a.txt" and ".tmp" give
  // "/d/a.txt.tmp".
  temp += std::string(temp_suffix);
  // Private until its bits are set; a new file's 0666 is cut by the umask.
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, exists ? 0600 : 0666);
  if (fd < 0) {
    // Kept aside because the access call below may change errno.
    const std::error_code error = last_error();
    // A folder the user may not write to, holding a file they may: the file
    // is written where it lies, as it is the only way to write it.
    if (exists && (error == std::errc::permission_denied || error == std::errc::operation_not_permitted) &&
        ::access(target->c_str(), W_OK) == 0) {
      // The user's file: a second name of it is theirs too.
      return write_where_it_lies(*target, bytes, OtherNames::Written);
    }
    return std::unexpected(error);
  }
  // Cleanup while fd is still open. The error arrives as a value, so close and unlink cannot
  // disturb it.
  const auto fail = [&](std::error_code error) -> std::expected<void, std::error_code> {
    ::close(fd);
    ::unlink(temp.c_str());
    return std::unexpected(error);
  };
  if (exists) {
    // The group is set before the mode, as a change of owner or group can clear the set-id bits.
    // If the group cannot be kept, its bits are dropped, so 0664 becomes 0604 and a different
    // group gains no access.
    mode_t mode = existing.st_mode & 07777;
    // Group bits are kept only for the file's own group.
    if (::fchown(fd, static_cast<uid_t>(-1), existing.st_gid) != 0) mode &= ~mode_t{070};
    if (::fchmod(fd, mode) != 0) return fail(last_error());
  }
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(last_error());
    }
    done += static_cast<std::size_t>(n);
  }
  int synced;
  // Flushed before the rename; otherwise a crash could leave the target's name on a file whose
  // data never reached the disk.
  do synced = ::fdatasync(fd);
  while (synced != 0 && errno == EINTR);
  if (synced != 0) return fail(last_error());
  // From here on fail is not used, as it would close the descriptor again.
  if (::close(fd) != 0 && errno != EINTR) {
    const std::error_code error = last_error();
    ::unlink(temp.c_str());
    return std::unexpected(error);
  }
  if (::rename(temp.c_str(), target->c_str()) != 0) {
    const std::error_code error = last_error();
    ::unlink(temp.c_str());
    return std::unexpected(error);
  }
  (void)sync_directory(target->parent_path());
  // The new content is already in place, so a failed flush of the folder is not reported.
  return {};
}

std::expected<void, std::error_code> sync_directory(const std::filesystem::path& dir) {
  // The parent path of a bare name such as "a.txt" is empty and stands for the working directory.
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

std::expected<void, std::error_code> move_without_replacing(const std::filesystem::path& from,
                                                            const std::filesystem::path& to) {
  // The kernel checks for the target and renames in one step, so nothing can take the name in
  // between. A taken name gives EEXIST, which is returned below as file_exists.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  // EINVAL is how a file system without the flag answers, ENOSYS a kernel without the call. Only
  // these two lead on to the hard link.
  if (errno != EINVAL && errno != ENOSYS) return std::unexpected(last_error());
  // A file system without the flag: a hard link is made only where nothing
  // is, then the old name goes.
  if (::link(from.c_str(), to.c_str()) != 0) return std::unexpected(last_error());
  ::unlink(from.c_str());
  return {};
}

}  // namespace parvello::fs
