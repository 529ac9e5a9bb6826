#pragma once
// Atomic, durable replacement of a JSON file: the bytes go to
// "<name>.json.tmp" in the same directory (made afresh, following no link:
// see FreshFile in fs.h) and are flushed to the disk
// (fdatasync), the temporary file is renamed over the target and the folder
// is flushed (fsync), so a reader, a kill or a power loss finds the old file
// or the new one whole, never a mix and never an empty file.
//
// Ordering. Data is usually copied under the owner's lock and written after
// the lock is released, so two saves of one file can overlap and finish in
// either order. Each save therefore carries a ticket that fixes its place:
//
//   WriteTicket ticket;
//   SettingsFile copy;
//   {
//     std::lock_guard lock(store.settings_mutex);
//     copy = store.settings;                        // the snapshot ...
//     ticket = take_write_ticket(path);             // ... and its place, under one lock
//   }
//   write_json_atomic(std::move(ticket), serialize_pretty(copy));
//
// Rules:
//   - Take the ticket while holding the lock under which the data is copied,
//     so tickets are ordered as the snapshots are. Data that no other thread
//     writes needs no lock; take the ticket right before serializing it.
//   - A ticket is good for one write of its own path. It cannot be copied,
//     and write_json_atomic consumes it. Dropping it unused is harmless.
//
// Writes of one file never run at the same time (one temporary file, one
// writer at a time), and a write whose ticket is older than the last one
// that reached the file is skipped: the file already holds newer data.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

namespace parvello::fs {

class UnusableFile;

namespace detail {
struct FileSlot;
}

class WriteTicket {
 public:
  // An empty ticket, to be assigned from take_write_ticket.
  WriteTicket() noexcept;
  WriteTicket(WriteTicket&&) noexcept;
  WriteTicket& operator=(WriteTicket&&) noexcept;
  WriteTicket(const WriteTicket&) = delete;
  WriteTicket& operator=(const WriteTicket&) = delete;
  ~WriteTicket();

  // False for an empty or already used ticket.
  explicit operator bool() const noexcept { return slot_ != nullptr; }
  // The file it writes, made absolute when the ticket was taken.
  const std::filesystem::path& path() const noexcept { return path_; }

 private:
  friend WriteTicket take_write_ticket(const std::filesystem::path& path);
  friend struct WriteAccess;
  std::shared_ptr<detail::FileSlot> slot_;
  std::filesystem::path path_;
  std::uint64_t generation_ = 0;
};

// The next place in the order of writes to `path`.
[[nodiscard]] WriteTicket take_write_ticket(const std::filesystem::path& path);

enum class WriteOutcome {
  Written,
  // Not written: a save with a newer ticket has already replaced the file.
  SkippedStale,
};

struct WriteError {
  enum class Step {
    Ticket,             // the ticket was empty or already used
    CreateDirectories,  // nothing was written
    WriteTemporary,     // the target is untouched; the temporary file is removed
    Rename,             // the target keeps its previous content; the temporary file is removed
    KeepUnusableCopy,   // the unusable target could not be kept aside, so it was left untouched
  };
  Step step;
  std::error_code code;
  std::string message() const;
};

using WriteResult = std::expected<WriteOutcome, WriteError>;

// Creates the missing parent directories (below a held folder only while it
// is still where it was, see held_folder.h), writes `bytes` (a finished
// document) to the temporary file, flushes it, renames it over the target
// and flushes the folder. The result says whether the file now holds the
// bytes; a caller that reports a change as done must look at it.
WriteResult write_json_atomic(WriteTicket&& ticket, std::string_view bytes);

// The same for a file read at start that may have been found unusable: the
// first write after that keeps the old bytes aside (see unusable_file.h)
// and writes nothing when that copy cannot be made.
WriteResult write_json_atomic(WriteTicket&& ticket, std::string_view bytes, UnusableFile& kept);

// The temporary file of a target: its extension replaced by "json.tmp"
// ("settings.json" -> "settings.json.tmp", "run" -> "run.json.tmp").
std::filesystem::path json_temp_path(const std::filesystem::path& target);

}  // namespace parvello::fs
