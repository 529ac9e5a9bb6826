// The downloads list: one record per download, oldest first, kept whole in
// downloads.json behind the Store's downloads lock. Records are made and
// brought up to date by the download tracking; the interface lists,
// removes, clears, opens and reveals them.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "contract/event_table.h"
#include "contract/records/download.h"
#include "platform/json/json.h"

namespace parvello {

}  // namespace parvello

namespace parvello {

class Store;

// A record in a final state never changes state again.
bool is_final_download_state(DownloadState state) noexcept;
// Running or paused: the transfer has not ended.
bool is_unfinished_download_state(DownloadState state) noexcept;

// A partial file that a download wrote at its record's path, as the file
// was when the download was first seen writing it. It is kept across
// restarts, so that cancelling or removing a download that a run left
// unfinished removes that file and never another one put under its name.
struct PartialDownloadFile {
  std::uint64_t id = 0;  // the record's
  std::uint64_t device = 0;
  std::uint64_t inode = 0;

  friend bool operator==(const PartialDownloadFile&, const PartialDownloadFile&) = default;

  static constexpr auto json_record() {
    return json::record<PartialDownloadFile>("PartialDownloadFile", json::required("id", &PartialDownloadFile::id),
                                             json::required("device", &PartialDownloadFile::device),
                                             json::required("inode", &PartialDownloadFile::inode));
  }
};

struct DownloadsFile {
  std::uint64_t next_id = 0;  // the last id handed out; never lowered
  std::vector<Download> items;
  // Written only while there is one; the interface never sees them.
  std::vector<PartialDownloadFile> partials;

  friend bool operator==(const DownloadsFile&, const DownloadsFile&) = default;

  static constexpr auto json_record() {
    return json::record<DownloadsFile>("DownloadsFile", json::required("next_id", &DownloadsFile::next_id),
                                       json::required("items", &DownloadsFile::items),
                                       json::field("partials", &DownloadsFile::partials));
  }
};

inline constexpr std::string_view kDownloadsChanged = event_name<"downloads-changed">();

// The recorder keeps the newest 500 records.
inline constexpr std::size_t kDownloadsCap = 500;

std::string serialize_downloads_file(const DownloadsFile& file);
std::expected<DownloadsFile, std::string> parse_downloads_file(std::string_view text);

// Every record, in list order, copied under the downloads lock.
std::vector<Download> store_downloads_snapshot(Store& store);

// A new running record at the end (id = counter + 1), the oldest beyond 500
// dropped, saved. Gives the new id, or none when the save failed (the list
// then stays as its file holds it).
std::optional<std::uint64_t> append_download_record(Store& store, std::string url, std::string path,
                                                    std::string file_name, std::uint64_t started_at);

// Changes the record's state unless it is final or already `state`; running
// clears `failure` and `finishedAt`, cancelled sets `finishedAt` to now.
// Saves only when something changed.
void set_download_state(Store& store, std::uint64_t id, DownloadState state, std::uint64_t now_ms);

// A download that ends while it is followed keeps its file: the partial
// file entry goes with the end (any final state).
void forget_partial_file(DownloadsFile& file, std::uint64_t id);

// Takes the partial file entry of the record out of the list, if it has one.
std::optional<PartialDownloadFile> take_partial_file(DownloadsFile& file, std::uint64_t id);

// Notes the regular file at the unfinished record's path as its partial
// file, once: called when the engine reports the file as the download's own.
void keep_partial_file(DownloadsFile& file, const Download& record);

// Removes the file at `path` when it is still the partial file the entry
// names; anything else there is left alone. True when a file was removed.
bool remove_partial_file(const std::string& path, const PartialDownloadFile& partial);

// A partial file whose record leaves the list.
struct PartialLeftover {
  std::string path;
  PartialDownloadFile partial;
};

// Takes the entries of the records that `leaving` picks out of the list.
// Those of ended records are given back, to be removed once the list is
// saved; a transfer still under way keeps its file.
template <class Pred>
std::vector<PartialLeftover> take_partial_leftovers(DownloadsFile& file, Pred&& leaving) {
  std::vector<PartialLeftover> leftovers;
  for (const auto& d : file.items) {
    if (!leaving(d)) continue;
    auto partial = take_partial_file(file, d.id);
    if (partial && is_final_download_state(d.state)) leftovers.push_back({d.path, *partial});
  }
  return leftovers;
}

// At start: a record an earlier run left running or paused is no longer
// running. It becomes failed ("the transfer was interrupted", finished now)
// and keeps its partial file entry; entries of records gone are dropped.
// Saves only when something changed.
void mark_interrupted_downloads(Store& store, std::uint64_t now_ms);

}  // namespace parvello

namespace parvello {

// The failure text of an interruption, by the meaning of the host's reason
// number (0: none, a completed or unexplained stop).
std::optional<std::string> download_failure_text(std::int32_t reason);

}  // namespace parvello
