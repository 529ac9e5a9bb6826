/*
 * Runs the history and closed tab functions against a Store loaded from a test directory and
 * compares what the store holds with what its files say. Many tests write a file first, load the
 * store from it, act, and then parse the file again, so the order of put and load matters. The
 * closed tab tests also follow a record taken for reopening: it leaves the list at once, but its
 * place in the file depends on the ticket and on the count of tabs already placed.
 */
#include <gtest/gtest.h>

#include "src/store/closed_tabs.h"
#include "src/store/history.h"
#include "src/store/store_test_support.h"

namespace parvello {
namespace {

using testing::put;
using testing::read;

class History : public ::testing::Test, public testing::StoreFixture {
 protected:
  // Visits u0..u<n-1>, one millisecond apart.
  std::unique_ptr<Store> with_visits(std::size_t n) {
    auto store = load();
    for (std::size_t i = 0; i < n; ++i) {
      // The clock moves before the visit is recorded, so u0 is stamped kNow+1 and no two visits
      // share a time.
      clock_->advance(std::chrono::milliseconds(1));
      record_page_visit(*store, {"u" + std::to_string(i), "main", "tab-1", std::nullopt});
    }
    return store;
  }
  std::vector<std::string> urls(const std::vector<HistoryEntry>& list) {
    std::vector<std::string> out;
    for (const auto& e : list) out.push_back(e.url.text());
    return out;
  }
};

TEST_F(History, RecordingKeepsTheNewest5000OnDisk) {
  // 5000 visits on disk, then one more recorded.
  std::vector<HistoryEntry> full;
  // Building the list in memory and writing it once avoids 5000 recordings through the store. The
  // visits get the ids 1 to 5000.
  for (std::uint64_t i = 0; i < 5000; ++i) apply_page_visit(full, {"u" + std::to_string(i), "main", "tab-1", {}}, i);
  put(path("history.json"), serialize_history_file(full));
  auto store = load();
  record_page_visit(*store, {"u5000", "main", "tab-1", std::nullopt});
  const auto all = get_history(*store);
  ASSERT_EQ(all.size(), 5000u);
  EXPECT_EQ(all.front().url, "u1");
  EXPECT_EQ(all.back().url, "u5000");
  // Dropping u0 to stay within the cap does not free its number: the new visit follows the largest
  // id, 5000.
  EXPECT_EQ(all.back().visit_id, 5001u);
  EXPECT_EQ(all.back().predecessor_id, 5000u);
  EXPECT_EQ(all.back().visited_at, static_cast<std::uint64_t>(kNow));
  EXPECT_EQ(parse_history_file(read(path("history.json"))), all);
}

TEST_F(History, RecentPages) {
  auto store = with_visits(30);
  EXPECT_TRUE(recent_pages(*store, 0).empty());
  const auto recent = recent_pages(*store, 100);
  // A request for 100 is cut to 24, newest first, so 30 visits give u29 down to u6.
  ASSERT_EQ(recent.size(), 24u);
  EXPECT_EQ(recent.front().url, "u29");
  EXPECT_EQ(recent.back().url, "u6");
  auto small = load_store(dir.path() / "small");
  // With fewer visits than asked for, the whole list comes back, whichever tab the visits belong
  // to.
  for (int i = 0; i < 3; ++i) record_page_visit(*small, {"s" + std::to_string(i), "main", "tab-" + std::to_string(i), {}});
  EXPECT_EQ(urls(recent_pages(*small, 5)), (std::vector<std::string>{"s2", "s1", "s0"}));
}

TEST_F(History, RemoveVisitMatchesAddressAndTimeExactly) {
  // The first two entries share address and time and differ in title alone. The third lacks the
  // final slash and the fourth is one millisecond later, so both must survive the removal.
  put(path("history.json"),
      R"({"entries":[{"url":"https://a/","title":"","visited_at":5},{"url":"https://a/","title":"x","visited_at":5},)"
      R"({"url":"https://a","title":"","visited_at":5},{"url":"https://a/","title":"","visited_at":6}]})");
  auto store = load();
  // The text is taken after loading, so the comparison below covers just the two removals that
  // match nothing.
  const std::string before = read(path("history.json"));
  EXPECT_FALSE(remove_visit(*store, "https://a/", 7).value());
  EXPECT_FALSE(remove_visit(*store, "https://a//", 5).value());
  EXPECT_EQ(read(path("history.json")), before);
  // One call removes both entries with this address and time; the title plays no part in the
  // match.
  EXPECT_TRUE(remove_visit(*store, "https://a/", 5).value());
  EXPECT_EQ(urls(get_history(*store)), (std::vector<std::string>{"https://a", "https://a/"}));
  EXPECT_EQ(parse_history_file(read(path("history.json"))), get_history(*store));
}

TEST_F(History, ClearSince) {
  auto store = with_visits(5);  // visited at kNow+1 .. kNow+5
  const std::uint64_t t = kNow;
  EXPECT_EQ(clear_history_since(*store, t + 100), 0u);
  // The limit itself is included: u3 at t+4 and u4 at t+5 go, while u2 at t+3 stays.
  EXPECT_EQ(clear_history_since(*store, t + 4), 2u);
  EXPECT_EQ(urls(get_history(*store)), (std::vector<std::string>{"u0", "u1", "u2"}));
  EXPECT_EQ(parse_history_file(read(path("history.json")))->size(), 3u);
  EXPECT_EQ(clear_history_since(*store, 0), 3u);
  EXPECT_EQ(read(path("history.json")), R"({"entries":[]})");
}

TEST_F(History, ClearAlwaysRewrites) {
  // The blank before the last brace is not in the serialized form, so the exact text expected
  // below shows a write even though there was no entry to clear.
  put(path("history.json"), R"({"entries":[] })");
  auto store = load();
  clear_history(*store);
  EXPECT_EQ(read(path("history.json")), R"({"entries":[]})");
}

TEST_F(History, TitleOfTheTabsNewestVisitOfTheAddress) {
  auto store = load();
  record_page_visit(*store, {"https://a/", "main", "tab-1", {}});
  record_page_visit(*store, {"https://b/", "main", "tab-1", {}});
  record_page_visit(*store, {"https://a/", "main", "tab-2", {}});
  EXPECT_TRUE(record_page_title(*store, "tab-2", "https://a/", "A"));
  // Reporting the title the visit already has answers false, as does an address without a visit
  // further down.
  EXPECT_FALSE(record_page_title(*store, "tab-2", "https://a/", "A"));
  // The tab's own visit, not a newer one of another tab.
  EXPECT_TRUE(record_page_title(*store, "tab-1", "https://a/", "First"));
  EXPECT_FALSE(record_page_title(*store, "tab-1", "https://none/", "A"));
  // A tab with no visit of the address: the address's newest.
  EXPECT_TRUE(record_page_title(*store, "tab-9", "https://b/", "B"));
  const auto h = get_history(*store);
  EXPECT_EQ(h[0].title, "First");
  EXPECT_EQ(h[1].title, "B");
  EXPECT_EQ(h[2].title, "A");
  EXPECT_EQ(parse_history_file(read(path("history.json"))), h);
  EXPECT_FALSE(record_page_visit(*store, {" \t", "main", "tab-1", {}}));
  EXPECT_EQ(latest_tab_visit_id(*store, "tab-1"), 2u);
  EXPECT_EQ(latest_tab_visit_id(*store, "tab-9"), std::nullopt);
}

TEST_F(History, ClosedTabsCapAndReopen) {
  // Thirty records are more than the cap allows. Loading keeps them as they are; the cut comes
  // with the next recorded tab.
  put(path("closed.json"), "{\"items\":[" + [] {
    std::string s;
    for (int i = 0; i < 30; ++i) s += (i ? "," : "") + std::string(R"({"url":"c)") + std::to_string(i) +
                                      R"(","title":"","index":0,"closed_at":1})";
    return s;
  }() + "]}");
  auto store = load();
  EXPECT_EQ(closed_tabs_snapshot(*store).size(), 30u);
  // The list grows to 31 and loses its six oldest, c0 to c5. The record is passed with a closing
  // time of 0 and is stored with the clock's time.
  record_closed_tab(*store, ClosedTab{StoredAddress::kept("new"), "N", 3, 0, std::nullopt, true, std::nullopt});
  auto list = closed_tabs_snapshot(*store);
  ASSERT_EQ(list.size(), 25u);
  EXPECT_EQ(list.front().url, "c6");
  EXPECT_EQ(list.back(), (ClosedTab{StoredAddress::kept("new"), "N", 3, static_cast<std::uint64_t>(kNow), std::nullopt, true, std::nullopt}));
  EXPECT_EQ(parse_closed_tabs_file(read(path("closed.json"))), list);
  // Taken to reopen: off the list, still in the file, which is not written.
  const std::string file = read(path("closed.json"));
  const auto taken = take_closed_tab_to_reopen(*store);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->record.url, "new");
  EXPECT_EQ(closed_tabs_snapshot(*store).size(), 24u);
  EXPECT_EQ(read(path("closed.json")), file);

  // An empty list gives nothing and writes nothing.
  auto empty = load_store(dir.path() / "other");
  // With the file gone, its presence at the end would reveal a write. The save still answers
  // success, because there is nothing to write.
  std::filesystem::remove(dir.path() / "other" / "closed.json");
  EXPECT_EQ(take_closed_tab_to_reopen(*empty), std::nullopt);
  EXPECT_TRUE(save_closed_tabs(*empty));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "other" / "closed.json"));
}

// A reopened tab's record stays in closed.json, whatever else is written,
// until the session holds the tab; a tab that cannot open is listed again.
TEST_F(History, AReopenedTabsRecordLeavesTheFileOnlyOnceTheSessionHoldsTheTab) {
  auto store = load();
  record_closed_tab(*store, ClosedTab{StoredAddress::kept("a"), "A", 0, 0, std::nullopt, false, std::nullopt});
  record_closed_tab(*store, ClosedTab{StoredAddress::kept("b"), "B", 1, 0, std::nullopt, false, std::nullopt});
  // Reads the addresses from disk, not from the store, since the two differ while a tab is being
  // reopened. A file that does not parse gives an empty list.
  const auto file_urls = [&] {
    std::vector<std::string> out;
    const auto file = parse_closed_tabs_file(read(path("closed.json")));
    if (file) {
      for (const auto& t : *file) out.push_back(t.url.text());
    }
    return out;
  };
  const auto b = take_closed_tab_to_reopen(*store);
  ASSERT_TRUE(b);
  record_closed_tab(*store, ClosedTab{StoredAddress::kept("c"), "C", 2, 0, std::nullopt, false, std::nullopt});
  // The record of b is off the list but still written, after the listed ones.
  EXPECT_EQ(file_urls(), (std::vector<std::string>{"a", "c", "b"}));
  // A session copied before the tab stood in its strip lets nothing go.
  const std::uint64_t before = reopened_tabs_placed(*store);
  mark_reopened_tab_placed(*store, b->ticket);
  EXPECT_TRUE(let_go_reopened_tabs(*store, before));
  EXPECT_EQ(file_urls(), (std::vector<std::string>{"a", "c", "b"}));
  EXPECT_TRUE(let_go_reopened_tabs(*store, reopened_tabs_placed(*store)));
  EXPECT_EQ(file_urls(), (std::vector<std::string>{"a", "c"}));

  // Could not open: back on the list as the newest; the file never changed.
  const std::string file = read(path("closed.json"));
  const auto c = take_closed_tab_to_reopen(*store);
  ASSERT_TRUE(c);
  put_back_closed_tab(*store, c->ticket);
  EXPECT_EQ(closed_tabs_snapshot(*store).back().url, "c");
  // With c back in its place the list is a, c again, so a save leaves the same bytes.
  EXPECT_TRUE(save_closed_tabs(*store));
  EXPECT_EQ(read(path("closed.json")), file);
  // A tab reopened where no session keeps it lets its record go at once.
  const auto again = take_closed_tab_to_reopen(*store);
  ASSERT_TRUE(again);
  // This goes by the ticket alone and needs no earlier mark that the tab was placed.
  EXPECT_TRUE(let_go_reopened_tab(*store, again->ticket));
  EXPECT_EQ(file_urls(), (std::vector<std::string>{"a"}));
}

}  // namespace
}  // namespace parvello
