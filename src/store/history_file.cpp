// history.json: {"entries":[...]}, compact.
#include "src/store/history.h"

namespace parvello {
namespace {

struct HistoryFile {
  std::vector<HistoryEntry> entries;
  static constexpr auto json_record() {
    return json::record<HistoryFile>("HistoryFile", json::required("entries", &HistoryFile::entries));
  }
};

}  // namespace

std::string serialize_history_file(const std::vector<HistoryEntry>& entries) {
  return "{\"entries\":" + json::write(entries) + "}";
}

std::expected<std::vector<HistoryEntry>, std::string> parse_history_file(std::string_view text) {
  auto file = json::read<HistoryFile>(text);
  if (!file) return std::unexpected(file.error().to_string());
  return std::move(file->entries);
}

}  // namespace parvello
