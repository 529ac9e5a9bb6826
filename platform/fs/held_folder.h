#pragma once
// The folder this process is the one writer of (its data folder), and the
// rule every file and folder the program makes below it goes through: they
// are made only while the folder's path still names that very folder. A
// folder moved away while the program runs, or replaced under its name (a
// restore, a sync tool, another start's fresh folder), is written no more:
// the write fails, so whoever saves says the change was not saved, and the
// old name never gets a new folder of the program's making.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <system_error>

namespace parvello::fs {

// Why a path below a held folder is not written.
enum class HeldFolderError {
  // The path no longer names the folder this process holds.
  MovedOrReplaced = 1,
  // The folder could not be opened when it was taken: nothing below it is
  // the program's to write.
  NeverOpened,
  // A folder on the way from the held folder to the path is a symbolic link:
  // what is written there would land wherever it points.
  LinkInside,
};
const std::error_category& held_folder_category();
std::error_code make_error_code(HeldFolderError error);

// Holds the folder `path` as the folder open on `dir_fd` (its identity is
// read from the descriptor now) for as long as it lives; a `dir_fd` below
// zero holds `path` as a folder that could not be opened. Paths are compared
// as written, made absolute and normal, so every writer must name its files
// through the same `path`.
class HeldFolder {
 public:
  HeldFolder(const std::filesystem::path& path, int dir_fd);
  ~HeldFolder();
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;

 private:
  std::uint64_t id_;
};

// Whether the program may make or replace a file or folder at `target`:
// yes when it lies below no held folder (a download folder, a file the user
// chose), or below one whose path still names it and no folder between the
// two is a symbolic link.
std::expected<void, std::error_code> may_write_at(const std::filesystem::path& target);

// The path naming `target` through the held folder's own open descriptor
// (/proc/self/fd/N/...), for a writer that keeps a path for the whole run
// and writes without asking `may_write_at` (the web engine's storage): if
// the folder is moved, its files go with it, and nothing is made at the old
// name. A target below no held folder, or below one that could not be
// opened, comes back as it is.
std::filesystem::path path_through_held_folder(const std::filesystem::path& target);

// The held folder `target` lies in, as a descriptor of its own for the caller
// to close, and `target`'s path from there: for a writer that walks down to
// `target` itself, one folder at a time. None for a target below no held
// folder, or below one that could not be opened.
struct InHeldFolder {
  int fd;
  std::filesystem::path relative;
};
std::optional<InHeldFolder> open_held_folder_of(const std::filesystem::path& target);

// Makes the folder `dir` and its missing parents, once `may_write_at` allows
// it; the held folder itself is never made.
std::expected<void, std::error_code> make_folders(const std::filesystem::path& dir);

}  // namespace parvello::fs

template <>
struct std::is_error_code_enum<parvello::fs::HeldFolderError> : std::true_type {};
