#include "platform/url/url.h"

#include <gtest/gtest.h>

namespace parvello::url {
namespace {

struct Case {
  std::string_view input;
  std::string_view href;  // empty: the parse must fail
};

TEST(UrlParse, HandWrittenCases) {
  const Case cases[] = {
      {"HTTP://EXAMPLE.com:80/a/./b/../c?q=1#f", "http://example.com/a/c?q=1#f"},
      {"https://example.com:443", "https://example.com/"},
      {"https://example.com:8443", "https://example.com:8443/"},
      {"http://127.1/", "http://127.0.0.1/"},
      {"http://0x7f.0.0.1/", "http://127.0.0.1/"},
      {"http://2130706433/", "http://127.0.0.1/"},
      {"http://[0:0:0:0:0:0:0:1]/", "http://[::1]/"},
      {"http://[2001:db8:0:0:1:0:0:1]/", "http://[2001:db8::1:0:0:1]/"},
      {"http://[::ffff:192.168.0.1]/", "http://[::ffff:c0a8:1]/"},
      {"parvello-shortcut://ABCdef/x", "parvello-shortcut://ABCdef/x"},
      {"about:blank", "about:blank"},
      {"mailto:someone@example.com", "mailto:someone@example.com"},
      {"file:///C|/x/../y", "file:///C:/y"},
      {"file://localhost/etc", "file:///etc"},
      {"foo://", "foo://"},
      {"web+demo:/.//not-a-host/", "web+demo:/.//not-a-host/"},
      {"  http://a b/ ", ""},
      {"http://a/b c", "http://a/b%20c"},
      {"http://10.0.0.1/a b", "http://10.0.0.1/a%20b"},
      {"http://b\xC3\xBC" "cher.de/", "http://xn--bcher-kva.de/"},
      {"http://user:pa:ss@host/", "http://user:pa%3Ass@host/"},
      {"http://\t\nexample\r.org/", "http://example.org/"},
      {"https://\xE2\x80\x8D.example/", ""},
      {"http://256.0.0.1/", ""},
      {"http://1.2.3.4.5/", ""},
      {"http://[::1/", ""},
      {"http://host:65536/", ""},
      {"http://host:8a/", ""},
      {"http://user@/", ""},
      {"http:///", ""},
      {"foo://:80/", ""},
      {"relative/path", ""},
      {"", ""},
      {"non-special:opaque  ?hi", "non-special:opaque %20?hi"},
      {"http://h/\xFF", "http://h/%EF%BF%BD"},
      {"http://h/^", "http://h/%5E"},
      {"http://\xFF/", ""},
      {"http://EXAMPLE.%63om/", "http://example.com/"},
      {"http://\xE1\xBA\x9E.com/", "http://xn--zca.com/"},
      {"http://\xE1\x82\xA0.com/", "http://xn--rkj.com/"},
      {"http://>\xCC\xB8.com/", "http://xn--hdh.com/"},
      {"http://a>b.com/", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.input));
    auto url = parse(c.input);
    if (c.href.empty()) {
      EXPECT_FALSE(url.has_value()) << url->href();
    } else {
      ASSERT_TRUE(url.has_value()) << error_text(url.error());
      EXPECT_EQ(url->href(), c.href);
    }
  }
}

TEST(UrlParse, Components) {
  auto url = parse("https://user:pw@Sub.Example.com:8080/p/q?x=1&y#frag");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->scheme(), "https");
  EXPECT_TRUE(url->is_special());
  EXPECT_EQ(url->username(), "user");
  EXPECT_EQ(url->password(), "pw");
  EXPECT_EQ(url->host_kind(), HostKind::domain);
  EXPECT_EQ(url->host(), "sub.example.com");
  EXPECT_EQ(url->port(), 8080);
  EXPECT_EQ(url->path(), "/p/q");
  EXPECT_EQ(url->query(), "x=1&y");
  EXPECT_EQ(url->fragment(), "frag");
  EXPECT_EQ(url->origin(), "https://sub.example.com:8080");

  auto blank = parse("about:blank");
  ASSERT_TRUE(blank);
  EXPECT_FALSE(blank->has_host());
  EXPECT_TRUE(blank->has_opaque_path());
  EXPECT_EQ(blank->path(), "blank");
  EXPECT_EQ(blank->query(), std::nullopt);
  EXPECT_EQ(blank->origin(), "null");

  auto empty_query = parse("x:/p?#");
  ASSERT_TRUE(empty_query);
  EXPECT_EQ(empty_query->query(), "");
  EXPECT_EQ(empty_query->fragment(), "");

  auto ipv6 = parse("https://[::1]:8443/");
  ASSERT_TRUE(ipv6);
  EXPECT_EQ(ipv6->host_kind(), HostKind::ipv6);
  EXPECT_EQ(ipv6->host(), "[::1]");
  EXPECT_EQ(ipv6->origin(), "https://[::1]:8443");

  auto file = parse("file:///tmp/x");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->host_kind(), HostKind::empty);
  EXPECT_EQ(file->origin(), "null");

  auto opaque = parse("parvello://AUTH/callback");
  ASSERT_TRUE(opaque);
  EXPECT_EQ(opaque->host_kind(), HostKind::opaque);
  EXPECT_EQ(opaque->host(), "AUTH");

  auto blob = parse("blob:https://a.example:443/uuid");
  ASSERT_TRUE(blob);
  EXPECT_EQ(blob->origin(), "https://a.example");
}

TEST(UrlParse, DefaultConstructedUrlIsEmpty) {
  const Url url;
  EXPECT_EQ(url.href(), "");
  EXPECT_FALSE(url.has_host());
  EXPECT_EQ(url.path(), "");
  EXPECT_EQ(url.query(), std::nullopt);
  EXPECT_EQ(url.fragment(), std::nullopt);
}

TEST(UrlParse, ErrorsAreDistinct) {
  EXPECT_EQ(parse("nothing").error(), ParseError::missing_scheme);
  EXPECT_EQ(parse("http://").error(), ParseError::missing_host);
  EXPECT_EQ(parse("http://a<b/").error(), ParseError::invalid_domain);
  EXPECT_EQ(parse("foo://a<b/").error(), ParseError::invalid_host);
  EXPECT_EQ(parse("http://1.2.3.256/").error(), ParseError::invalid_ipv4);
  EXPECT_EQ(parse("http://[1::2::3]/").error(), ParseError::invalid_ipv6);
  EXPECT_EQ(parse("http://a:99999/").error(), ParseError::invalid_port);
  EXPECT_FALSE(error_text(ParseError::invalid_port).empty());
}

TEST(UrlAppendQueryPairs, CreatesOrExtendsTheQueryBeforeTheFragment) {
  const std::pair<std::string_view, std::string_view> pairs[] = {
      {"redirect_uri", "parvello://auth/callback"}, {"select", "a,b c"}};
  auto url = parse("https://id.example/auth/connect/login#top");
  ASSERT_TRUE(url);
  url->append_query_pairs(pairs);
  EXPECT_EQ(url->href(),
            "https://id.example/auth/connect/login?redirect_uri=parvello%3A%2F%2Fauth%2Fcallback&select=a%2Cb+c#top");
  EXPECT_EQ(url->query(), "redirect_uri=parvello%3A%2F%2Fauth%2Fcallback&select=a%2Cb+c");
  EXPECT_EQ(url->fragment(), "top");
  EXPECT_EQ(parse(url->href())->href(), url->href());

  auto with_query = parse("https://h/p?a=1");
  with_query->append_query_pairs(std::span(pairs, 1));
  EXPECT_EQ(with_query->href(), "https://h/p?a=1&redirect_uri=parvello%3A%2F%2Fauth%2Fcallback");

  auto empty_query = parse("https://h/p?");
  empty_query->append_query_pairs(std::span(pairs, 1));
  EXPECT_EQ(empty_query->query(), "redirect_uri=parvello%3A%2F%2Fauth%2Fcallback");
}

}  // namespace
}  // namespace parvello::url
