// The backend half of cosmetic filtering: the probe's answer, the selectors
// for it, the injection script and the limit on probes under way.
#include "src/velmoray/cosmetic.h"

#include <gtest/gtest.h>

namespace parvello::velmoray {
namespace {

using namespace std::chrono_literals;

TEST(CosmeticProbeAnswer, ReadStrictly) {
  struct Case {
    const char* answer;
    bool valid;
  };
  // Key order and unknown keys do not matter. A missing, repeated, null or wrongly typed field
  // refuses the whole answer, as do trailing text and an array in place of the object.
  const std::vector<Case> cases = {
      {R"({"url":"https://a.example/","classes":["x"],"ids":[]})", true},
      {R"( {"ids":["i"],"extra":1,"classes":[],"url":"u"} )", true},
      {R"({"url":"u","classes":[]})", false},
      {R"({"url":"u","classes":[],"ids":[],"ids":[]})", false},
      {R"({"url":1,"classes":[],"ids":[]})", false},
      {R"({"url":"u","classes":[1],"ids":[]})", false},
      {R"({"url":"u","classes":[],"ids":null})", false},
      {R"({"url":"u","classes":[],"ids":[]} x)", false},
      {R"(["u",[],[]])", false},
      {R"("text")", false},
  };
  for (const Case& c : cases) EXPECT_EQ(read_cosmetic_probe(c.answer).has_value(), c.valid) << c.answer;
  auto probe = read_cosmetic_probe(R"({"url":"https://a.example/","classes":["b","a"],"ids":["i"]})");
  ASSERT_TRUE(probe);
  // The names keep the order the page gave; only the selectors are sorted later.
  EXPECT_EQ(probe->classes, (std::vector<std::string>{"b", "a"}));
}

TEST(CosmeticSelectors, HostRulesAndKeyedRulesSortedOnce) {
  const filter::Engine engine = filter::Engine::build(
      "shop.example##.ad-slot\n"
      "##.ad-slot\n"
      "##.banner\n"
      "###sky\n"
      "##.unused\n"
      "shop.example#@#.banner\n");
  CosmeticProbe probe{"https://shop.example/p", {"banner", "ad-slot", "plain"}, {"sky"}};
  // The host rule and the generic rule both give .ad-slot, which is listed once. The exception
  // removes .banner on this host, and .unused matches no reported class. "#" sorts before "." by
  // byte value.
  EXPECT_EQ(cosmetic_selectors(engine, probe), (std::vector<std::string>{"#sky", ".ad-slot"}));

  const filter::Engine generichide = filter::Engine::build(
      "shop.example##.ad-slot\n##.banner\n@@||shop.example^$generichide\n");
  probe.classes = {"banner"};
  // The page does use the banner class, but its keyed rule is skipped under generichide, while the
  // host rule stays.
  EXPECT_EQ(cosmetic_selectors(generichide, probe), (std::vector<std::string>{".ad-slot"}));

  // A page address that does not parse still gets its class and id selectors.
  CosmeticProbe unparsed{"not a url", {"banner"}, {}};
  // The exception for .banner is tied to shop.example, so it does not apply here and the selector
  // comes back.
  EXPECT_EQ(cosmetic_selectors(engine, unparsed), (std::vector<std::string>{".banner"}));
}

TEST(CosmeticInjection, LiteralsGoIntoTheirSlots) {
  // The address holds the other slot's name: filling the slots one after the other by searching
  // the growing script would put the selectors inside the address.
  const std::string tricky_url = "https://a.example/?q=\"__VELMORAY_SELECTORS__\"</script>\u2028";
  auto script = cosmetic_injection_script(tricky_url, {".a", "#b\"c"});
  ASSERT_TRUE(script);
  // The slot's name survives inside the address and its quotes are escaped. The expected text
  // stops before the U+2028 character, so how that is written is not tested.
  EXPECT_NE(script->find(R"(location.href !== "https://a.example/?q=\"__VELMORAY_SELECTORS__\"</script>)"),
            std::string::npos);
  EXPECT_NE(script->find(R"(const selectors = [".a","#b\"c"];)"), std::string::npos);
  EXPECT_EQ(script->find("__VELMORAY_URL__"), std::string::npos);
  // A page with nothing to hide still gets a script, with an empty list.
  auto empty = cosmetic_injection_script("https://a.example/", {});
  ASSERT_TRUE(empty);
  EXPECT_NE(empty->find("const selectors = [];"), std::string::npos);
}

TEST(CosmeticScripts, GlobalsAndLimits) {
  // Only pieces of the script texts are looked for; no script is run.
  EXPECT_NE(cosmetic_probe_script().find("window.__parvelloVelmorayProbe"), std::string::npos);
  EXPECT_NE(cosmetic_probe_script().find("4000"), std::string::npos);
  EXPECT_NE(cosmetic_injection_template().find("{display:none!important}"), std::string::npos);
  EXPECT_NE(cosmetic_cleanup_script().find("window.__parvelloVelmorayCosmetics"), std::string::npos);
}

TEST(ProbesInFlight, TwoAtATimeAndExpiryAtThirtySeconds) {
  ProbesInFlight probes;
  std::chrono::nanoseconds now = 100s;
  // Reads `now` by reference, so the test moves time by hand.
  auto clock = [&] { return now; };
  EXPECT_TRUE(probes.try_begin("tab-1", clock));
  // Refused for the label's own entry, as one of the two places is still free.
  EXPECT_FALSE(probes.try_begin("tab-1", clock));
  EXPECT_TRUE(probes.try_begin("tab-2", clock));
  EXPECT_FALSE(probes.try_begin("tab-3", clock));
  now += 29s;
  // At 129 s both entries are 29 s old and still hold their places.
  EXPECT_FALSE(probes.try_begin("tab-3", clock));
  now += 1s;
  // At 130 s both reach the expiry age and are dropped, which leaves only tab-3 in the map.
  EXPECT_TRUE(probes.try_begin("tab-3", clock));
  EXPECT_EQ(probes.size(), 1u);
  EXPECT_EQ(probes.last_probed_tab(), 3u);
  probes.release("tab-3");
  // A second release of the same label is harmless.
  probes.release("tab-3");
  EXPECT_EQ(probes.size(), 0u);
}

TEST(ProbesInFlight, ClockBehindAnEntryKeepsIt) {
  ProbesInFlight probes;
  std::chrono::nanoseconds now = 100s;
  auto clock = [&] { return now; };
  ASSERT_TRUE(probes.try_begin("tab-1", clock));
  ASSERT_TRUE(probes.try_begin("tab-2", clock));
  // The clock now reads 90 s before both entries began. They do not count as expired, so both
  // places stay taken.
  now = 10s;
  EXPECT_FALSE(probes.try_begin("tab-3", clock));
  EXPECT_EQ(probes.size(), 2u);
}

}  // namespace
}  // namespace parvello::velmoray
