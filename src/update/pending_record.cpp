/*
 * Replaces the hand-over record in two separate calls: one puts an unusable record aside, the
 * other writes the new one and renames it into place. The copy has to be made first, because the
 * rename overwrites the old bytes.
 */
#include "src/update/pending_record.h"

#include "platform/fs/fs.h"
#include "platform/fs/held_folder.h"
#include "src/store/update_policy.h"

namespace parvello {

bool keep_unusable_record_copy(const std::filesystem::path& record_path, std::uint64_t now_unix_ms) {
  auto bytes = fs::read_file(record_path);
  if (!bytes) return true;  // nothing there (or nothing readable to keep)
  auto record = json::read<PendingUpdate>(*bytes);
  // A record with a null version counts as usable, so it is not copied.
  if (record && (!record->version || parse_version(*record->version))) return true;
  auto copy = record_path;
  copy += ".corrupt-" + std::to_string(now_unix_ms);
  return fs::write_file_bytes(copy, *bytes).has_value();
}

std::expected<void, std::string> write_pending_update(const std::filesystem::path& record_path,
                                                      const PendingUpdate& record) {
  if (auto made = fs::make_folders(record_path.parent_path()); !made) return std::unexpected(made.error().message());
  std::error_code ec;
  auto temporary = record_path;
  temporary.replace_extension("tmp");
  if (auto written = fs::write_file_bytes(temporary, json::write(record)); !written) {
    return std::unexpected(written.error().message());
  }
  // The rename comes last, so a failed write leaves the earlier record untouched.
  std::filesystem::rename(temporary, record_path, ec);
  if (ec) return std::unexpected(ec.message());
  return {};
}

}  // namespace parvello
