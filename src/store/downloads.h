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
#include "src/store/download_partial.h"

namespace parvello {

class Store;

// A record in a final state never changes state again.
bool is_final_download_state(DownloadState state) noexcept;
// Running or paused: the transfer has not ended.
bool is_unfinished_download_state(DownloadState state) noexcept;

// The partial folder of a download (download_partial.h), kept across
// restarts so that cancelling or removing a download that did not finish
// removes that folder, and never anything put under its name.
struct PartialDownloadFolder {
  std::uint64_t id = 0;  // the record's
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t born = 0;  // birth time in nanoseconds; 0: the file system keeps none
  // The folder's name, beside the record's path. An entry without one (as
  // an earlier version wrote them) names nothing to remove.
  std::string folder;

  friend bool operator==(const PartialDownloadFolder&, const PartialDownloadFolder&) = default;

  static constexpr auto json_record() {
    return json::record<PartialDownloadFolder>(
        "PartialDownloadFolder", json::required("id", &PartialDownloadFolder::id),
        json::required("device", &PartialDownloadFolder::device),
        json::required("inode", &PartialDownloadFolder::inode), json::field("born", &PartialDownloadFolder::born),
        json::field("folder", &PartialDownloadFolder::folder));
  }
};

struct DownloadsFile {
  std::uint64_t next_id = 0;  // the last id handed out; never lowered
  std::vector<Download> items;
  // Written only while there is one; the interface never sees them.
  std::vector<PartialDownloadFolder> partials;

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

// A new running record at the end (id = counter + 1), with the partial
// folder the download is written into, the oldest beyond 500 dropped, saved.
// Gives the new id, or none when the save failed (the list then stays as
// its file holds it).
std::optional<std::uint64_t> append_download_record(Store& store, std::string url, std::string path,
                                                    std::string file_name, std::uint64_t started_at,
                                                    const std::optional<PartialFolder>& partial = std::nullopt);

// Changes the record's state unless it is final or already `state`; running
// clears `failure` and `finishedAt`, cancelled sets `finishedAt` to now.
// Saves only when something changed.
void set_download_state(Store& store, std::uint64_t id, DownloadState state, std::uint64_t now_ms);

// Drops the record's partial folder entry, if it has one.
void forget_partial_folder(DownloadsFile& file, std::uint64_t id);

// Takes the record's partial folder out of the list: none when it has none
// or the entry names no partial folder.
std::optional<PartialFolder> take_partial_folder(DownloadsFile& file, const Download& record);

// Takes the partial folder entries of the records that `leaving` picks out
// of the list. The folders of ended records are given back, to be removed
// once the list is saved; a transfer still under way goes on into its own.
template <class Pred>
std::vector<PartialFolder> take_partial_leftovers(DownloadsFile& file, Pred&& leaving) {
  std::vector<PartialFolder> leftovers;
  for (const auto& d : file.items) {
    if (!leaving(d)) continue;
    auto partial = take_partial_folder(file, d);
    if (partial && is_final_download_state(d.state)) leftovers.push_back(std::move(*partial));
  }
  return leftovers;
}

// At start: a record an earlier run left running or paused is no longer
// running. It becomes failed ("the transfer was interrupted", finished now)
// and keeps its partial folder entry; entries of records gone, and entries
// that name no partial folder, are dropped. Saves only when something
// changed.
void mark_interrupted_downloads(Store& store, std::uint64_t now_ms);

}  // namespace parvello

namespace parvello {

// The failure text of an interruption, by the meaning of the host's reason
// number (0: none, a completed or unexplained stop).
std::optional<std::string> download_failure_text(std::int32_t reason);

}  // namespace parvello
