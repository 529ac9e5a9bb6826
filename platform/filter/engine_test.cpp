#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "platform/filter/filter.h"

namespace parvello::filter {
namespace {

struct Check {
  const char* url;
  const char* source;
  const char* type;
  bool blocked;
};

NetworkResult check(const Engine& engine, const Check& c, std::string_view method = "GET") {
  auto request = Request::create(c.url, c.source, c.type, method);
  EXPECT_TRUE(request.has_value()) << c.url;
  return request ? engine.check_network(*request) : NetworkResult{};
}

void expect_all(std::string_view list, std::initializer_list<Check> checks) {
  Engine engine = Engine::build(list);
  for (const Check& c : checks)
    EXPECT_EQ(check(engine, c).matched, c.blocked) << list << "\n  " << c.url << " from " << c.source << " as "
                                                   << c.type;
}

TEST(FilterEngine, ResourceTypes) {
  expect_all("/ad.$image,script\n/px.$~image\n/doc$document\n", {
      {"https://a.com/ad.png", "https://p.com/", "image", true},
      {"https://a.com/ad.js", "https://p.com/", "script", true},
      {"https://a.com/ad.css", "https://p.com/", "stylesheet", false},
      {"https://a.com/px.gif", "https://p.com/", "image", false},
      {"https://a.com/px.gif", "https://p.com/", "xhr", true},
      {"https://a.com/px.gif", "https://p.com/", "fetch", true},
      {"https://a.com/px.gif", "https://p.com/", "sub_frame", true},
      // Without a type option a rule leaves documents alone.
      {"https://a.com/px.gif", "https://p.com/", "document", false},
      {"https://a.com/doc", "https://p.com/", "document", true},
      {"https://a.com/doc", "https://p.com/", "script", false},
  });
  expect_all("/f.$xmlhttprequest\n/s.$subdocument\n/o.$other\n", {
      {"https://a.com/f.json", "https://p.com/", "xmlhttprequest", true},
      {"https://a.com/s.html", "https://p.com/", "subdocument", true},
      {"https://a.com/o.bin", "https://p.com/", "websocket-ish", true},  // unknown names are "other"
      {"https://a.com/o.bin", "https://p.com/", "image", false},
  });
}

TEST(FilterEngine, Party) {
  expect_all("||t.com^$third-party\n||f.com^$~third-party\n||g.com^$1p\n", {
      {"https://t.com/x", "https://site.org/", "script", true},
      {"https://t.com/x", "https://www.t.com/", "script", false},
      {"https://cdn.t.com/x", "https://t.com/", "script", false},
      {"https://f.com/x", "https://f.com/", "script", true},
      {"https://f.com/x", "https://other.org/", "script", false},
      {"https://g.com/x", "https://a.g.com/", "image", true},
      // Registrable domains, not hosts: a.co.uk and b.co.uk are different sites.
      {"https://t.com/x", "http://a.t.com/", "script", false},
      // No source page: third-party.
      {"https://t.com/x", "http://", "script", true},
      {"https://t.com/x", "about:blank", "script", true},
      {"https://f.com/x", "http://", "script", false},
  });
  expect_all("||x.co.uk^$third-party\n", {
      {"https://x.co.uk/a", "https://y.co.uk/", "image", true},
      {"https://x.co.uk/a", "https://www.x.co.uk/", "image", false},
  });
}

TEST(FilterEngine, DomainOption) {
  expect_all("/ad.js$domain=a.com|~b.a.com\n/px.$domain=~c.com\n", {
      {"https://x.net/ad.js", "https://a.com/", "script", true},
      {"https://x.net/ad.js", "https://sub.a.com/", "script", true},
      {"https://x.net/ad.js", "https://b.a.com/", "script", false},
      {"https://x.net/ad.js", "https://z.b.a.com/", "script", false},
      {"https://x.net/ad.js", "https://other.com/", "script", false},
      {"https://x.net/ad.js", "http://", "script", false},
      {"https://x.net/px.gif", "https://c.com/", "image", false},
      {"https://x.net/px.gif", "https://d.com/", "image", true},
      {"https://x.net/px.gif", "http://", "image", true},
  });
  // The most specific entry wins.
  expect_all("/ad.js$domain=~a.com|b.a.com\n", {
      {"https://x.net/ad.js", "https://b.a.com/", "script", true},
      {"https://x.net/ad.js", "https://c.a.com/", "script", false},
  });
}

TEST(FilterEngine, ExceptionsAndImportant) {
  Engine engine = Engine::build(
      "||ads.com^\n"
      "@@||ads.com/ok/\n"
      "||track.com^$important\n"
      "@@||track.com^\n"
      "@@||ads.com/frame/$subdocument\n");
  EXPECT_TRUE(check(engine, {"https://ads.com/x.js", "https://p.com/", "script", true}).matched);
  NetworkResult lifted = check(engine, {"https://ads.com/ok/x.js", "https://p.com/", "script", false});
  EXPECT_FALSE(lifted.matched);
  EXPECT_TRUE(lifted.excepted);
  NetworkResult important = check(engine, {"https://track.com/p", "https://p.com/", "image", true});
  EXPECT_TRUE(important.matched);
  EXPECT_TRUE(important.important);
  EXPECT_TRUE(check(engine, {"https://ads.com/frame/a", "https://p.com/", "script", true}).matched);
  EXPECT_FALSE(check(engine, {"https://ads.com/frame/a", "https://p.com/", "sub_frame", false}).matched);
  EXPECT_FALSE(check(engine, {"https://clean.com/", "https://p.com/", "script", false}).excepted);
}

// An important rule blocks what an exception lifts, whichever block rule the
// request meets first and wherever the lines stand in the list.
TEST(FilterEngine, ImportantAfterAnException) {
  struct Case {
    const char* list;
    Check check;
  } cases[] = {
      // The host rule is met first and lifted; the important rule still blocks.
      {"||ads.com^\n@@||ads.com^\n/banner.$important\n", {"https://ads.com/banner.gif", "https://p.com/", "image", true}},
      {"@@||ads.com^\n||ads.com^\n/banner.$important\n", {"https://ads.com/banner.gif", "https://p.com/", "image", true}},
      {"/banner.$important\n@@||ads.com^\n||ads.com^\n", {"https://ads.com/banner.gif", "https://p.com/", "image", true}},
      // A page allowlist is an exception too.
      {"||ads.com^\n/banner.$important\n@@||p.com^$document\n",
       {"https://ads.com/banner.gif", "https://p.com/", "image", true}},
      // The exception still lifts what no important rule covers.
      {"||ads.com^\n@@||ads.com^\n/banner.$important\n", {"https://ads.com/other.gif", "https://p.com/", "image", false}},
      // An important rule whose options do not fit does not block.
      {"||ads.com^\n@@||ads.com^\n/banner.$important,script\n",
       {"https://ads.com/banner.gif", "https://p.com/", "image", false}},
  };
  for (const auto& c : cases) {
    const NetworkResult result = check(Engine::build(c.list), c.check);
    EXPECT_EQ(result.matched, c.check.blocked) << c.list << "  " << c.check.url;
    EXPECT_EQ(result.important, c.check.blocked) << c.list << "  " << c.check.url;
    EXPECT_EQ(result.excepted, !c.check.blocked) << c.list << "  " << c.check.url;
  }
}

TEST(FilterEngine, PageLevelExceptions) {
  Engine engine = Engine::build(
      "||ads.com^\n"
      "/generic-ad.\n"
      "/ad.js$domain=news.com\n"
      "@@||allowed.org^$document\n"
      "@@||quiet.net/page$genericblock\n"
      "@@||elem.org^$elemhide\n");
  EXPECT_FALSE(check(engine, {"https://ads.com/a.js", "https://www.allowed.org/x", "script", false}).matched);
  EXPECT_TRUE(check(engine, {"https://ads.com/a.js", "https://allowed.com/", "script", true}).matched);
  // genericblock: rules without a domain stop applying on that page.
  EXPECT_FALSE(check(engine, {"https://cdn.com/generic-ad.js", "https://quiet.net/page/1", "script", false}).matched);
  EXPECT_TRUE(check(engine, {"https://cdn.com/generic-ad.js", "https://quiet.net/other", "script", true}).matched);
  // elemhide is cosmetic only.
  EXPECT_TRUE(check(engine, {"https://ads.com/a.js", "https://elem.org/", "script", true}).matched);
  Engine news = Engine::build("/ad.js$domain=quiet.net\n@@||quiet.net^$genericblock\n");
  EXPECT_TRUE(check(news, {"https://cdn.com/ad.js", "https://quiet.net/", "script", true}).matched);
  // An important rule beats even a page allowlist.
  Engine important = Engine::build("||track.com^$important\n@@||allowed.org^$document\n");
  EXPECT_TRUE(check(important, {"https://track.com/p", "https://allowed.org/", "image", true}).matched);
}

TEST(FilterEngine, RulesThatMustNotBlock) {
  expect_all(
      "||csp.com^$csp=script-src 'none'\n"
      "||rp.com^$removeparam=utm\n"
      "||hd.com^$header=x-ad\n"
      "||pm.com^$permissions=camera=()\n"
      "||rep.com^$replace=/a/b/\n"
      "||pop.com^$popup\n"
      "||unk.com^$frobnicate\n"
      "||rr.com^$redirect-rule=noopjs\n"
      "||el.com^$elemhide\n"
      "example.com#?#div:-abp-has(.ad)\n"
      "example.com#$#abort-on-property-read ads\n",
      {
          {"https://csp.com/a", "https://p.com/", "script", false},
          {"https://rp.com/a", "https://p.com/", "script", false},
          {"https://hd.com/a", "https://p.com/", "script", false},
          {"https://pm.com/a", "https://p.com/", "script", false},
          {"https://rep.com/a", "https://p.com/", "script", false},
          {"https://pop.com/a", "https://p.com/", "script", false},
          {"https://pop.com/a", "https://p.com/", "popup", false},
          {"https://unk.com/a", "https://p.com/", "script", false},
          {"https://rr.com/a", "https://p.com/", "script", false},
          {"https://el.com/a", "https://p.com/", "script", false},
      });
  // Redirects and rewrites count as blocks; popup beside a type keeps the type.
  expect_all("||r.com^$redirect=noopjs\n||w.com^$rewrite=abp-resource:blank-js\n||pp.com^$popup,script\n", {
      {"https://r.com/a", "https://p.com/", "script", true},
      {"https://w.com/a", "https://p.com/", "script", true},
      {"https://pp.com/a", "https://p.com/", "script", true},
      {"https://pp.com/a", "https://p.com/", "image", false},
  });
  // An exception with an unknown option lifts nothing.
  expect_all("||ads.com^\n@@||ads.com^$csp\n@@||ads.com^$frobnicate\n", {
      {"https://ads.com/a", "https://p.com/", "script", true},
  });
}

TEST(FilterEngine, Method) {
  Engine engine = Engine::build("||m.com^$method=post|put\n||n.com^$method=~get\n");
  EXPECT_TRUE(check(engine, {"https://m.com/a", "https://p.com/", "xhr", true}, "POST").matched);
  EXPECT_FALSE(check(engine, {"https://m.com/a", "https://p.com/", "xhr", false}, "GET").matched);
  EXPECT_FALSE(check(engine, {"https://n.com/a", "https://p.com/", "xhr", false}, "get").matched);
  EXPECT_TRUE(check(engine, {"https://n.com/a", "https://p.com/", "xhr", true}, "DELETE").matched);
}

TEST(FilterEngine, ListTextAndBadLines) {
  std::string text =
      "[Adblock Plus 2.0]\r\n"
      "! Title: Test List\r\n"
      "! Homepage: https://lists.example/\r\n"
      "! Expires: 4 days (update frequency)\r\n"
      "! Redirect: https://lists.example/new.txt\r\n"
      "||one.com^\r\n"
      "! Title: not the header any more\r\n"
      "/bad$domain=\r\n"
      "/bad2$unknownoption\r\n"
      "/(unclosed/\r\n"
      "\r\n"
      "   \r\n"
      "||two.com^\n"
      "||three.com^";
  Engine engine = Engine::build(text);
  EXPECT_EQ(engine.metadata().title, "Test List");
  EXPECT_EQ(engine.metadata().homepage, "https://lists.example/");
  EXPECT_EQ(engine.metadata().expires, "4 days (update frequency)");
  EXPECT_EQ(engine.metadata().redirect, "https://lists.example/new.txt");
  EXPECT_EQ(engine.stats().network_rules, 3u);
  EXPECT_EQ(engine.stats().skipped, 3u);
  for (const char* url : {"https://one.com/", "https://two.com/", "https://three.com/"})
    EXPECT_TRUE(check(engine, {url, "https://p.com/", "script", true}).matched) << url;
}

TEST(FilterEngine, CommentBlockWithCrlfAndNonAsciiText) {
  // A block like the browser's built-in additions: comments, then rules, each
  // line ending in CR LF, the first comment holding an em dash.
  Engine engine = Engine::build(
      "\xEF\xBB\xBF! Parvello Velmoray \xE2\x80\x94 additions\r\n"
      "! Standard ABP network syntax. Ship corrections and @@ exceptions here.\r\n"
      "||ads.example^$third-party\r\n"
      "||track.example^$third-party\r\n");
  EXPECT_EQ(engine.stats().comments, 2u);
  EXPECT_EQ(engine.stats().network_rules, 2u);
  EXPECT_EQ(engine.stats().skipped, 0u);
  EXPECT_TRUE(check(engine, {"https://ads.example/x", "https://news.org/", "script", true}).matched);
  EXPECT_FALSE(check(engine, {"https://ads.example/x", "https://ads.example/", "script", false}).matched);
  // An exception added after the public lists lifts their block.
  Engine lifted = Engine::build("||ads.example^$third-party\r\n@@||ads.example/ok^\n");
  EXPECT_FALSE(check(lifted, {"https://ads.example/ok", "https://news.org/", "script", false}).matched);
}

TEST(FilterEngine, RequestParsing) {
  EXPECT_FALSE(Request::create("http://", "https://p.com/", "script", "GET"));
  EXPECT_FALSE(Request::create("not a url", "https://p.com/", "script", "GET"));
  EXPECT_FALSE(Request::create("", "", "script", "GET"));
  auto r = Request::create("HTTPS://Ads.Example.COM:8080/x?y", "https://", "script", "GET");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->host(), "ads.example.com");
  EXPECT_EQ(r->source_host(), "");
  auto s = Request::create("https://u:p@a.com/", "https://www.page.org/x", "script", "GET");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->host(), "a.com");
  EXPECT_EQ(s->source_host(), "www.page.org");
  EXPECT_TRUE(Request::create("data:text/plain,x", "https://p.com/", "image", "GET"));
}

TEST(FilterEngine, ConcurrentReadersAgree) {
  std::string list = "||ads.com^$third-party\n@@||ads.com/ok/\n/pix/*/t.gif\n/\\/ad[0-9]+\\.js/\n";
  for (int i = 0; i < 200; ++i) list += "||tracker" + std::to_string(i) + ".net^\n";
  const Engine engine = Engine::build(list);
  std::vector<std::string> urls;
  for (int i = 0; i < 400; ++i) {
    urls.push_back("https://tracker" + std::to_string(i % 250) + ".net/x");
    urls.push_back("https://ads.com/" + std::string(i % 2 ? "ok/" : "") + std::to_string(i));
    urls.push_back("https://cdn.org/pix/" + std::to_string(i) + "/t.gif");
    urls.push_back("https://cdn.org/ad" + std::to_string(i) + ".js");
  }
  auto verdicts = [&] {
    std::vector<char> out;
    for (const std::string& url : urls)
      out.push_back(check(engine, {url.c_str(), "https://site.org/", "script", false}).matched ? 1 : 0);
    return out;
  };
  const std::vector<char> expected = verdicts();
  EXPECT_EQ(std::count(expected.begin(), expected.end(), 1), 350 + 200 + 400 + 400);
  std::vector<std::vector<char>> results(4);
  std::vector<std::thread> threads;
  for (auto& r : results) threads.emplace_back([&r, &verdicts] { r = verdicts(); });
  for (auto& t : threads) t.join();
  for (const auto& r : results) EXPECT_EQ(r, expected);
}

TEST(FilterEngine, EmptyEngineBlocksNothing) {
  Engine engine;
  EXPECT_FALSE(check(engine, {"https://ads.com/", "https://p.com/", "script", false}).matched);
  EXPECT_EQ(engine.stats().network_rules, 0u);
}

}  // namespace
}  // namespace parvello::filter

namespace parvello::filter {
namespace {

// An address is a site of its own: the suffix list would make 1.2.3.4 and
// 9.9.3.4 one site "3.4".
TEST(FilterEngineParty, IpAddressesAreTheirOwnSite) {
  expect_all("||1.2.3.4^$third-party\n||[::1]^$third-party\n", {
      {"https://1.2.3.4/x.js", "https://9.9.3.4/", "script", true},
      {"https://1.2.3.4/x.js", "https://1.2.3.4/page", "script", false},
      {"https://1.2.3.4/x.js", "https://www.example.com/", "script", true},
      {"http://[::1]/x.js", "http://[::2]/", "script", true},
      {"http://[::1]/x.js", "http://[::1]:8080/", "script", false},
  });
}

TEST(FilterEngineParty, OneTrailingDotIsTheSameSite) {
  expect_all("||tp.example^$third-party\n", {
      {"https://tp.example/x.js", "https://www.tp.example./", "script", false},
      {"https://tp.example/x.js", "https://tp.example./", "script", false},
      {"https://tp.example/x.js", "https://other.example./", "script", true},
  });
}

// The options begin at the last "$" that starts a valid option list; a "$"
// inside an option's value is part of the value.
TEST(FilterEngineOptions, DollarInsideAnOptionValue) {
  Engine engine = Engine::build("||t.example^$removeparam=/utm_[a-z]+$/\n");
  EXPECT_EQ(engine.stats().network_rules, 0u);
  EXPECT_FALSE(check(engine, {"https://t.example/removeparam=/utm_a$/", "https://p.com/", "script", false}).matched);
  EXPECT_FALSE(check(engine, {"https://t.example/x?utm_a=1", "https://p.com/", "script", false}).matched);

  expect_all("/\\/ad[0-9]+\\.js$/$script\n/banner[0-9]$/\n||x.example/a$b^\n", {
      {"https://x.example/ad12.js", "https://p.com/", "script", true},
      {"https://x.example/ad12.js", "https://p.com/", "image", false},
      {"https://x.example/banner7", "https://p.com/", "image", true},
      {"https://x.example/banner7x", "https://p.com/", "image", false},
      {"https://x.example/a$b/", "https://p.com/", "image", true},
  });
}

// Regular expressions without a whole token are found through a piece of
// a literal they require; those without one are still tried on every
// request. Either way the verdicts stay the same.
TEST(FilterEngineRegex, TokenlessExpressionsStillMatch) {
  expect_all("/[a-z]{3}adserv[0-9]{2}/\n/(foo|bar)baz[0-9]/\n/^https:\\/\\/[a-z]+[0-9]\\//$image\n"
             "@@/[a-z]adservok/\n", {
      {"https://x.example/qqqadserv12", "https://p.com/", "script", true},
      {"https://x.example/QQQADSERV12", "https://p.com/", "script", true},
      {"https://x.example/qqadserv12", "https://p.com/", "script", false},
      {"https://x.example/zadservok12", "https://p.com/", "script", false},
      {"https://x.example/foobaz1", "https://p.com/", "script", true},
      {"https://x.example/barbaz2", "https://p.com/", "script", true},
      {"https://x.example/bazbaz2", "https://p.com/", "script", false},
      {"https://abc7/i.png", "https://p.com/", "image", true},
      {"https://abc/i.png", "https://p.com/", "image", false},
  });
  // Expressions see the URL as it is serialised, non-ASCII letters
  // percent-encoded: "." is one byte of it.
  expect_all("/\\/p.{6}x$/\n/\\/q.x$/\n", {
      {"https://a.com/p\u00e9x", "https://p.com/", "image", true},
      {"https://a.com/q\u00e9x", "https://p.com/", "image", false},
      {"https://a.com/qzx", "https://p.com/", "image", true},
  });
}

// A thousand such expressions, their literals alike but for a letter or two
// (the shape of the benchmark's generated list, whose keys share their low
// bytes): every one is still found through the index, and nothing else is.
TEST(FilterEngineRegex, ManyTokenlessExpressionsEachFound) {
  std::string list;
  std::vector<std::string> literals;
  for (int i = 0; i < 1000; ++i) {
    std::string literal = "k";
    for (int n = i, k = 0; k < 4; ++k, n /= 26) literal.push_back(static_cast<char>('a' + n % 26));
    list += "/[a-z]" + literal + "[0-9]/\n";
    literals.push_back(literal);
  }
  Engine engine = Engine::build(list);
  EXPECT_EQ(engine.stats().network_rules, 1000u);
  for (int i : {0, 1, 25, 26, 677, 999}) {
    const std::string url = "https://x.example/q" + literals[static_cast<std::size_t>(i)] + "7";
    EXPECT_TRUE(check(engine, {url.c_str(), "https://p.com/", "script", true}).matched) << url;
  }
  for (const char* url : {"https://x.example/qkaaaa", "https://x.example/kaaaa7", "https://x.example/qkzzza7",
                          "https://x.example/qkaaab7"}) {
    EXPECT_FALSE(check(engine, {url, "https://p.com/", "script", false}).matched) << url;
  }
}

// "||host^" rules of the same options share one record in the host table:
// hosts that differ only by a parent domain or a letter stay apart, each rule
// keeps its own options even when another rule names the same host, and the
// rules of one host are tried in list order (the first that matches says
// whether the block is important).
TEST(FilterEngineHosts, SharedRecordsKeepEachRulesOptions) {
  Engine engine = Engine::build(
      "||other.com^\n"
      "||ads.com^$image,important\n"
      "||ads.com^\n"
      "||sub.trk.org^$third-party\n"
      "||pix.net^$script,domain=a.com|~b.a.com\n"
      "||pix.net^$image\n"
      "@@||ads.com^$script\n");
  struct Case {
    Check c;
    bool important;
  };
  const Case cases[] = {
      {{"https://ads.com/x", "https://p.com/", "image", true}, true},
      {{"https://cdn.ads.com/x", "https://p.com/", "image", true}, true},
      {{"https://ads.com/x", "https://p.com/", "script", false}, false},  // excepted, not important
      {{"https://ads.com/x", "https://p.com/", "xhr", true}, false},
      {{"https://ads.co/x", "https://p.com/", "xhr", false}, false},
      {{"https://xads.com/x", "https://p.com/", "xhr", false}, false},
      {{"https://sub.trk.org/x", "https://p.com/", "script", true}, false},
      {{"https://a.sub.trk.org/x", "https://trk.org/", "script", false}, false},  // first party
      {{"https://trk.org/x", "https://p.com/", "script", false}, false},
      {{"https://pix.net/x", "https://a.com/", "script", true}, false},
      {{"https://pix.net/x", "https://b.a.com/", "script", false}, false},
      {{"https://pix.net/x", "https://b.a.com/", "image", true}, false},
      {{"https://pix.net/x", "https://c.com/", "script", false}, false},
  };
  for (const Case& k : cases) {
    NetworkResult r = check(engine, k.c);
    EXPECT_EQ(r.matched, k.c.blocked) << k.c.url << " from " << k.c.source << " as " << k.c.type;
    EXPECT_EQ(r.important, k.important) << k.c.url << " as " << k.c.type;
  }
}

// Every host rule with a domain list has a record of its own, and a host
// table tells apart 65,535 of them: the rules past that still block, as
// plain patterns.
TEST(FilterEngineHosts, MoreRecordsThanATableHolds) {
  std::string list;
  for (int i = 0; i < 70000; ++i) list += "||h" + std::to_string(i) + ".example^$domain=p" + std::to_string(i) + ".com\n";
  Engine engine = Engine::build(list);
  EXPECT_EQ(engine.stats().network_rules, 70000u);
  for (int i : {0, 65534, 65535, 69999}) {
    const std::string url = "https://x.h" + std::to_string(i) + ".example/a";
    const std::string page = "https://p" + std::to_string(i) + ".com/";
    const std::string other = "https://p" + std::to_string(i + 1) + ".com/";
    EXPECT_TRUE(check(engine, {url.c_str(), page.c_str(), "script", true}).matched) << url;
    EXPECT_FALSE(check(engine, {url.c_str(), other.c_str(), "script", false}).matched) << url;
  }
}

}  // namespace
}  // namespace parvello::filter
