// closed.json: {"items":[...]}, compact.
#include "src/store/closed_tabs.h"
#include "src/store/list_document.h"

namespace parvello {
namespace {
// Named arrays, because a string literal cannot itself be a pointer or reference template
// argument. The writer and the reader below share them, so both use the same key.
constexpr char kKey[] = "items";
constexpr char kName[] = "ClosedTabsFile";
}  // namespace

std::string serialize_closed_tabs(const std::vector<ClosedTab>& tabs) { return json::write(tabs); }

std::string serialize_closed_tabs_file(const std::vector<ClosedTab>& tabs) {
  return serialize_list_document<ClosedTab, kKey, kName>(tabs);
}

std::expected<std::vector<ClosedTab>, std::string> parse_closed_tabs_file(std::string_view text) {
  return parse_list_document<ClosedTab, kKey, kName>(text);
}

}  // namespace parvello
