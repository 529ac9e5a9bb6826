// A download as downloads.json keeps it and get_downloads answers it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/json/json.h"

namespace parvello {

// Describes one download as a JSON record whose state is written as a word instead of a number.
// The EnumTexts specialization supplies the words, and json_record() ties the members to their
// keys. The specialization stands before Download because it must be declared before anything that
// would instantiate the template for this enum.
enum class DownloadState : std::uint8_t { Running, Paused, Cancelled, Done, Failed };

}  // namespace parvello

namespace parvello::json {
template <>
struct EnumTexts<DownloadState> {
  // The compiler does not check this list against the enum, so a new state needs its own pair
  // here. The words also end up in downloads.json, so renaming one affects files already saved.
  static constexpr std::pair<DownloadState, std::string_view> values[] = {{DownloadState::Running, "running"},
                                                                          {DownloadState::Paused, "paused"},
                                                                          {DownloadState::Cancelled, "cancelled"},
                                                                          {DownloadState::Done, "done"},
                                                                          {DownloadState::Failed, "failed"}};
};
}  // namespace parvello::json

namespace parvello {

struct Download {
  std::uint64_t id = 0;
  std::string url;
  std::string file_name;
  std::string path;
  std::uint64_t started_at = 0;
  std::optional<std::uint64_t> finished_at;
  DownloadState state = DownloadState::Running;
  // Empty means no value, which differs from 0: a download with received = 0 has a count, one
  // without has none.
  std::optional<std::uint64_t> received;
  std::optional<std::uint64_t> total;
  std::optional<std::uint64_t> speed;
  std::optional<std::string> failure;

  // Compares each member, progress included: two copies of one download with received 10 and 20
  // are unequal, though their id is the same.
  friend bool operator==(const Download&, const Download&) = default;

  // Keys are camelCase where members are snake_case, so file_name becomes fileName. The
  // std::optional members go through json::field and the others through json::required.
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

}  // namespace parvello
