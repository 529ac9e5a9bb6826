// What the ad blocker tells the interface about a tab.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/json/json.h"

namespace parvello {

// What velmoray_activity answers: the tab's blocked requests, the first
// hosts they went to and its cosmetic rule count, then whether any filter
// list is loaded and when the list refresh tries next (Unix ms; none before
// its first pass), so the interface never shows blocking as working on the
// built-in rules alone.
struct VelmorayActivityView {
  std::uint64_t blocked = 0;
  std::vector<std::string> domains;
  std::uint64_t cosmetic_rules = 0;
  bool network_counts_available = true;
  bool lists_loaded = false;
  std::optional<std::int64_t> next_list_try;
  static constexpr auto json_record() {
    return json::record<VelmorayActivityView>(
               "VelmorayActivity", json::required("blocked", &VelmorayActivityView::blocked),
               json::required("domains", &VelmorayActivityView::domains),
               json::required("cosmeticRules", &VelmorayActivityView::cosmetic_rules),
               json::required("networkCountsAvailable", &VelmorayActivityView::network_counts_available),
               json::required("listsLoaded", &VelmorayActivityView::lists_loaded),
               json::required("nextListTry", &VelmorayActivityView::next_list_try))
        .objects_only();
  }
};

}  // namespace parvello
