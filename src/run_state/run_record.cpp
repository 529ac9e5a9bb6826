#include "src/run_state/run_record.h"

#include <system_error>

#include "platform/fs/fs.h"
#include "platform/fs/write_json_atomic.h"
#include "platform/log/log.h"

namespace parvello {

std::string_view run_outcome_log_name(RunOutcome outcome) {
  switch (outcome) {
    case RunOutcome::Clean: return "Clean";
    case RunOutcome::Unclean: return "Unclean";
    case RunOutcome::Unknown: break;
  }
  return "Unknown";
}

std::string serialize_run_file(const RunFile& file) { return json::write(file); }

json::Result<RunFile> parse_run_file(std::string_view text) { return json::read<RunFile>(text); }

RunRecordRead read_run_record(const std::filesystem::path& path) {
  RunRecordRead out;
  auto bytes = fs::read_file(path);
  // Missing, unopenable or not UTF-8: unknown, and nothing to say about it.
  if (!bytes) {
    out.keep_before_overwrite = bytes.error() != std::errc::no_such_file_or_directory;
    return out;
  }
  if (!json::validate_utf8(*bytes)) {
    out.keep_before_overwrite = true;
    return out;
  }
  auto file = parse_run_file(*bytes);
  if (!file) {
    out.unreadable_record = true;
    out.keep_before_overwrite = true;
    return out;
  }
  out.previous.outcome = file->outcome;
  out.previous.version = file->started_version ? file->started_version : file->version;
  return out;
}

bool write_run_record(const std::filesystem::path& path, const RunFile& file, fs::UnusableFile& kept) {
  std::string bytes = serialize_run_file(file);
  auto written = fs::write_json_atomic(fs::take_write_ticket(path), bytes, kept);
  if (!written) log::log_line("parvello: could not save " + path.string() + ": " + written.error().message());
  return written.has_value();
}

BegunRunRecord begin_run_record(const std::filesystem::path& path, std::string_view running_version) {
  RunRecordRead read = read_run_record(path);
  if (read.unreadable_record) log::log_line(kRunRecordUnreadableLine);
  auto kept = std::make_shared<fs::UnusableFile>(path);
  if (read.keep_before_overwrite) kept->mark_unusable();
  RunFile next;
  next.outcome = RunOutcome::Unclean;
  next.version = read.previous.version;
  next.started_version = std::string(running_version);
  if (!write_run_record(path, next, *kept) && read.previous.outcome == RunOutcome::Clean) {
    // The last run's "clean" record is still there (a full disk refused the
    // temporary file): left as it is, a crash of this run would pass for a
    // clean end. Overwrite it where it lies, which needs no new file, or at
    // least take it away.
    if (!fs::rewrite_file_in_place(path, serialize_run_file(next))) {
      std::error_code removed;
      std::filesystem::remove(path, removed);
      if (removed) {
        log::log_line("parvello: could not mark " + path.string() + " as running: " + removed.message() +
                      "; a crash of this run will read as a clean end");
      }
    }
  }
  return {read.previous, std::move(kept)};
}

std::string previous_run_log_line(const PreviousRun& previous) {
  return "[RUN] previous run: " + std::string(run_outcome_log_name(previous.outcome)) + " (version " +
         previous.version.value_or("unknown") + ")";
}

PreviousRun previous_run_record(RunStateHandle& handle) {
  std::lock_guard lock(handle.mutex);
  return handle.previous.value_or(PreviousRun{});
}

void finish_run_record(RunStateSlot& slot) {
  std::lock_guard lock(slot.mutex);
  std::optional<RunState> state;
  state.swap(slot.state);
  if (!state) return;
  RunFile file;
  file.outcome = RunOutcome::Clean;
  file.version = state->previous.version;
  file.started_version = state->started_version;
  if (!state->kept) state->kept = std::make_shared<fs::UnusableFile>(state->path);
  if (write_run_record(state->path, file, *state->kept) || state->kept->pending()) return;
  // A full disk refused the temporary file, and the orderly end would read
  // as a crash at the next start. The clean record is shorter than the
  // "unclean" one the start wrote, so it fits where that one lies.
  if (fs::rewrite_file_in_place(state->path, serialize_run_file(file))) {
    log::log_line("parvello: saved " + state->path.string() + " in place");
  }
}

}  // namespace parvello
