// Pattern syntax, checked through one-rule engines so that the index has to
// find the rule as well as the matcher accept it.
#include <gtest/gtest.h>

#include "platform/filter/filter.h"

namespace parvello::filter {
namespace {

struct Case {
  const char* rule;
  const char* url;
  bool blocked;
};

bool blocks(std::string_view rule, std::string_view url, std::string_view source = "https://page.example/") {
  Engine engine = Engine::build(rule);
  auto request = Request::create(url, source, "script", "GET");
  EXPECT_TRUE(request.has_value()) << url;
  return request && engine.check_network(*request).matched;
}

TEST(FilterPattern, Table) {
  const Case cases[] = {
      // Plain substrings, case-insensitive by default.
      {"/banner/a", "https://x.com/banner/a.png", true},
      {"/banner/a", "https://x.com/BANNER/A.png", true},
      {"/banner/a", "https://x.com/banners/a.png", false},
      // Between slashes is a regular expression.
      {"/banner/", "https://x.com/banners/a.png", true},
      {"-ad-manager/", "https://x.com/js/top-ad-manager/x.js", true},
      {"&rb=&uuid=", "https://t.net/p?a=1&rb=&uuid=9", true},
      {"ads", "https://x.com/uploads/file", true},
      // Wildcards.
      {"/ads/*/banner", "https://x.com/ads/2024/05/banner.gif", true},
      {"/ads/*/banner", "https://x.com/banner/ads/", false},
      {"a*b*c", "https://x.com/cba", false},
      // Separator "^": not a letter, digit or one of _-.%; also the end.
      {"||ads.example.com^", "https://ads.example.com/x", true},
      {"||ads.example.com^", "https://ads.example.com:8443/x", true},
      {"||ads.example.com^", "https://ads.example.com", true},
      {"||ads.example.com^", "https://ads.example.com.evil.net/", false},
      {"||ads.example.com^", "https://sub.ads.example.com/", true},
      {"||c.d.e.f.g.h.example.com^", "https://a.b.c.d.e.f.g.h.example.com/", true},
      {"||ads.example.com^", "https://badads.example.com/", false},
      {"||example.com/ad^", "https://example.com/ad?x", true},
      {"||example.com/ad^", "https://example.com/ad", true},
      {"||example.com/ad^", "https://example.com/ads", false},
      {"/ad^x", "https://e.com/ad", false},
      // "||" anchors to the host or one of its parent domains only.
      {"||example.com/path", "https://www.example.com/path/x", true},
      {"||example.com/path", "https://other.net/example.com/path", false},
      {"||example.com", "https://example.community/", true},
      // ... and starts at a label: a host that only ends with the pattern's
      // first label is not matched, through a wildcard or not.
      {"||ad*.example.com/banner", "https://ad1.example.com/banner", true},
      {"||ad*.example.com/banner", "https://x.ad1.example.com/banner", true},
      {"||ad*.example.com/banner", "https://bad-ad1.example.com/banner", false},
      {"||ad*.example.com/banner", "https://x.bad-ad1.example.com/banner", false},
      {"||ads.example.com/banner", "https://ads.example.com/banner", true},
      {"||ads.example.com/banner", "https://badads.example.com/banner", false},
      {"||ads.example.com/banner", "https://bad-ads.example.com/banner", false},
      {"||ads.example.com/banner", "https://x.ads.example.com/banner", true},
      // "|" anchors.
      {"|https://cdn.", "https://cdn.x.com/a.js", true},
      {"|https://cdn.", "http://x.com/?https://cdn.", false},
      {".swf|", "https://x.com/a.swf", true},
      {".swf|", "https://x.com/a.swf?x=1", false},
      {"|https://x.com/a.js|", "https://x.com/a.js", true},
      {"||x.com^*/track.js|", "https://x.com/a/b/track.js", true},
      {"||x.com^*/track.js|", "https://x.com/a/b/track.js?1", false},
      // Case-sensitive on demand.
      {"/AdServe/$match-case", "https://x.com/AdServe/1", true},
      {"/AdServe/$match-case", "https://x.com/adserve/1", false},
      // Regular expressions.
      {"/\\.gsmarena\\.com\\/[0-9]+\\.js/", "https://cdn.gsmarena.com/123.js", true},
      {"/\\.gsmarena\\.com\\/[0-9]+\\.js/", "https://cdn.gsmarena.com/abc.js", false},
      {"/^https?:\\/\\/[0-9a-z]{5,}\\.com\\/.*/", "https://abcdef.com/x", true},
      {"/^https?:\\/\\/[0-9a-z]{5,}\\.com\\/.*/", "https://abc.com/x", false},
      {"/(https?:\\/\\/)104\\.154\\..{10,}/", "http://104.154.1.2/aaaaaaaaaaaaaaa", true},
      {"/(https?:\\/\\/)104\\.154\\..{10,}/", "http://104.155.1.2/aaaaaaaaaaaaaaa", false},
      {"/ad(s|v)\\d/", "https://x.com/ads1", true},
      {"/adserver\\/|trackpix/", "https://x.com/trackpix", true},
      {"/Banner[0-9]/$match-case", "https://x.com/banner1", false},
      {"/Banner[0-9]/", "https://x.com/banner1", true},
      // RE2 cannot compile look-arounds: the rule is dropped.
      {"/ads(?!x)/", "https://x.com/ads1", false},
      // Patterns without a usable token still match (fallback).
      {"ad*", "https://x.com/adverts", true},
      {"*", "https://x.com/", true},
  };
  for (const Case& c : cases) EXPECT_EQ(blocks(c.rule, c.url), c.blocked) << c.rule << " vs " << c.url;
}

TEST(FilterPattern, TokenIndexKeepsEveryCandidate) {
  // Many rules share tokens; each must still be found through the index.
  std::string list;
  for (int i = 0; i < 300; ++i) list += "/track" + std::to_string(i) + "/pixel.\n";
  list += "||pixel.example^\n";
  Engine engine = Engine::build(list);
  for (int i : {0, 17, 299}) {
    auto r = Request::create("https://x.com/track" + std::to_string(i) + "/pixel.gif", "https://p.net/", "image", "GET");
    ASSERT_TRUE(r);
    EXPECT_TRUE(engine.check_network(*r).matched) << i;
  }
  auto miss = Request::create("https://x.com/track300/pixel.gif", "https://p.net/", "image", "GET");
  ASSERT_TRUE(miss);
  EXPECT_FALSE(engine.check_network(*miss).matched);
}

}  // namespace
}  // namespace parvello::filter
