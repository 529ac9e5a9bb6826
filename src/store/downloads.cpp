// downloads.json and the record changes every writer of the list shares.
#include "src/store/downloads.h"

#include <algorithm>

#include "src/store/store.h"

namespace parvello {

// Reads and writes the text of the downloads list, and makes the changes to its records and
// partial folder entries. Functions that take a Store edit the list inside `change_downloads` and
// set `edit.save` when there is something to write; those that take a DownloadsFile or a Download
// change only what they are given and leave saving to the caller. Records and entries are joined
// by id. Removing a folder takes two steps: its entry leaves the list during the edit, and the
// folder goes from disk only after the save succeeded.
bool is_final_download_state(DownloadState state) noexcept {
  return state == DownloadState::Cancelled || state == DownloadState::Done || state == DownloadState::Failed;
}

// Written as the negation, so a state added to the enum counts as under way until it is listed as
// final.
bool is_unfinished_download_state(DownloadState state) noexcept { return !is_final_download_state(state); }

std::string serialize_downloads_file(const DownloadsFile& file) {
  std::string text = json::write(file);
  // Without a partial file the document has its two keys only.
  constexpr std::string_view kNoPartials = R"(,"partials":[]})";
  // The trim relies on `partials` being the last key that `json_record` names. With another key
  // after it the ending would not match, and the empty array would stay in the text.
  if (file.partials.empty() && text.ends_with(kNoPartials)) {
    text.replace(text.size() - kNoPartials.size(), kNoPartials.size(), "}");
  }
  return text;
}

std::expected<DownloadsFile, std::string> parse_downloads_file(std::string_view text) {
  auto file = json::read<DownloadsFile>(text);
  if (!file) return std::unexpected(file.error().to_string());
  return std::move(*file);
}

std::vector<Download> store_downloads_snapshot(Store& store) {
  return store.read_downloads([](const DownloadsFile& file) { return file.items; });
}

std::optional<std::uint64_t> append_download_record(Store& store, std::string url, std::string path,
                                                    std::string file_name, std::uint64_t started_at,
                                                    const std::optional<PartialFolder>& partial) {
  std::vector<PartialFolder> leftovers;
  // The edit moves the strings out of the parameters, so it must not run twice for one call.
  auto saved = store.change_downloads([&](DownloadsFile& file, StoreEdit& edit) {
    // Counts up before use: a counter of 0 gives id 1, a counter of 7 gives 8. Ids of dropped
    // records are not used again.
    const std::uint64_t id = ++file.next_id;
    Download record;
    record.id = id;
    record.url = std::move(url);
    record.file_name = std::move(file_name);
    record.path = std::move(path);
    record.started_at = started_at;
    file.items.push_back(std::move(record));
    if (partial) file.partials.push_back(partial_entry(id, *partial));
    if (file.items.size() > kDownloadsCap) {
      // The oldest that ended go; one under way is passed over.
      std::size_t excess = file.items.size() - kDownloadsCap;
      // `excess` falls only when an ended record is offered, since `drop_download_records` passes
      // over the others before asking. With 502 listed, the two oldest ended go; if none has
      // ended, the list stays above the cap.
      leftovers = drop_download_records(file, [&](const Download&) { return excess > 0 ? (--excess, true) : false; });
    }
    edit.save = true;
    return id;
  });
  // After a failed save the folders in `leftovers` stay on disk, as the saved list still names
  // them.
  if (!saved) return std::nullopt;
  for (const auto& folder : leftovers) (void)remove_partial_folder(folder);
  return *saved;
}

bool take_download_reading(Download& record, const DownloadReading& reading) {
  // The copy lets the whole record be compared at the end. A reading of 100 of 1000 at rate 400
  // gives true; the same counts again without a rate give false.
  const Download before = record;
  record.received = reading.received;
  if (reading.total) record.total = reading.total;
  if (reading.rate) record.speed = reading.rate;
  return record != before;
}

bool take_completed_counts(Download& record, std::optional<std::uint64_t> written) {
  const Download before = record;
  // With 2031616 of 4000000 read earlier and 2000000 written, both counts become 2000000. A
  // written count of 0 is still a count and sets both to 0.
  if (written) {
    record.received = written;
    record.total = written;
  } else if (record.total) {
    record.received = record.total;
  }
  record.speed.reset();
  return record != before;
}

void set_download_state(Store& store, std::uint64_t id, DownloadState state, std::uint64_t now_ms) {
  (void)store.change_downloads([&](DownloadsFile& file, StoreEdit& edit) {
    auto it = std::ranges::find(file.items, id, &Download::id);
    // Returning here leaves `edit.save` unset. An unknown id is passed over silently.
    if (it == file.items.end() || is_final_download_state(it->state) || it->state == state) return;
    it->state = state;
    if (state == DownloadState::Running) {
      it->failure.reset();
      it->finished_at.reset();
    } else if (state == DownloadState::Cancelled) {
      // Done and Failed change the state alone here; `finished_at` and `failure` keep what they
      // held.
      it->finished_at = now_ms;
    }
    edit.save = true;
  });
}

bool cancel_download_record(Store& store, std::uint64_t id, std::uint64_t now_ms) {
  bool found = false;
  std::optional<PartialFolder> folder;
  auto saved = store.change_downloads([&](DownloadsFile& file, StoreEdit& edit) {
    auto it = std::ranges::find(file.items, id, &Download::id);
    if (it == file.items.end()) return;
    found = true;
    if (is_unfinished_download_state(it->state)) {
      it->state = DownloadState::Cancelled;
      it->finished_at = now_ms;
      edit.save = true;
    }
    // Runs for records already final too, which is how a failed download gives up its folder. `it`
    // points into `items`, so erasing from `partials` leaves it valid.
    folder = take_partial_folder(file, *it);
    if (folder) edit.save = true;
  });
  // Only once the list no longer names it: a folder is never gone while a
  // saved entry still points at its place.
  if (saved && folder) (void)remove_partial_folder(*folder);
  // Tells whether the id was listed, not whether the save succeeded.
  return found;
}

namespace {

std::optional<WrittenPartialFile> stored_written(const std::optional<fs::FileIdentity>& written) {
  if (!written) return std::nullopt;
  return WrittenPartialFile{written->device, written->inode, written->born_ns};
}

}  // namespace

PartialDownloadFolder partial_entry(std::uint64_t id, const PartialFolder& folder) {
  // The values follow the member order of PartialDownloadFolder. Device, inode and birth time
  // share one type, so a swap would compile unnoticed. The empty string is `file`: nothing has
  // finished yet.
  return {id,
          folder.identity.device,
          folder.identity.inode,
          folder.identity.born_ns,
          folder.path.filename().string(),
          folder.path.parent_path().string(),
          std::string(),
          stored_written(folder.written)};
}

void note_written_partial_file(Store& store, std::uint64_t id, const fs::FileIdentity& written) {
  (void)store.change_downloads([&](DownloadsFile& file, StoreEdit& edit) {
    auto entry = std::ranges::find(file.partials, id, &PartialDownloadFolder::id);
    // Compared in stored form, so noting the same file again writes nothing.
    if (entry == file.partials.end() || entry->written == stored_written(written)) return;
    entry->written = stored_written(written);
    edit.save = true;
  });
}

void forget_partial_folder(DownloadsFile& file, std::uint64_t id) {
  std::erase_if(file.partials, [&](const PartialDownloadFolder& p) { return p.id == id; });
}

std::optional<PartialFolder> locate_partial_folder(const DownloadsFile& file, const PartialDownloadFolder& entry) {
  const fs::FileIdentity identity{entry.device, entry.inode, entry.born};
  std::optional<fs::FileIdentity> written;
  if (entry.written) written = fs::FileIdentity{entry.written->device, entry.written->inode, entry.written->born};
  // The record's path wins over the entry's `dir`, which may be older.
  if (auto record = std::ranges::find(file.items, entry.id, &Download::id); record != file.items.end()) {
    return partial_folder_at(record->path, entry.folder, identity, written);
  }
  if (entry.dir.empty()) return std::nullopt;
  // `dir / folder` takes the place of the record's path, so that the folder is looked for in
  // `dir`.
  return partial_folder_at(std::filesystem::path(entry.dir) / entry.folder, entry.folder, identity, written);
}

std::optional<PartialFolder> take_partial_folder(DownloadsFile& file, const Download& record) {
  auto it = std::ranges::find(file.partials, record.id, &PartialDownloadFolder::id);
  if (it == file.partials.end() || !it->file.empty()) return std::nullopt;
  // Located before the entry is dropped, because erasing invalidates `it`. The entry goes even
  // when no folder comes back.
  auto folder = locate_partial_folder(file, *it);
  forget_partial_folder(file, record.id);
  return folder;
}

std::vector<PartialFolder> drop_download_records(DownloadsFile& file,
                                                 const std::function<bool(const Download&)>& leaving) {
  std::vector<PartialFolder> leftovers;
  // Ids are gathered first and the records erased after the loop: it walks `items`, and locating a
  // folder needs its record still listed.
  std::vector<std::uint64_t> left;
  for (const auto& d : file.items) {
    // A transfer under way keeps its record: without it the download would
    // go on with nothing to show or cancel it.
    if (is_unfinished_download_state(d.state) || !leaving(d)) continue;
    left.push_back(d.id);
    auto entry = std::ranges::find(file.partials, d.id, &PartialDownloadFolder::id);
    if (entry == file.partials.end()) continue;
    if (entry->file.empty()) {
      // This erases from `partials`, so `entry` must not be used afterwards.
      if (auto folder = take_partial_folder(file, d)) leftovers.push_back(std::move(*folder));
      continue;
    }
    // The finished file on its way out: the entry keeps the folder's place
    // without its record.
    auto folder = locate_partial_folder(file, *entry);
    if (!folder) {
      file.partials.erase(entry);
      continue;
    }
    // Taken from the record's path while it can still be read: for /d/b.iso, `dir` becomes /d.
    entry->dir = folder->path.parent_path().string();
  }
  std::erase_if(file.items, [&](const Download& d) { return std::ranges::find(left, d.id) != left.end(); });
  return leftovers;
}

}  // namespace parvello

namespace parvello {

std::optional<std::string> download_failure_text(std::int32_t reason) {
  // The host's numbers: 1-11 file errors, 12-15 network, 16-25 server,
  // 26-29 the user, a shutdown or a crash.
  switch (reason) {
    case 0: return std::nullopt;
    case 1:   // the file could not be written
    case 4:   // its name is too long
    case 7:   // a transient file error
      return "the file could not be written";
    case 2: return "the destination is not writable";
    case 3: return "not enough disk space";
    case 5: return "the file is too large for the destination";
    case 6:   // flagged as malicious
    case 9:   // the security check failed
    case 11:  // the hash did not match
      return "the file failed a security check";
    case 8: return "the download was blocked";
    case 10: return "the transfer was interrupted";  // the file came out short
    case 12: case 13: case 14: case 15:
    // Kept apart from the other server numbers: 24 reads as a lost connection, while 23 and 25
    // read as a refusal.
    case 24:  // the connection closed before the length the server announced
      return "the connection was lost";
    case 16: case 17: case 18: case 19: case 20: case 21: case 22: case 23: case 25:
      return "the server refused the request";
    case 26: return "the download was blocked by the user";
    case 27: case 29: return "the transfer was interrupted";
    // Takes numbers without a case, negative ones too, such as 999 and -1.
    default: return "the transfer stopped";
  }
}

}  // namespace parvello
