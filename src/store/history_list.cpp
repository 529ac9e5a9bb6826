// Visit recording on a history list held under the caller's lock.
#include <algorithm>
#include <limits>

#include "src/store/history.h"

namespace parvello {

namespace {

// Ids stop at the largest value instead of wrapping to 0, which means "none".
std::uint64_t next_id(std::uint64_t id) {
  return id == std::numeric_limits<std::uint64_t>::max() ? id : id + 1;
}

}  // namespace

std::optional<std::uint64_t> latest_tab_visit_id_in(const std::vector<HistoryEntry>& entries,
                                                    std::string_view tab_id) {
  for (auto it = entries.rbegin(); it != entries.rend(); ++it)
    if (it->tab_id == tab_id && it->visit_id != 0) return it->visit_id;
  return std::nullopt;
}

void apply_page_visit(std::vector<HistoryEntry>& entries, const PageVisit& visit, std::uint64_t now_ms,
                      std::string_view title) {
  std::uint64_t largest = 0;
  // The maximum is taken over the whole list before numbering, so new ids cannot collide with
  // later entries: ids 0, 7, 0 become 8, 7, 9, and a new visit gets 10.
  for (const auto& e : entries) largest = std::max(largest, e.visit_id);
  // Entries from older files carry no id yet; number them oldest first.
  for (auto& e : entries) {
    if (e.visit_id != 0) continue;
    largest = next_id(largest);
    e.visit_id = largest;
    e.journey_id = e.visit_id;
  }
  // Only the last entry is compared, so going from A to B and back to A adds a third entry. A
  // refresh keeps the ids and journey.
  if (!entries.empty() && entries.back().url.text() == visit.url && entries.back().tab_id == visit.tab_id) {
    entries.back().visited_at = now_ms;
    if (!title.empty()) entries.back().title = std::string(title);
    return;
  }
  HistoryEntry e;
  e.url = StoredAddress::kept(visit.url);
  e.title = std::string(title);
  e.visited_at = now_ms;
  e.visit_id = next_id(largest);
  // Looked up before the push, or the new entry would find itself as its predecessor.
  e.predecessor_id = visit.predecessor_visit_id ? visit.predecessor_visit_id
                                                : latest_tab_visit_id_in(entries, visit.tab_id);
  e.journey_id = e.visit_id;
  if (e.predecessor_id) {
    // The predecessor may be gone from the list; its id is still kept, but the visit then starts
    // its own journey. If found with journey 2, the new entry joins journey 2.
    const auto pred = std::ranges::find(entries, *e.predecessor_id, &HistoryEntry::visit_id);
    if (pred != entries.end() && pred->journey_id != 0) e.journey_id = pred->journey_id;
  }
  e.window_id = visit.window_label;
  e.tab_id = visit.tab_id;
  entries.push_back(std::move(e));
  // Runs after the push, so the oldest entries at the front give way: 5001 entries lose one.
  if (entries.size() > kHistoryCap)
    entries.erase(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(entries.size() - kHistoryCap));
}

}  // namespace parvello
