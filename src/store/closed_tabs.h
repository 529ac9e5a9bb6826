// Recently closed tabs of normal windows: oldest first, at most 25 after a
// close, saved whole to closed.json after each change of what the file holds.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "src/store/store_types.h"

namespace parvello {

class Store;

inline constexpr std::size_t kClosedTabsCap = 25;

// A record taken off the list to reopen its tab. closed.json keeps it until
// session.json holds the tab, so that a tab is in one of the two files at
// every write, whichever of them cannot be written.
struct ReopeningTab {
  std::uint64_t ticket = 0;
  ClosedTab record;
  // The number of its placing once the tab stands in its strip; 0 before.
  std::uint64_t placed = 0;
};

// The closed-tab part of the Store. closed.json holds the list followed by
// the records of the tabs being reopened.
struct ClosedTabs {
  std::vector<ClosedTab> items;  // the list, oldest first
  std::vector<ReopeningTab> reopening;
  // Records appended to the list so far: closed.json lacks a record while
  // the file was last written with fewer.
  std::uint64_t appended = 0;
  std::uint64_t last_ticket = 0;
  std::uint64_t placings = 0;
};

// What closed.json holds for this part.
std::vector<ClosedTab> closed_tabs_file_records(const ClosedTabs& tabs);
// Whether two states hold the same file, record for record.
bool same_closed_tabs_file(const ClosedTabs& a, const ClosedTabs& b);

// Appends the tabs in order (closed_at is set to now), drops the oldest
// beyond 25, saves once. A failed save keeps the records on the list and the
// next save of the list writes them. False when the save failed.
bool record_closed_tabs(Store& store, std::vector<ClosedTab> tabs);
bool record_closed_tab(Store& store, ClosedTab tab);

// Takes the most recently closed tab off the list to reopen it; none when
// the list is empty. closed.json is not written: it keeps the record until
// `let_go_reopened_tabs` or `let_go_reopened_tab` lets it go.
std::optional<ReopeningTab> take_closed_tab_to_reopen(Store& store);
// The tab could not be opened: its record goes back on the list, newest.
void put_back_closed_tab(Store& store, std::uint64_t ticket);
// The reopened tab stands in its strip: a session saved from now on holds it.
void mark_reopened_tab_placed(Store& store, std::uint64_t ticket);
// The number of the latest placing; read before the session copies the strips.
std::uint64_t reopened_tabs_placed(Store& store);
// session.json now holds every tab placed up to `placed`: their records leave
// closed.json. Writes only when the file changes; false when that failed.
bool let_go_reopened_tabs(Store& store, std::uint64_t placed);
// The tab went where no session keeps it (a private window): its record
// leaves closed.json at once.
bool let_go_reopened_tab(Store& store, std::uint64_t ticket);

// A close (or a reopen) ended between its two writes leaves a tab both in
// session.json and in closed.json. The restored session holds the tabs whose
// keys are given: their records leave the list and the records being
// reopened, and closed.json is written once when that changed it. False when
// that write failed.
bool let_go_closed_tabs_open_again(Store& store, const std::unordered_set<std::string>& open_keys);

// Writes closed.json when it differs from the list; false when that failed.
bool save_closed_tabs(Store& store);
std::vector<ClosedTab> closed_tabs_snapshot(Store& store);

// The array form shared by the file and the listing; an empty list is "[]".
std::string serialize_closed_tabs(const std::vector<ClosedTab>& tabs);
std::string serialize_closed_tabs_file(const std::vector<ClosedTab>& tabs);
std::expected<std::vector<ClosedTab>, std::string> parse_closed_tabs_file(std::string_view text);

}  // namespace parvello
