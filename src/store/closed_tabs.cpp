// Recently closed tabs.
#include "src/store/closed_tabs.h"

#include <algorithm>

#include "platform/clock/clock.h"
#include "src/store/store.h"

namespace parvello {

// The list comes first and the records being reopened follow, in the order they were taken. With
// A, B and C on the list, taking C gives A, B plus C: the same content, which is why a take asks
// for no save.
std::vector<ClosedTab> closed_tabs_file_records(const ClosedTabs& tabs) {
  std::vector<ClosedTab> records;
  records.reserve(tabs.items.size() + tabs.reopening.size());
  records.insert(records.end(), tabs.items.begin(), tabs.items.end());
  for (const auto& r : tabs.reopening) records.push_back(r.record);
  return records;
}

// Tickets and placing numbers are left out because the file does not hold them: marking a tab
// placed does not change this answer.
bool same_closed_tabs_file(const ClosedTabs& a, const ClosedTabs& b) {
  if (a.items != b.items || a.reopening.size() != b.reopening.size()) return false;
  for (std::size_t i = 0; i < a.reopening.size(); ++i) {
    if (a.reopening[i].record != b.reopening[i].record) return false;
  }
  return true;
}

bool record_closed_tabs(Store& store, std::vector<ClosedTab> tabs) {
  if (tabs.empty()) return true;
  const std::uint64_t now = clock::now_unix_ms();
  return store.change_closed_tabs([&](ClosedTabs& part, StoreEdit& edit) {
    auto& list = part.items;
    for (auto& tab : tabs) {
      tab.closed_at = now;
      list.push_back(std::move(tab));
    }
    part.appended += tabs.size();
    // Trimmed from the front once the whole batch is in: 24 records plus 3 make 27, so the first 2
    // go. Records being reopened do not count, and a put-back does not trim, so the list can stand
    // above 25 until the next close.
    if (list.size() > kClosedTabsCap)
      list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(list.size() - kClosedTabsCap));
    edit.save = true;
  }).has_value();
}

bool record_closed_tab(Store& store, ClosedTab tab) {
  std::vector<ClosedTab> one;
  one.push_back(std::move(tab));
  return record_closed_tabs(store, std::move(one));
}

std::optional<ReopeningTab> take_closed_tab_to_reopen(Store& store) {
  std::optional<ReopeningTab> taken;
  (void)store.change_closed_tabs([&](ClosedTabs& part, StoreEdit&) {
    if (part.items.empty()) return;
    // The ticket is raised before use, so the first is 1. Later calls find the record by it, since
    // positions in `reopening` shift when others leave.
    taken = ReopeningTab{++part.last_ticket, std::move(part.items.back()), 0};
    part.items.pop_back();
    part.reopening.push_back(*taken);
  });
  return taken;
}

namespace {

auto ticket_of(std::vector<ReopeningTab>& reopening, std::uint64_t ticket) {
  return std::find_if(reopening.begin(), reopening.end(), [&](const ReopeningTab& r) { return r.ticket == ticket; });
}

}  // namespace

void put_back_closed_tab(Store& store, std::uint64_t ticket) {
  (void)store.change_closed_tabs([&](ClosedTabs& part, StoreEdit&) {
    auto it = ticket_of(part.reopening, ticket);
    if (it == part.reopening.end()) return;
    // Moved out before the erase, which invalidates the iterator. A ticket already put back or let
    // go is not found, so a second call changes nothing.
    part.items.push_back(std::move(it->record));
    part.reopening.erase(it);
  });
}

void mark_reopened_tab_placed(Store& store, std::uint64_t ticket) {
  (void)store.change_closed_tabs([&](ClosedTabs& part, StoreEdit&) {
    auto it = ticket_of(part.reopening, ticket);
    if (it != part.reopening.end()) it->placed = ++part.placings;
  });
}

std::uint64_t reopened_tabs_placed(Store& store) {
  return store.read_closed_tabs([](const ClosedTabs& part) { return part.placings; });
}

bool let_go_reopened_tabs(Store& store, std::uint64_t placed) {
  return store.change_closed_tabs([&](ClosedTabs& part, StoreEdit& edit) {
    // With `placed` at 2, records numbered 1 and 2 go, and one placed as 3 after the number was
    // read stays. The test for 0 keeps tabs that are not placed yet, which would otherwise pass as
    // below any number.
    std::erase_if(part.reopening, [&](const ReopeningTab& r) { return r.placed != 0 && r.placed <= placed; });
    edit.save = true;  // written only when the file changes
  }).has_value();
}

bool let_go_reopened_tab(Store& store, std::uint64_t ticket) {
  return store.change_closed_tabs([&](ClosedTabs& part, StoreEdit& edit) {
    std::erase_if(part.reopening, [&](const ReopeningTab& r) { return r.ticket == ticket; });
    edit.save = true;
  }).has_value();
}

bool let_go_closed_tabs_open_again(Store& store, const std::unordered_set<std::string>& open_keys) {
  if (open_keys.empty()) return true;
  // A record without a key never matches, so it stays whatever is open.
  const auto open = [&](const ClosedTab& tab) { return tab.key && open_keys.contains(*tab.key); };
  return store.change_closed_tabs([&](ClosedTabs& part, StoreEdit& edit) {
    std::erase_if(part.items, open);
    std::erase_if(part.reopening, [&](const ReopeningTab& r) { return open(r.record); });
    edit.save = true;  // written only when the file changes
  }).has_value();
}

bool save_closed_tabs(Store& store) {
  return store.change_closed_tabs([](ClosedTabs&, StoreEdit& edit) { edit.save = true; }).has_value();
}

std::vector<ClosedTab> closed_tabs_snapshot(Store& store) {
  return store.read_closed_tabs([](const ClosedTabs& part) { return part.items; });
}

}  // namespace parvello
