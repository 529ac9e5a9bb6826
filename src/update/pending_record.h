// The hand-over from an install to the next start: "pending-update.json" in
// the updates folder, written compact with its four keys in this order.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/json/json.h"

namespace parvello {

struct PendingUpdate {
  // A version text (checked by the reader at start); null stands for no
  // version, and the record is still completed.
  std::optional<std::string> version;
  std::string sha256;   // 64 lower-case hexadecimal digits
  std::string old_path;
  std::string pending_path;

  static constexpr auto json_record() {
    return json::record<PendingUpdate>("PendingUpdate", json::required("version", &PendingUpdate::version),
                                       json::required("sha256", &PendingUpdate::sha256),
                                       json::required("old_path", &PendingUpdate::old_path),
                                       json::required("pending_path", &PendingUpdate::pending_path));
  }
};

// A record already there that the next start could not use (not a record,
// or its version neither null nor a version text) is copied aside as
// "pending-update.json.corrupt-<unix ms>" before a new record replaces it.
// False when such a copy was needed and could not be made.
bool keep_unusable_record_copy(const std::filesystem::path& record_path, std::uint64_t now_unix_ms);

// Creates the folder, writes "pending-update.tmp" beside the record and
// renames it over the record; a failure is the system's text.
std::expected<void, std::string> write_pending_update(const std::filesystem::path& record_path,
                                                      const PendingUpdate& record);

}  // namespace parvello
