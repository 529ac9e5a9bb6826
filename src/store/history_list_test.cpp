/*
 * Exercises the history list functions on plain vectors, without a store or a file. Tests build
 * old entries by hand, pass them to apply_page_visit with a page, a time and sometimes a title,
 * and then read the same vector back. They pin how visits are numbered, linked to a predecessor
 * and grouped into journeys, and when a visit refreshes the last entry instead of adding one. An
 * id of 0 stands for an entry that has no number yet.
 */
#include <gtest/gtest.h>

#include <limits>

#include "src/store/history.h"

namespace parvello {
namespace {

// The journey takes the visit's own id, so an entry made with id 0 lacks both numbers, and one
// made with id 7 starts journey 7.
HistoryEntry entry(std::string url, std::uint64_t at, std::uint64_t visit_id, std::string tab) {
  HistoryEntry e;
  e.url = StoredAddress::kept(std::move(url));
  e.visited_at = at;
  e.visit_id = visit_id;
  e.journey_id = visit_id;
  e.tab_id = std::move(tab);
  return e;
}

TEST(HistoryList, NumbersOldEntriesThenAppendsWithPredecessorAndJourney) {
  std::vector<HistoryEntry> h{entry("a", 1, 0, "tab-1"), entry("b", 2, 7, "tab-2"), entry("c", 3, 0, "tab-1")};
  h[1].journey_id = 4;
  // The largest id present is 7, so the two unnumbered entries get 8 and 9 in list order and the
  // new visit gets 10.
  apply_page_visit(h, {"d", "main", "tab-2", std::nullopt}, 100);
  ASSERT_EQ(h.size(), 4u);
  EXPECT_EQ(h[0].visit_id, 8u);
  EXPECT_EQ(h[0].journey_id, 8u);
  EXPECT_EQ(h[2].visit_id, 9u);
  const HistoryEntry& d = h[3];
  EXPECT_EQ(d.visit_id, 10u);
  EXPECT_EQ(d.predecessor_id, 7u);  // the tab's latest visit
  EXPECT_EQ(d.journey_id, 4u);      // continues the predecessor's journey
  EXPECT_EQ(d.window_id, "main");
  EXPECT_EQ(d.tab_id, "tab-2");
  EXPECT_EQ(d.visited_at, 100u);
  EXPECT_EQ(d.title, "");

  // The tab's own predecessor wins; one that left the list starts a journey.
  apply_page_visit(h, {"e", "main", "tab-3", 555}, 101);
  EXPECT_EQ(h.back().predecessor_id, 555u);
  EXPECT_EQ(h.back().journey_id, h.back().visit_id);
  // No visit of the tab at all: no predecessor.
  apply_page_visit(h, {"f", "main", "tab-4", std::nullopt}, 102);
  EXPECT_EQ(h.back().predecessor_id, std::nullopt);
}

TEST(HistoryList, SamePageOfSameTabOnlyRefreshesTime) {
  std::vector<HistoryEntry> h{entry("a", 1, 1, "tab-1")};
  apply_page_visit(h, {"a", "main", "tab-1", std::nullopt}, 50);
  ASSERT_EQ(h.size(), 1u);
  EXPECT_EQ(h[0].visited_at, 50u);
  // The address matches the last entry but the tab does not, so this counts as a visit of its own.
  apply_page_visit(h, {"a", "main", "tab-2", std::nullopt}, 60);
  EXPECT_EQ(h.size(), 2u);
}

TEST(HistoryList, IdsStopAtTheLargestValueInsteadOfWrappingToNone) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  // An unnumbered older entry and a new visit after the largest id.
  std::vector<HistoryEntry> h{entry("a", 1, 0, "tab-1"), entry("b", 2, kMax - 1, "tab-1")};
  // The unnumbered entry takes kMax - 1 + 1 = kMax. Nothing is left above it, so the new visit
  // shares kMax; wrapping would give 0, which means unnumbered.
  apply_page_visit(h, {"c", "main", "tab-1", std::nullopt}, 3);
  EXPECT_EQ(h[0].visit_id, kMax);
  EXPECT_EQ(h[0].journey_id, kMax);
  apply_page_visit(h, {"d", "main", "tab-1", std::nullopt}, 4);
  ASSERT_EQ(h.size(), 4u);
  for (const auto& e : h) {
    EXPECT_NE(e.visit_id, 0u) << e.url.text();
    EXPECT_NE(e.journey_id, 0u) << e.url.text();
  }
  EXPECT_EQ(h[2].visit_id, kMax);
  EXPECT_EQ(h[3].visit_id, kMax);
}

TEST(HistoryList, AVisitKeepsTheTitleItsDocumentReported) {
  std::vector<HistoryEntry> h;
  apply_page_visit(h, {"a", "main", "tab-1", std::nullopt}, 1, "Page A");
  EXPECT_EQ(h.back().title, "Page A");
  apply_page_visit(h, {"b", "main", "tab-1", std::nullopt}, 2);
  EXPECT_EQ(h.back().title, "");
  // The same page again: a reported title replaces the old one, none keeps it.
  apply_page_visit(h, {"b", "main", "tab-1", std::nullopt}, 3, "Page B");
  apply_page_visit(h, {"b", "main", "tab-1", std::nullopt}, 4);
  ASSERT_EQ(h.size(), 2u);
  EXPECT_EQ(h.back().title, "Page B");
  EXPECT_EQ(h.back().visited_at, 4u);
}

TEST(HistoryList, CapKeepsTheNewest5000) {
  std::vector<HistoryEntry> h;
  for (std::uint64_t i = 0; i < 5001; ++i) apply_page_visit(h, {"u" + std::to_string(i), "main", "tab-1", {}}, i);
  ASSERT_EQ(h.size(), kHistoryCap);
  EXPECT_EQ(h.front().url, "u1");
  EXPECT_EQ(h.back().url, "u5000");
}

TEST(HistoryList, LatestTabVisitSkipsUnnumberedEntries) {
  const std::vector<HistoryEntry> h{entry("a", 1, 3, "tab-1"), entry("b", 2, 5, "tab-1"), entry("c", 3, 0, "tab-1"),
                                    entry("d", 4, 9, "tab-2")};
  // The tab's last entry has id 0 and is passed over, which leaves 5 as the answer; the 9 belongs
  // to another tab.
  EXPECT_EQ(latest_tab_visit_id_in(h, "tab-1"), 5u);
  EXPECT_EQ(latest_tab_visit_id_in(h, "tab-7"), std::nullopt);
}

}  // namespace
}  // namespace parvello
