// history.json: {"entries":[...]}, compact.
#include "src/store/history.h"
#include "src/store/list_document.h"

namespace parvello {
namespace {
// Converts the history list to its file text and back; writer and reader share one key and name,
// so a change to either constant affects both directions.
constexpr char kKey[] = "entries";
constexpr char kName[] = "HistoryFile";
}  // namespace

std::string serialize_history_file(const std::vector<HistoryEntry>& entries) {
  return serialize_list_document<HistoryEntry, kKey, kName>(entries);
}

std::expected<std::vector<HistoryEntry>, std::string> parse_history_file(std::string_view text) {
  return parse_list_document<HistoryEntry, kKey, kName>(text);
}

}  // namespace parvello
