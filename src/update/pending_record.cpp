#include "src/update/pending_record.h"

#include "platform/fs/fs.h"

namespace parvello {

std::expected<void, std::string> write_pending_update(const std::filesystem::path& record_path,
                                                      const PendingUpdate& record) {
  std::error_code ec;
  std::filesystem::create_directories(record_path.parent_path(), ec);
  if (ec) return std::unexpected(ec.message());
  auto temporary = record_path;
  temporary.replace_extension("tmp");
  if (auto written = fs::write_file_bytes(temporary, json::write(record)); !written) {
    return std::unexpected(written.error().message());
  }
  std::filesystem::rename(temporary, record_path, ec);
  if (ec) return std::unexpected(ec.message());
  return {};
}

}  // namespace parvello
