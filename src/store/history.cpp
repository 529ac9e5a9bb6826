// History commands and the visit recorders of the page hooks.
#include "src/store/history.h"

#include <algorithm>

#include "platform/clock/clock.h"
#include "platform/text/text.h"
#include "src/store/store.h"

namespace parvello {

// Answers history queries and makes history edits by handing a lambda to the Store, read_history
// for reads and change_history for edits. An editing lambda works on the list in place, reports
// through edit.save whether there is something to save, and returns the value the caller gets on
// success. Entries stand in recording order, so searches for the newest one walk from the back.
std::vector<HistoryEntry> get_history(Store& store) {
  return store.read_history([](const std::vector<HistoryEntry>& h) { return h; });
}

std::vector<HistoryEntry> recent_pages(Store& store, std::uint64_t limit) {
  const std::uint64_t bound = std::min(limit, kRecentPagesMax);
  return store.read_history([&](const std::vector<HistoryEntry>& h) {
    std::vector<HistoryEntry> out;
    // The size test comes before each copy, so a limit of 0 gives an empty list and a limit of 100
    // stops at 24.
    for (auto it = h.rbegin(); it != h.rend() && out.size() < bound; ++it) out.push_back(*it);
    return out;
  });
}

std::expected<bool, std::string> remove_visit(Store& store, std::string_view url, std::uint64_t visited_at) {
  return answer_of(store.change_history([&](std::vector<HistoryEntry>& h, StoreEdit& edit) {
    // Both address and time must match, and duplicates go together; without a match there is
    // nothing to save and the answer is false.
    edit.save = std::erase_if(h, [&](const HistoryEntry& e) {
                  return e.url.text() == url && e.visited_at == visited_at;
                }) > 0;
    return edit.save;
  }));
}

std::expected<std::uint64_t, std::string> clear_history_since(Store& store, std::uint64_t since) {
  return answer_of(store.change_history([&](std::vector<HistoryEntry>& h, StoreEdit& edit) {
    // Tests each entry instead of cutting off a tail, so times need not ascend: with times 100,
    // 300, 200 and since 200, two entries go.
    const std::uint64_t removed = std::erase_if(h, [&](const HistoryEntry& e) { return e.visited_at >= since; });
    edit.save = removed > 0;
    return removed;
  }));
}

std::expected<void, std::string> clear_history(Store& store) {
  return answer_of(store.change_history([](std::vector<HistoryEntry>& h, StoreEdit& edit) {
    h.clear();
    edit.save = true;
  }));
}

std::optional<std::uint64_t> latest_tab_visit_id(Store& store, std::string_view tab_id) {
  return store.read_history([&](const std::vector<HistoryEntry>& h) { return latest_tab_visit_id_in(h, tab_id); });
}

bool record_page_visit(Store& store, const PageVisit& visit, std::string_view title) {
  // Trimming serves only this test; the address is passed on as it came.
  if (text::trim(visit.url).empty()) return false;
  const std::uint64_t now = clock::now_unix_ms();
  return store
      .change_history([&](std::vector<HistoryEntry>& h, StoreEdit& edit) {
        apply_page_visit(h, visit, now, title);
        edit.save = true;
      })
      .has_value();
}

bool record_page_title(Store& store, std::string_view tab_id, std::string_view url, std::string_view title) {
  return store
      .change_history([&](std::vector<HistoryEntry>& h, StoreEdit& edit) {
        auto it = std::find_if(h.rbegin(), h.rend(),
                               [&](const HistoryEntry& e) { return e.tab_id == tab_id && e.url.text() == url; });
        if (it == h.rend()) {
          // The fallback ignores the tab, so it can retitle an entry that another tab recorded.
          it = std::find_if(h.rbegin(), h.rend(), [&](const HistoryEntry& e) { return e.url.text() == url; });
        }
        // The end test must come first, because it->title may not be read when nothing was found.
        // An equal title skips the save.
        edit.save = it != h.rend() && it->title != title;
        if (edit.save) it->title = std::string(title);
        return edit.save;
      })
      .value_or(false);
}

}  // namespace parvello
