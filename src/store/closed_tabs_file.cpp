// closed.json: {"items":[...]}, compact.
#include "src/store/closed_tabs.h"

namespace parvello {
namespace {

struct ClosedTabsFile {
  std::vector<ClosedTab> items;
  static constexpr auto json_record() {
    return json::record<ClosedTabsFile>("ClosedTabsFile", json::required("items", &ClosedTabsFile::items));
  }
};

}  // namespace

std::string serialize_closed_tabs(const std::vector<ClosedTab>& tabs) { return json::write(tabs); }

std::string serialize_closed_tabs_file(const std::vector<ClosedTab>& tabs) {
  return "{\"items\":" + serialize_closed_tabs(tabs) + "}";
}

std::expected<std::vector<ClosedTab>, std::string> parse_closed_tabs_file(std::string_view text) {
  auto file = json::read<ClosedTabsFile>(text);
  if (!file) return std::unexpected(file.error().to_string());
  return std::move(file->items);
}

}  // namespace parvello
