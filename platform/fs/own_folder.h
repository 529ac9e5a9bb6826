#pragma once
// A folder the program makes for itself among a user's files (the folder a
// download is written into while it runs), and its removal, which can only
// ever take that folder and the files in it the program wrote.

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <system_error>
#include <utility>

#include "platform/fs/owned_fd.h"

namespace parvello::fs {

// Which folder or file a path names, as the file system tells them apart:
// its device and inode, and its birth time where the file system keeps one
// (0 where it does not). One put in its place later has another identity,
// also when the file system hands it the inode number just freed.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t born_ns = 0;  // nanoseconds since 1970; 0: not kept
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of what `path` names relative to `dir_fd` (with AT_EMPTY_PATH
// and "": what `dir_fd` is open on), when it is of `type` (S_IFDIR, S_IFREG);
// `flags` are statx's: AT_SYMLINK_NOFOLLOW not to follow a final link. Every
// identity the program compares is read here.
std::optional<FileIdentity> identity_at(int dir_fd, const char* path, int flags, mode_t type);

// The identity of the folder at `path`, a final symbolic link not followed;
// none for anything else or when nothing is there.
std::optional<FileIdentity> folder_identity(const std::filesystem::path& path);

// The identity of the regular file at `path`, a final symbolic link not
// followed; none for anything else or when nothing is there.
std::optional<FileIdentity> file_identity(const std::filesystem::path& path);

// Makes the folder `path` for this user alone (0700); fails with
// `file_exists` when anything is there already, a symbolic link included.
std::expected<FileIdentity, std::error_code> make_own_folder(const std::filesystem::path& path);

// Removes the folder at `path` when it is still the one `identity` names:
// first the regular files in it that are one of `written` (the files the
// program wrote there), then the folder itself, only once it is empty.
// Anything else in it (a file put there or put in place of a written one, a
// symbolic link, a folder) stays, and keeps the folder in place; nothing is
// followed. Anything else at `path` is left alone. True when the folder is
// gone.
bool remove_own_folder(const std::filesystem::path& path, const FileIdentity& identity,
                       std::span<const FileIdentity> written);

// A folder of the program's own held open for as long as this lives, for a
// writer that names its files by path and asks nothing (the web engine
// writing a download): `path()` names that very folder through the
// descriptor (/proc/self/fd/N), so a link or another folder put under the
// folder's name later changes nothing for it, and a folder moved away takes
// the writer's files along. Move-only; the descriptor closes with it.
class HeldOwnFolder {
 public:
  // Holds the folder at `path` when it is still the one `identity` names
  // (a final symbolic link not followed); none otherwise.
  static std::optional<HeldOwnFolder> hold(const std::filesystem::path& path, const FileIdentity& identity);

  // The folder's path through the held descriptor.
  std::filesystem::path path() const;

 private:
  explicit HeldOwnFolder(OwnedFd fd) : fd_(std::move(fd)) {}
  OwnedFd fd_;
};

}  // namespace parvello::fs
