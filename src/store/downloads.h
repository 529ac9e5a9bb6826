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

#include "context/event_table.h"
#include "platform/json/json.h"

namespace parvello {

enum class DownloadState : std::uint8_t { Running, Paused, Cancelled, Done, Failed };

}  // namespace parvello

namespace parvello::json {
template <>
struct EnumTexts<DownloadState> {
  static constexpr std::pair<DownloadState, std::string_view> values[] = {{DownloadState::Running, "running"},
                                                                          {DownloadState::Paused, "paused"},
                                                                          {DownloadState::Cancelled, "cancelled"},
                                                                          {DownloadState::Done, "done"},
                                                                          {DownloadState::Failed, "failed"}};
};
}  // namespace parvello::json

namespace parvello {

class Store;

// A record in a final state never changes state again.
bool is_final_download_state(DownloadState state) noexcept;
// Running or paused: the transfer has not ended.
bool is_unfinished_download_state(DownloadState state) noexcept;

struct Download {
  std::uint64_t id = 0;
  std::string url;
  std::string file_name;
  std::string path;
  std::uint64_t started_at = 0;
  std::optional<std::uint64_t> finished_at;
  DownloadState state = DownloadState::Running;
  std::optional<std::uint64_t> received;
  std::optional<std::uint64_t> total;
  std::optional<std::uint64_t> speed;
  std::optional<std::string> failure;

  friend bool operator==(const Download&, const Download&) = default;

  static constexpr auto json_record() {
    return json::record<Download>("Download",
                                  json::required("id", &Download::id),
                                  json::required("url", &Download::url),
                                  json::required("fileName", &Download::file_name),
                                  json::required("path", &Download::path),
                                  json::required("startedAt", &Download::started_at),
                                  json::field("finishedAt", &Download::finished_at),
                                  json::required("state", &Download::state),
                                  json::field("received", &Download::received),
                                  json::field("total", &Download::total),
                                  json::field("speed", &Download::speed),
                                  json::field("failure", &Download::failure));
  }
};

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
