// The hand-over from an install to the next start: "pending-update.json" in
// the updates folder, written compact with its four keys in this order.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "platform/json/json.h"

namespace parvello {

struct PendingUpdate {
  std::string version;  // a version text (checked by the reader at start)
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

// Creates the folder, writes "pending-update.tmp" beside the record and
// renames it over the record; a failure is the system's text.
std::expected<void, std::string> write_pending_update(const std::filesystem::path& record_path,
                                                      const PendingUpdate& record);

}  // namespace parvello
