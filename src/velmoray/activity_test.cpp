// Per-tab blocking activity.
#include "src/velmoray/activity.h"

#include <gtest/gtest.h>

namespace parvello::velmoray {
namespace {

TEST(VelmorayActivity, HostsAreListedOnceAndOnlyTheFirstTwelve) {
  VelmorayActivityMap map;
  // Hosts h0 to h12 make thirteen: h12 is counted but not listed. The repeat of h0 below brings
  // the count to 14 and adds no host.
  for (int i = 0; i < 13; ++i) map.record_blocked_request("tab-1", "https://h" + std::to_string(i) + ".example/x");
  map.record_blocked_request("tab-1", "https://h0.example/again");
  const VelmorayActivity record = map.snapshot("tab-1");
  EXPECT_EQ(record.blocked, 14u);
  ASSERT_EQ(record.domains.size(), 12u);
  EXPECT_EQ(record.domains.front(), "h0.example");
  EXPECT_EQ(record.domains.back(), "h11.example");
}

TEST(VelmorayActivity, HostIsTheParsersSerialisation) {
  struct Case {
    const char* url;
    std::vector<std::string> domains;
  };
  // The host comes out in lower case without its port, IPv6 in its short form, and a hexadecimal
  // IPv4 address as dotted decimal. An address with no host and one that does not parse list
  // nothing, yet each still counts as one blocked request.
  const std::vector<Case> cases = {
      {"https://ADS.Example:8443/x", {"ads.example"}},
      {"http://[0:0::1]/x", {"[::1]"}},
      {"https://0x7f.1/x", {"127.0.0.1"}},
      {"data:text/plain,x", {}},
      {"not a url", {}},
  };
  for (const Case& c : cases) {
    VelmorayActivityMap map;
    map.record_blocked_request("tab-1", c.url);
    EXPECT_EQ(map.snapshot("tab-1").blocked, 1u) << c.url;
    EXPECT_EQ(map.snapshot("tab-1").domains, c.domains) << c.url;
  }
}

TEST(VelmorayActivity, ReadingCreatesNoRecordAndClearRemovesOne) {
  VelmorayActivityMap map;
  EXPECT_EQ(map.snapshot("tab-9"), VelmorayActivity{});
  EXPECT_EQ(map.size(), 0u);
  map.set_cosmetic_rules("tab-9", 4);
  // A later count replaces the earlier one, and a count of 0 keeps the record, so the size stays
  // 1.
  map.set_cosmetic_rules("tab-9", 0);
  EXPECT_EQ(map.size(), 1u);
  EXPECT_EQ(map.snapshot("tab-9").cosmetic_rules, 0u);
  map.clear("tab-9");
  // Clearing a tab without a record does nothing.
  map.clear("tab-unknown");
  EXPECT_EQ(map.size(), 0u);
}

TEST(VelmorayActivity, MapOf257RecordsIsEmptiedBeforeTheNextWrite) {
  // Both writers are tried, as each must flush before it writes.
  for (const bool cosmetic : {false, true}) {
    VelmorayActivityMap map;
    for (int i = 0; i < 256; ++i) map.record_blocked_request("tab-" + std::to_string(i), "https://a.example/");
    // This write finds 256 records, one below the limit, so it adds the 257th and nothing is
    // emptied until the next write.
    map.record_blocked_request("tab-256", "https://a.example/");
    ASSERT_EQ(map.size(), 257u);
    if (cosmetic) {
      map.set_cosmetic_rules("tab-256", 3);
    } else {
      map.record_blocked_request("tab-256", "https://a.example/");
    }
    EXPECT_EQ(map.size(), 1u);
    EXPECT_EQ(map.snapshot("tab-0").blocked, 0u);
    // The writer's own record starts again too.
    EXPECT_EQ(map.snapshot("tab-256").blocked, cosmetic ? 0u : 1u);
  }
}

}  // namespace
}  // namespace parvello::velmoray
