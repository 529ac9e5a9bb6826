#pragma once
// Keeping a damaged data file before it is overwritten.
//
// Every file the program reads at start and rewrites later holds one
// UnusableFile: the store's settings.json, history.json, bookmarks.json and
// closed.json, session.json, run.json, .window-state.json, and, as they come,
// downloads.json, permissions.json, the filter lists' metadata and the update
// record. Use it the same way for any new file of that kind:
//
//   UnusableFile kept(dir / "downloads.json");
//   auto bytes = read_file(kept.path());
//   if (!bytes) kept.mark_unusable_unless_missing(bytes.error());
//   else if (!parse(*bytes)) kept.mark_unusable();
//   ...
//   auto written = write_json_atomic(take_write_ticket(kept.path()), text, kept);
//
// The first write after mark_unusable copies the bytes then on disk to
// "<name>.corrupt-<unix ms>" beside the file ("-1", "-2", ... appended when
// that name is taken, so no earlier copy is ever replaced) and only then
// replaces the file. The copy is written like any other file (a temporary
// name, flushed, renamed), so a failed copy leaves nothing behind; the write
// is then refused and the next write tries the copy again. Once a copy is
// made, or the file has gone, later writes go straight through.

#include <atomic>
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>

namespace parvello::fs {

class UnusableFile {
 public:
  explicit UnusableFile(std::filesystem::path file);
  UnusableFile(const UnusableFile&) = delete;
  UnusableFile& operator=(const UnusableFile&) = delete;

  const std::filesystem::path& path() const noexcept { return file_; }

  // The file is there but could not be used: keep it before its first overwrite.
  void mark_unusable();
  // The same after a failed read, unless the file is simply missing.
  void mark_unusable_unless_missing(const std::error_code& read_error);
  bool pending() const;

  // Makes the pending copy. Gives its path, or none when nothing needed
  // keeping; an error leaves no copy behind and the copy still pending.
  std::expected<std::optional<std::filesystem::path>, std::error_code> keep_before_overwrite();

 private:
  const std::filesystem::path file_;
  std::atomic<bool> pending_{false};
  std::mutex mutex_;
};

}  // namespace parvello::fs
