#include "src/store/download_finish.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

#include "platform/fs/fs.h"
#include "platform/log/log.h"
#include "src/store/download_destination.h"
#include "src/store/downloads.h"
#include "src/store/store.h"

namespace parvello {

namespace {

namespace sfs = std::filesystem;

// How many numbered names a finished file tries before it stays in its folder.
constexpr int kNumberedNames = 100;

bool something_at(const sfs::path& p) {
  std::error_code ec;
  return sfs::exists(sfs::symlink_status(p, ec));
}

// `destination`, or the first "name (n).ext" from `n` on where nothing is;
// the last one tried when every name is taken (the move then says so).
sfs::path free_name(const sfs::path& destination, int& n) {
  sfs::path target = n == 0 ? destination : numbered_name(destination, n);
  while (something_at(target) && n < kNumberedNames) target = numbered_name(destination, ++n);
  return target;
}

// The record shows the file at `at`; an unfinished one ends done. The
// folder's entry notes `finished` (the file on its way out of the folder),
// or goes when `finished` is none. Saves when anything changed.
void record_finished(Store& store, std::optional<std::uint64_t> id, const sfs::path& at,
                     const std::optional<std::string>& finished, std::optional<std::uint64_t> written_bytes,
                     std::uint64_t now_ms) {
  if (!id) return;
  (void)store.change_downloads([&](DownloadsFile& file, StoreEdit& edit) {
    if (auto it = std::ranges::find(file.items, *id, &Download::id); it != file.items.end()) {
      if (is_unfinished_download_state(it->state)) {
        it->state = DownloadState::Done;
        it->finished_at = now_ms;
        (void)take_completed_counts(*it, written_bytes);
        edit.save = true;
      }
      const std::string path = at.string();
      const std::string name = at.has_filename() ? at.filename().string() : path;
      if (it->path != path || it->file_name != name) {
        it->path = path;
        it->file_name = name;
        edit.save = true;
      }
    }
    auto entry = std::ranges::find(file.partials, *id, &PartialDownloadFolder::id);
    if (entry == file.partials.end()) return;
    if (!finished) {
      file.partials.erase(entry);
      edit.save = true;
    } else if (entry->file != *finished) {
      entry->file = *finished;
      edit.save = true;
    }
  });
}

}  // namespace

sfs::path finish_download(Store& store, const CompletedDownload& download, std::uint64_t now_ms,
                          const std::function<void(FinishStep)>& after) {
  const auto step = [&](FinishStep s) {
    if (after) after(s);
  };
  if (!something_at(download.written)) {
    // Nothing to move (the engine left no file, or a killed run moved it
    // already): only the folder goes.
    (void)remove_partial_folder(download.folder);
    record_finished(store, download.id, download.destination, std::nullopt, download.written_bytes, now_ms);
    return download.destination;
  }
  const std::string finished = download.written.filename().string();
  int n = 0;
  for (;;) {
    const sfs::path target = free_name(download.destination, n);
    // Saved before the move: a kill from here on leaves a done record,
    // whose move the next start finishes.
    record_finished(store, download.id, target, finished, download.written_bytes, now_ms);
    step(FinishStep::Recorded);
    auto moved = fs::move_without_replacing(download.written, target);
    if (moved) {
      step(FinishStep::Moved);
      (void)remove_partial_folder(download.folder);
      step(FinishStep::FolderRemoved);
      record_finished(store, download.id, target, std::nullopt, download.written_bytes, now_ms);
      return target;
    }
    // Someone took the name meanwhile: the next one.
    if (moved.error() == std::errc::file_exists && n < kNumberedNames) {
      ++n;
      continue;
    }
    log::log_line("[DOWNLOAD] could not move a finished download to " + target.string() + ": " +
                  moved.error().message() + "; it stays in " + download.folder.path.string());
    // The file stays where it was written, and its folder with it; the
    // record names it by the folder's own path.
    const sfs::path stays = download.folder.path / download.written.filename();
    record_finished(store, download.id, stays, std::nullopt, download.written_bytes, now_ms);
    return stays;
  }
}

void settle_downloads_at_start(Store& store, std::uint64_t now_ms) {
  std::vector<CompletedDownload> moves;
  std::vector<std::pair<std::uint64_t, PartialFolder>> leftovers;
  (void)store.change_downloads([&](DownloadsFile& file, StoreEdit& edit) {
    for (auto& d : file.items) {
      if (!is_unfinished_download_state(d.state)) continue;
      d.state = DownloadState::Failed;
      d.failure = "the transfer was interrupted";
      d.finished_at = now_ms;
      edit.save = true;
    }
    const auto before = file.partials.size();
    std::erase_if(file.partials, [&](const PartialDownloadFolder& entry) {
      auto folder = locate_partial_folder(file, entry);
      if (!folder) return true;
      auto record = std::ranges::find(file.items, entry.id, &Download::id);
      if (!entry.file.empty()) {
        const sfs::path destination =
            record != file.items.end() ? sfs::path(record->path) : folder->path.parent_path() / entry.file;
        moves.push_back({entry.id, *folder, folder->path / entry.file, destination});
      } else if (record == file.items.end()) {
        leftovers.emplace_back(entry.id, *folder);
      }
      return false;
    });
    if (file.partials.size() != before) edit.save = true;
  });
  for (const auto& move : moves) (void)finish_download(store, move, now_ms);
  if (leftovers.empty()) return;
  for (const auto& [id, folder] : leftovers) (void)remove_partial_folder(folder);
  (void)store.change_downloads([&](DownloadsFile& file, StoreEdit& edit) {
    for (const auto& [id, folder] : leftovers) {
      if (std::ranges::find(file.items, id, &Download::id) != file.items.end()) continue;
      forget_partial_folder(file, id);
      edit.save = true;
    }
  });
}

}  // namespace parvello
