#include "src/murzen/index/host_index.h"

#include <gtest/gtest.h>

namespace parvello::murzen {
namespace {

TEST(HostIndex, MatchHostTable) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"  x.test/path  ", "x.test"},
      {"HTTPS://X.Test", "x.test"},
      {"ftp://f.x.test", "f.x.test"},
      {"https://a b.test/", std::nullopt},
      {"", std::nullopt},
      {"https://[::1]:8080/", "[::1]"},
      {"mailto:a@b.test", "b.test"},  // no "://": read as https with a user
  };
  for (const auto& [text, host] : cases) EXPECT_EQ(url_match_host(text), host) << text;
}

TEST(HostIndex, MatchDomainTable) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"https://www.x.test", "x.test"},
      {"m.g.co.uk", "g.co.uk"},
      {"a.b.c.x.test", "x.test"},
      {"co.uk", "co.uk"},
      {"localhost:8080", "localhost"},
      {"https://192.168.1.20/", "1.20"},
      {"https://shop.example.com.au/", "example.com.au"},
      {"", std::nullopt},
  };
  for (const auto& [text, domain] : cases) EXPECT_EQ(url_match_domain(text), domain) << text;
}

TEST(HostIndex, NormalizeMatchHost) {
  EXPECT_EQ(normalize_match_host("  WWW.Example.Test.. "), "example.test");
  EXPECT_EQ(normalize_match_host("www."), "www");
  EXPECT_EQ(normalize_match_host("www.a"), "a");
  EXPECT_EQ(normalize_match_host(" ... "), std::nullopt);
}

TEST(HostIndex, QueryMatchesTitleTypeUsernameAndDomainsOnly) {
  ItemSummary s;
  s.item_type = "login";
  s.title = "My Bank";
  EXPECT_TRUE(item_matches_query(s, "bank"));
  s.title = "x";
  s.username = "Bank.User";
  EXPECT_TRUE(item_matches_query(s, "bank"));
  s.username.reset();
  s.domains = {"mybank.test"};
  EXPECT_TRUE(item_matches_query(s, "bank"));
  s.domains = {"shop.test"};
  s.urls = {"https://shop.test/bank"};
  s.hosts = {"shop.test"};
  EXPECT_FALSE(item_matches_query(s, "bank"));
  EXPECT_TRUE(item_matches_query(s, "log"));
}

}  // namespace
}  // namespace parvello::murzen
