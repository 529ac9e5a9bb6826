#pragma once
// Where the program keeps its files, and whole-file reads and writes.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace parvello::fs {

// What the data directory is derived from. Unset and empty variables are
// the same thing.
struct DataDirEnvironment {
  std::optional<std::string> xdg_config_home;  // $XDG_CONFIG_HOME
  std::optional<std::string> home;             // $HOME, else the user's passwd entry
};

// $XDG_CONFIG_HOME/<identifier> when that variable holds an absolute path
// (a relative one is ignored, as the XDG rules say), else
// <home>/.config/<identifier>, else "." (the working directory).
std::filesystem::path app_data_dir(std::string_view identifier, const DataDirEnvironment& env);
// The same from this process's environment.
std::filesystem::path app_data_dir(std::string_view identifier);

// The whole content of a file. Only a regular file is read: a folder at the
// name (or where a link there leads) reads as `is_a_directory`, a pipe or a
// device as `not_a_regular_file()`, and a pipe never holds the read up.
std::expected<std::string, std::error_code> read_file(const std::filesystem::path& path);
std::error_code not_a_regular_file();

// A file the program makes at a name of its own (a temporary file, a copy
// it keeps, a download of its own): made afresh and exclusively, following
// no link, so it is never written through whatever lay at the name. A link
// planted there, symbolic or hard, goes as a name of the program's (the
// file it leads to keeps its bytes); a folder (`is_a_directory`) or anything
// else there (`file_exists`) stays, and the make fails. Refused below a held
// folder that was moved or replaced (held_folder.h).
class FreshFile {
 public:
  static std::expected<FreshFile, std::error_code> make(const std::filesystem::path& path);
  FreshFile(FreshFile&& other) noexcept;
  FreshFile& operator=(FreshFile&&) = delete;
  FreshFile(const FreshFile&) = delete;
  ~FreshFile();  // closes it, if finish did not
  std::expected<void, std::error_code> write(std::string_view bytes);
  // Flushes the data to the disk (fdatasync).
  std::expected<void, std::error_code> sync();
  // Closes it; some file systems report a failed write only here.
  std::expected<void, std::error_code> finish();

 private:
  explicit FreshFile(int fd) : fd_(fd) {}
  int fd_;
};

// Makes the file afresh as above and writes all of `bytes`. A plain write: a
// reader may see a partly written file (see write_json_atomic.h).
std::expected<void, std::error_code> write_file_bytes(const std::filesystem::path& path,
                                                      std::string_view bytes);

// The same, and the data is on the disk (fdatasync) before it returns.
std::expected<void, std::error_code> write_file_synced(const std::filesystem::path& path,
                                                       std::string_view bytes);

// Writes `bytes` over an existing file where it lies, from its start, and
// cuts it to their length; flushed before it returns. Not atomic (a crash
// part way leaves a mix), but it needs no new file: the last resort when a
// full disk refuses the temporary file of an atomic write. A missing file
// is an error; a symbolic link is not followed, and a file that has other
// names (hard links) is not written (too_many_links), as the write would
// change them too. Refused below a held folder that was moved or replaced
// (held_folder.h).
std::expected<void, std::error_code> rewrite_file_in_place(const std::filesystem::path& path,
                                                           std::string_view bytes);

// Why a path a user chose is not a file to write: what lies there.
enum class NotAFile { Folder = 1, Device, Pipe, Socket, Other };
const std::error_category& not_a_file_category();
std::error_code make_error_code(NotAFile kind);

// Replaces a file the user chose with `bytes`, safely: a new file beside the
// target ("<target><temp_suffix>", which must not exist) is written, flushed
// and renamed over it, so a reader or a crash finds the old content or the
// new, whole. A symbolic link is followed to the file it names (the link
// stays a link; a dangling one gets its file made), and an existing file
// keeps its permission bits and, where the user may, its group; a new file
// gets 0666 less the umask. A folder, a device, a pipe or a socket is
// refused (a `NotAFile` error) and left alone. When the target's folder
// refuses the temporary file but the file itself may be written, it is
// rewritten in place instead. A failure leaves the target as it was and no
// temporary file behind.
std::expected<void, std::error_code> replace_file_contents(const std::filesystem::path& path,
                                                           std::string_view bytes,
                                                           std::string_view temp_suffix);

// Flushes a folder's entries (a rename or a removal in it) to the disk.
std::expected<void, std::error_code> sync_directory(const std::filesystem::path& dir);

// Moves the file `from` to `to` unless something is at `to` (then
// `file_exists`): nothing is ever replaced. Both lie on one file system.
std::expected<void, std::error_code> move_without_replacing(const std::filesystem::path& from,
                                                            const std::filesystem::path& to);

}  // namespace parvello::fs

template <>
struct std::is_error_code_enum<parvello::fs::NotAFile> : std::true_type {};
