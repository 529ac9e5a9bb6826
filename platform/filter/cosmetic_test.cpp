/*
 * Checks which CSS selectors the filter engine hides on a page, using one small list that each
 * test builds into its own engine. A page takes two lookups in order. The first goes by URL and
 * gives the selectors to hide at once, the exceptions and whether generic hiding is off. The
 * second takes class and id names with those exceptions and gives the generic selectors that such
 * names call for.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/filter/filter.h"

namespace parvello::filter {
namespace {

// Takes its argument by value and returns it ordered, so comparisons don't depend on the order in
// which the engine lists selectors.
std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

using Strings = std::vector<std::string>;

// "##" hides a selector, "#@#" lifts it, and "~" leaves a domain out. The tests share this list,
// so a new line can change both their expected selectors and the rule count in
// `SkippedKindsAndBadUrls`.
const char* const kList =
    "example.com##.host-ad\n"
    "example.com,~shop.example.com###top-banner\n"
    "news.example.com##div[data-ad]\n"
    "~quiet.org##.everywhere-but-quiet\n"
    "##.ad\n"
    "##.banner > img\n"
    "###sponsor\n"
    "##a[href^=\"https://ads.\"]\n"
    "##.a, .b\n"
    "#@#.unhidden\n"
    "##.unhidden\n"
    "allowed.net#@#.ad\n"
    "allowed.net#@#a[href^=\"https://ads.\"]\n"
    "allowed.net##.ad-local\n"
    "example.com#@#.host-ad-gone\n"
    "example.com##.host-ad-gone\n"
    "example.com#?#.x:-abp-has(.y)\n"
    "example.com##+js(set-constant, x, 1)\n"
    "example.com##div:has-text(Sponsored)\n"
    "@@||nogeneric.com^$generichide\n"
    "@@||noelem.com^$elemhide\n"
    "nogeneric.com##.specific\n";

// A host also gets the rules of its parent domain: news.example.com has "div[data-ad]" of its own
// and takes ".host-ad" and "#top-banner" from example.com. Generic rules such as ".ad" or
// "#sponsor" are absent here, because they wait for the class and id lookup.
TEST(FilterCosmetic, HostSelectorsAndParents) {
  Engine engine = Engine::build(kList);
  CosmeticResources res = engine.url_cosmetic_resources("https://news.example.com/story");
  EXPECT_FALSE(res.generichide);
  EXPECT_EQ(sorted(res.hide_selectors),
            (Strings{"#top-banner", ".a, .b", ".host-ad", "a[href^=\"https://ads.\"]", "div[data-ad]"}));
  // ".host-ad-gone" is both hidden and excepted for the host: left out.
  EXPECT_TRUE(res.exceptions.contains(".host-ad-gone"));
  EXPECT_TRUE(res.exceptions.contains(".unhidden"));

  CosmeticResources shop = engine.url_cosmetic_resources("https://shop.example.com/");
  // "~shop.example.com" takes the subdomain out of the one rule that names it; the parent's other
  // rule still applies.
  EXPECT_EQ(std::count(shop.hide_selectors.begin(), shop.hide_selectors.end(), "#top-banner"), 0);
  EXPECT_EQ(std::count(shop.hide_selectors.begin(), shop.hide_selectors.end(), ".host-ad"), 1);
}

TEST(FilterCosmetic, NegatedOnlyDomainsAreGenericWithExclusions) {
  Engine engine = Engine::build(kList);
  CosmeticResources quiet = engine.url_cosmetic_resources("https://www.quiet.org/");
  // A rule with only negated domains applies everywhere else, so for the excluded host, subdomains
  // included, its selector comes back as an exception. That is what stops the class lookup below
  // from returning it.
  EXPECT_TRUE(quiet.exceptions.contains(".everywhere-but-quiet"));
  EXPECT_EQ(std::count(quiet.hide_selectors.begin(), quiet.hide_selectors.end(), ".everywhere-but-quiet"), 0);
  std::vector<std::string> classes{"everywhere-but-quiet"};
  EXPECT_TRUE(engine.hidden_class_id_selectors(classes, {}, quiet.exceptions).empty());
  CosmeticResources other = engine.url_cosmetic_resources("https://other.org/");
  EXPECT_EQ(engine.hidden_class_id_selectors(classes, {}, other.exceptions), Strings{".everywhere-but-quiet"});
}

TEST(FilterCosmetic, ClassAndIdSelectors) {
  Engine engine = Engine::build(kList);
  CosmeticResources res = engine.url_cosmetic_resources("https://plain.org/");
  // "banner" finds ".banner > img", as a longer selector is filed under its leading class.
  // "unhidden" is lifted for all hosts, the empty name finds nothing, and "AD" adds no second
  // ".ad". The id "ad" finds nothing either, since classes and ids are looked up apart.
  std::vector<std::string> classes{"ad", "banner", "unhidden", "nothing", "", "AD"};
  std::vector<std::string> ids{"sponsor", "ad"};
  EXPECT_EQ(sorted(engine.hidden_class_id_selectors(classes, ids, res.exceptions)),
            (Strings{"#sponsor", ".ad", ".banner > img"}));

  CosmeticResources allowed = engine.url_cosmetic_resources("https://allowed.net/");
  // ".ad" is gone only because this host's exceptions are passed in. The link selector is not tied
  // to a class or id, so the URL lookup itself has to drop it.
  EXPECT_EQ(sorted(engine.hidden_class_id_selectors(classes, ids, allowed.exceptions)),
            (Strings{"#sponsor", ".banner > img"}));
  EXPECT_EQ(std::count(allowed.hide_selectors.begin(), allowed.hide_selectors.end(), "a[href^=\"https://ads.\"]"), 0);
  EXPECT_EQ(std::count(allowed.hide_selectors.begin(), allowed.hide_selectors.end(), ".ad-local"), 1);
}

TEST(FilterCosmetic, GenericHideAndElemHide) {
  Engine engine = Engine::build(kList);
  CosmeticResources generic = engine.url_cosmetic_resources("https://www.nogeneric.com/a");
  EXPECT_TRUE(generic.generichide);
  // Only the rule naming the host is left; generic ones such as ".a, .b" are dropped.
  EXPECT_EQ(generic.hide_selectors, Strings{".specific"});
  CosmeticResources elem = engine.url_cosmetic_resources("https://noelem.com/");
  // An elemhide exception sets the generichide flag as well, so the caller learns from the same
  // flag that generic selectors are off.
  EXPECT_TRUE(elem.generichide);
  EXPECT_TRUE(elem.hide_selectors.empty());
}

TEST(FilterCosmetic, SkippedKindsAndBadUrls) {
  Engine engine = Engine::build(kList);
  // Of the 22 lines, three are of skipped kinds and two are "@@" network exceptions, which leaves
  // 17. The "#@#" lines are counted too.
  EXPECT_EQ(engine.stats().cosmetic_rules, 17u);
  // All three skipped rules name example.com, so this is the host where one would turn up if it
  // were kept.
  CosmeticResources res = engine.url_cosmetic_resources("https://example.com/");
  for (const std::string& s : res.hide_selectors) {
    EXPECT_EQ(s.find("has-text"), std::string::npos);
    EXPECT_EQ(s.find("+js"), std::string::npos);
    EXPECT_EQ(s.find("-abp-"), std::string::npos);
  }
  // A URL that can't be parsed gives an empty result rather than the generic rules.
  CosmeticResources none = engine.url_cosmetic_resources("not a url");
  EXPECT_TRUE(none.hide_selectors.empty());
  EXPECT_TRUE(none.exceptions.empty());
  EXPECT_FALSE(none.generichide);
}

}  // namespace
}  // namespace parvello::filter
