// The downloads list: one record per download, oldest first, kept whole in
// downloads.json behind the Store's downloads lock. Records are made and
// brought up to date by the download tracking; the interface lists,
// removes, clears, opens and reveals them.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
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
// removes that folder, and never anything put under its name. An entry
// lives as long as its folder may: it goes only once the folder is gone,
// also after its record has left the list (a finished file still on its
// way out of it, or an earlier version's transfer removed while it ran),
// so that a run killed then leaves nothing the next start does not take.
// The identity of the file the engine wrote in a partial folder.
struct WrittenPartialFile {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t born = 0;  // birth time in nanoseconds; 0: the file system keeps none

  friend bool operator==(const WrittenPartialFile&, const WrittenPartialFile&) = default;

  static constexpr auto json_record() {
    return json::record<WrittenPartialFile>("WrittenPartialFile",
                                            json::required("device", &WrittenPartialFile::device),
                                            json::required("inode", &WrittenPartialFile::inode),
                                            json::field("born", &WrittenPartialFile::born));
  }
};

struct PartialDownloadFolder {
  std::uint64_t id = 0;  // the record's
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t born = 0;  // birth time in nanoseconds; 0: the file system keeps none
  // The folder's name, beside the record's path. An entry without one (as
  // an earlier version wrote them) names nothing to remove.
  std::string folder;
  // The folder's parent, where an entry finds it once its record has left
  // the list; while the record is there, it is beside the record's path.
  std::string dir;
  // Set once the download completed: the name of the finished file in the
  // folder, on its way to the record's path (without a record: to this
  // name in `dir`). The folder is then never removed with it inside.
  std::string file;
  // The file the engine wrote in the folder, once seen there: the only one
  // that goes with the folder. Without it (seen too late, or an entry of an
  // earlier version), nothing in the folder goes and it stays.
  std::optional<WrittenPartialFile> written;

  friend bool operator==(const PartialDownloadFolder&, const PartialDownloadFolder&) = default;

  static constexpr auto json_record() {
    return json::record<PartialDownloadFolder>(
        "PartialDownloadFolder", json::required("id", &PartialDownloadFolder::id),
        json::required("device", &PartialDownloadFolder::device),
        json::required("inode", &PartialDownloadFolder::inode), json::field("born", &PartialDownloadFolder::born),
        json::field("folder", &PartialDownloadFolder::folder), json::field("dir", &PartialDownloadFolder::dir),
        json::field("file", &PartialDownloadFolder::file), json::field("written", &PartialDownloadFolder::written));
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

// The recorder keeps the newest 500 records, and every download under way.
inline constexpr std::size_t kDownloadsCap = 500;

std::string serialize_downloads_file(const DownloadsFile& file);
std::expected<DownloadsFile, std::string> parse_downloads_file(std::string_view text);

// Every record, in list order, copied under the downloads lock.
std::vector<Download> store_downloads_snapshot(Store& store);

// A new running record at the end (id = counter + 1), with the partial
// folder the download is written into, the oldest that ended dropped while
// more than 500 are listed (`drop_download_records`: their folders go once
// the list is saved; downloads under way stay), saved.
// Gives the new id, or none when the save failed (the list then stays as
// its file holds it).
std::optional<std::uint64_t> append_download_record(Store& store, std::string url, std::string path,
                                                    std::string file_name, std::uint64_t started_at,
                                                    const std::optional<PartialFolder>& partial = std::nullopt);

// One reading of the engine's counts for a download under way.
struct DownloadReading {
  std::uint64_t received = 0;
  std::optional<std::uint64_t> total;  // the size, when the engine knows it
  std::optional<std::uint64_t> rate;   // bytes per second, when one was measured
};

// Brings a record's counts up to a reading: `received`, `total` when known,
// `speed` when a rate was measured (a stall keeps the last one). True when
// anything in the record changed: only then is it worth writing.
bool take_download_reading(Download& record, const DownloadReading& reading);

// The counts of a download that completed. `written` is the file's bytes as
// the engine counted them at its end: the record's `received` and `total`
// become those, whatever an earlier reading said (a resumption may have
// been answered with another, shorter file). Without that count, `received`
// takes the size when one is known. `speed` goes. True when anything changed.
bool take_completed_counts(Download& record, std::optional<std::uint64_t> written);

// Changes the record's state unless it is final or already `state`; running
// clears `failure` and `finishedAt`, cancelled sets `finishedAt` to now.
// Saves only when something changed.
void set_download_state(Store& store, std::uint64_t id, DownloadState state, std::uint64_t now_ms);

// The user's cancel of a download, the one way Cancel ends a record: a
// running or paused record ends cancelled (finished now), and the folder a
// download that did not finish was written into goes once the list is
// saved (also the folder of one that ended failed, which keeps its state).
// A finished file, and anything at the record's path, stays. False when no
// record has the id.
bool cancel_download_record(Store& store, std::uint64_t id, std::uint64_t now_ms);

// The entry of the partial folder a download was written into, made when
// it is requested.
PartialDownloadFolder partial_entry(std::uint64_t id, const PartialFolder& folder);

// Notes in the record's partial folder entry the file the engine writes
// there; saves when that changed it.
void note_written_partial_file(Store& store, std::uint64_t id, const fs::FileIdentity& written);

// Drops the record's partial folder entry, if it has one.
void forget_partial_folder(DownloadsFile& file, std::uint64_t id);

// Where an entry's folder is: beside its record's path while the record is
// in the list, else in the entry's `dir`; none when the entry names no
// partial folder.
std::optional<PartialFolder> locate_partial_folder(const DownloadsFile& file, const PartialDownloadFolder& entry);

// Takes the record's partial folder out of the list, to be removed once the
// list is saved: none when it has none, the entry names no partial folder,
// or the folder holds the finished file on its way out.
std::optional<PartialFolder> take_partial_folder(DownloadsFile& file, const Download& record);

// The one way records leave the list (Remove, Clear list, and the oldest
// past 500): drops the records of downloads that ended which `leaving`
// picks out (asked in list order, of those only), and gives their partial
// folders, to be removed once the list is saved. A running or paused
// download keeps its record whatever `leaving` says. The folder of a
// finished file on its way out stays; its entry stays, keeping the
// folder's place, so that a later start takes what a killed run left.
std::vector<PartialFolder> drop_download_records(DownloadsFile& file,
                                                 const std::function<bool(const Download&)>& leaving);

}  // namespace parvello

namespace parvello {

// The failure text of an interruption, by the meaning of the host's reason
// number (0: none, a completed or unexplained stop).
std::optional<std::string> download_failure_text(std::int32_t reason);

}  // namespace parvello
