// A download that completed leaves its partial folder for its name, and its
// record says so, as one step that a kill at any moment leaves whole: the
// record is saved done with the name the file takes (its folder's entry
// marked as holding the finished file) before the file moves, and the
// entry goes once the folder has. A kill before that save leaves a running
// record with its folder and the file in it; after it, a done record, and
// the next start (`settle_downloads_at_start`) finishes the move. Never a
// failed record beside a whole file.
//
// The start also ends what the last run left under way: a record left
// running or paused becomes failed ("the transfer was interrupted") and
// keeps its folder for Cancel, Remove and Clear list; the folder of a
// record that left the list while its transfer ran goes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "src/store/download_partial.h"

namespace parvello {

class Store;

// The steps of `finish_download`, for a test that stops the process at each.
enum class FinishStep {
  Recorded,       // the record saved done, with the name the file takes
  Moved,          // the file at its name
  FolderRemoved,  // the partial folder gone; its entry goes next
};

struct CompletedDownload {
  std::optional<std::uint64_t> id;  // its record's (or its entry's); none in a window that keeps no records
  PartialFolder folder;
  // The finished file, in the folder (maybe named through the folder held
  // open while the download ran).
  std::filesystem::path written;
  std::filesystem::path destination;  // the name it is to take
  // The finished file's bytes as the engine counted them, when known: the
  // record's counts.
  std::optional<std::uint64_t> written_bytes = std::nullopt;
};

// Moves the finished file to its destination, or to the first free
// "name (n).ext" when something took the name, and records the download
// done there (a record already ended keeps its state, and its file still
// goes to its name). A file that cannot be moved stays where it was written
// and the record shows it there; its folder is then the user's and stays.
// When the engine left no file, only the folder goes. Gives where the file
// is. `after` runs after each step.
std::filesystem::path finish_download(Store& store, const CompletedDownload& download, std::uint64_t now_ms,
                                      const std::function<void(FinishStep)>& after = {});

// At start, before any download: ends what the last run left (above).
void settle_downloads_at_start(Store& store, std::uint64_t now_ms);

}  // namespace parvello
