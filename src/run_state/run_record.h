// The record of the previous run: read at start, rewritten at once as
// "unclean", and rewritten as "clean" by an orderly exit, so the next start
// can tell a crash or a kill from a normal end.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "contract/records/run_state.h"
#include "platform/fs/unusable_file.h"
#include "platform/json/json.h"

namespace parvello {

std::string_view run_outcome_log_name(RunOutcome outcome);  // "Clean", ...

// The content of run.json, keys in this order.
struct RunFile {
  RunOutcome outcome = RunOutcome::Unknown;
  std::optional<std::string> version;          // the run before the writer
  std::optional<std::string> started_version;  // the writer's own version

  static constexpr auto json_record() {
    return json::record<RunFile>("RunFile", json::required("outcome", &RunFile::outcome),
                                 json::field("version", &RunFile::version),
                                 json::field("started_version", &RunFile::started_version));
  }
};

// Managed state: the previous run, filled once by the setup step.
struct RunStateHandle {
  RunStateHandle() = default;
  // Moved only into the managed state, before anyone takes the lock.
  RunStateHandle(RunStateHandle&& other) noexcept : previous(std::move(other.previous)) {}
  std::mutex mutex;
  std::optional<PreviousRun> previous;
};

struct RunState {
  std::filesystem::path path;
  std::string started_version;
  PreviousRun previous;
  // The record as the start found it: kept aside before it is replaced.
  std::shared_ptr<fs::UnusableFile> kept;
};

// Managed state: this run's record until the first exit event takes it.
struct RunStateSlot {
  RunStateSlot() = default;
  RunStateSlot(RunStateSlot&& other) noexcept : state(std::move(other.state)) {}
  std::mutex mutex;
  std::optional<RunState> state;
};

// Compact bytes of a record: {"outcome":...,"version":...,"started_version":...}.
std::string serialize_run_file(const RunFile& file);
json::Result<RunFile> parse_run_file(std::string_view text);

// What a start finds: the previous run, whether the record was there but
// unusable (the caller writes the "could not read" line then), and whether
// its bytes must be kept aside before it is replaced (also for a record that
// is not UTF-8 or cannot be read, which are otherwise taken as unknown).
struct RunRecordRead {
  PreviousRun previous;
  bool unreadable_record = false;
  bool keep_before_overwrite = false;
};
RunRecordRead read_run_record(const std::filesystem::path& path);

// Writes the record through a temporary file beside it, keeping an unusable
// one aside first; a failure is logged, and the last good file stays. True
// when the file now holds the record.
bool write_run_record(const std::filesystem::path& path, const RunFile& file, fs::UnusableFile& kept);

// Steps 1 to 5 of the start: read the old record, log a bad one, write this
// run's "unclean" record at once. When that write fails over a "clean"
// record, the record is rewritten in place or removed, so a crash of this
// run never reads as a clean end. Gives the previous run and the record's
// keeper, for the clean record at exit.
struct BegunRunRecord {
  PreviousRun previous;
  std::shared_ptr<fs::UnusableFile> kept;
};
BegunRunRecord begin_run_record(const std::filesystem::path& path, std::string_view running_version);

// "[RUN] previous run: Clean (version 1.0.0-preview.13)"
std::string previous_run_log_line(const PreviousRun& previous);

// A copy under the handle's lock; Unknown while the handle is empty. It is
// also what `previous_run` answers.
PreviousRun previous_run_record(RunStateHandle& handle);

// Takes the run state out of its slot and, if there was one, writes the clean
// record (in place of the old one when a full disk refuses the temporary
// file). Only the first call finds a state.
void finish_run_record(RunStateSlot& slot);

inline constexpr std::string_view kRunRecordUnreadableLine =
    "parvello: could not read the previous run's record; treating it as unknown";

}  // namespace parvello
