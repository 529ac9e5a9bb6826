// The visit history: oldest first, capped at 5000 by the visit writer, saved
// whole to history.json after each change.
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

inline constexpr std::size_t kHistoryCap = 5000;
inline constexpr std::uint64_t kRecentPagesMax = 24;

// Commands of the interface.
std::vector<HistoryEntry> get_history(Store& store);
// The newest min(limit, 24) entries, newest first.
std::vector<HistoryEntry> recent_pages(Store& store, std::uint64_t limit);
// The three removers answer the text of a failed save (nothing removed then).
std::expected<bool, std::string> remove_visit(Store& store, std::string_view url, std::uint64_t visited_at);
// Removes entries visited at or after `since`; answers how many went.
std::expected<std::uint64_t, std::string> clear_history_since(Store& store, std::uint64_t since);
std::expected<void, std::string> clear_history(Store& store);

// The newest non-zero visit id recorded for the tab.
std::optional<std::uint64_t> latest_tab_visit_id(Store& store, std::string_view tab_id);

// A finished page load in a window that keeps records.
struct PageVisit {
  std::string url;
  std::string window_label;
  std::string tab_id;
  std::optional<std::uint64_t> predecessor_visit_id;  // the tab's own, when it has one
};
// Records the visit (or refreshes the newest entry when it is the same page of
// the same tab) and saves. `title`: the one the document reported while it
// loaded, empty when none; a reported title replaces the entry's. Answers false, writing nothing, for an address that
// is empty after trimming, and false when the save failed (the visit is then
// not kept, and the Store has logged why).
bool record_page_visit(Store& store, const PageVisit& visit, std::string_view title = {});
// Retitles the tab's newest visit of `url` (or, when the tab has none, the
// newest visit of `url`); saves and answers true only when its title changed
// and was saved.
bool record_page_title(Store& store, std::string_view tab_id, std::string_view url, std::string_view title);

// The same on a list the caller holds.
void apply_page_visit(std::vector<HistoryEntry>& entries, const PageVisit& visit, std::uint64_t now_ms,
                      std::string_view title = {});
std::optional<std::uint64_t> latest_tab_visit_id_in(const std::vector<HistoryEntry>& entries,
                                                    std::string_view tab_id);

std::string serialize_history_file(const std::vector<HistoryEntry>& entries);
std::expected<std::vector<HistoryEntry>, std::string> parse_history_file(std::string_view text);

}  // namespace parvello
