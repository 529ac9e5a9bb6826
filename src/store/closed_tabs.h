// Recently closed tabs of normal windows: oldest first, at most 25 after a
// close, saved whole to closed.json after each change.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/store/store_types.h"

namespace parvello {

class Store;

inline constexpr std::size_t kClosedTabsCap = 25;

// Appends the tab (closed_at is set to now), drops the oldest beyond 25, saves.
// A failed save is logged by the Store; the list keeps the record and the
// next save of the list writes it. False when the save failed.
bool record_closed_tab(Store& store, ClosedTab tab);
// Takes the most recently closed tab out, if any, and saves (also when there
// was none). A failed save is logged; the list goes on without the tab.
std::optional<ClosedTab> take_last_closed_tab(Store& store);
// Writes the list as it is now; false when the write failed (logged).
bool save_closed_tabs(Store& store);
std::vector<ClosedTab> closed_tabs_snapshot(Store& store);

// The array form shared by the file and the listing; an empty list is "[]".
std::string serialize_closed_tabs(const std::vector<ClosedTab>& tabs);
std::string serialize_closed_tabs_file(const std::vector<ClosedTab>& tabs);
std::expected<std::vector<ClosedTab>, std::string> parse_closed_tabs_file(std::string_view text);

}  // namespace parvello
