#include "platform/fs/own_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "platform/fs/owned_fd.h"

namespace parvello::fs {
namespace {

// The names in the open folder.
std::vector<std::string> names_in(int dir_fd) {
  std::vector<std::string> names;
  const int listing = ::dup(dir_fd);
  if (listing < 0) return names;
  DIR* dir = ::fdopendir(listing);
  if (dir == nullptr) {
    ::close(listing);
    return names;
  }
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  return names;
}

}  // namespace

std::optional<FileIdentity> identity_at(int dir_fd, const char* path, int flags, mode_t type) {
  struct statx stx {};
  if (::statx(dir_fd, path, flags, STATX_TYPE | STATX_INO | STATX_BTIME, &stx) != 0) return std::nullopt;
  if (!(stx.stx_mask & STATX_TYPE) || (stx.stx_mode & S_IFMT) != type) return std::nullopt;
  FileIdentity identity;
  identity.device = ::makedev(stx.stx_dev_major, stx.stx_dev_minor);
  identity.inode = stx.stx_ino;
  if (stx.stx_mask & STATX_BTIME) {
    identity.born_ns =
        static_cast<std::uint64_t>(stx.stx_btime.tv_sec) * 1'000'000'000u + stx.stx_btime.tv_nsec;
  }
  return identity;
}

std::optional<FileIdentity> folder_identity(const std::filesystem::path& path) {
  if (path.empty()) return std::nullopt;
  return identity_at(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, S_IFDIR);
}

std::optional<FileIdentity> file_identity(const std::filesystem::path& path) {
  if (path.empty()) return std::nullopt;
  return identity_at(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, S_IFREG);
}

std::expected<FileIdentity, std::error_code> make_own_folder(const std::filesystem::path& path) {
  // mkdir never follows a symbolic link at its path, nor replaces anything.
  if (path.empty() || ::mkdir(path.c_str(), 0700) != 0) {
    return std::unexpected(std::error_code(path.empty() ? ENOENT : errno, std::generic_category()));
  }
  auto identity = folder_identity(path);
  if (!identity) return std::unexpected(std::make_error_code(std::errc::no_such_file_or_directory));
  return *identity;
}

bool remove_own_folder(const std::filesystem::path& path, const FileIdentity& identity,
                       std::span<const FileIdentity> written) {
  if (path.empty()) return false;
  // Opened once, without following a link: every step below works inside
  // the folder that was checked, whatever is renamed in the meantime.
  const OwnedFd folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (folder.get() < 0 || identity_at(folder.get(), "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, S_IFDIR) != identity) {
    return false;
  }
  // Only a file the program wrote goes: one put under its name has another
  // identity, and a link or a folder is never one of them.
  for (const auto& name : names_in(folder.get())) {
    const auto file = identity_at(folder.get(), name.c_str(), AT_SYMLINK_NOFOLLOW, S_IFREG);
    if (file && std::ranges::find(written, *file) != written.end()) (void)::unlinkat(folder.get(), name.c_str(), 0);
  }
  // Only an empty folder can be removed, and only the one checked.
  if (folder_identity(path) != identity) return false;
  return ::rmdir(path.c_str()) == 0;
}

std::optional<HeldOwnFolder> HeldOwnFolder::hold(const std::filesystem::path& path, const FileIdentity& identity) {
  if (path.empty()) return std::nullopt;
  // O_PATH: the folder is reached, never read; the check is made on what
  // was opened, so nothing put under its name in between passes.
  OwnedFd fd(::open(path.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0 || identity_at(fd.get(), "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, S_IFDIR) != identity) {
    return std::nullopt;
  }
  return HeldOwnFolder(std::move(fd));
}

std::filesystem::path HeldOwnFolder::path() const { return "/proc/self/fd/" + std::to_string(fd_.get()); }

}  // namespace parvello::fs
