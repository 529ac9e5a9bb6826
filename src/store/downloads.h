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

struct DownloadsFile {
  std::uint64_t next_id = 0;  // the last id handed out; never lowered
  std::vector<Download> items;

  friend bool operator==(const DownloadsFile&, const DownloadsFile&) = default;

  static constexpr auto json_record() {
    return json::record<DownloadsFile>("DownloadsFile", json::required("next_id", &DownloadsFile::next_id),
                                       json::required("items", &DownloadsFile::items));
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

}  // namespace parvello

namespace parvello {

// The failure text of an interruption, by the meaning of the host's reason
// number (0: none, a completed or unexplained stop).
std::optional<std::string> download_failure_text(std::int32_t reason);

}  // namespace parvello
