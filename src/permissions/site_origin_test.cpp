/*
 * Pins which spellings of an address share one site key and which addresses have no origin at all.
 */
#include "src/permissions/site_origin.h"

#include <gtest/gtest.h>

namespace parvello {
namespace {

TEST(SiteOrigin, KeyTexts) {
  // Port 80 goes with http and 443 with https, but 443 stays with http, where it is not the
  // default. Both spellings of the bücher host end in one key.
  const std::pair<const char*, const char*> cases[] = {
      {"HTTP://127.0.0.1:80/a?b#c", "http://127.0.0.1"},
      {"https://127.0.0.1:443/x", "https://127.0.0.1"},
      {"https://127.0.0.1/", "https://127.0.0.1"},
      {"http://127.0.0.1:443/", "http://127.0.0.1:443"},
      {"https://[::1]:8443/", "https://[::1]:8443"},
      {"https://A.Test/x", "https://a.test"},
      {"https://user:pw@a.test:8080/p", "https://a.test:8080"},
      {"https://xn--bcher-kva.example/", "https://xn--bcher-kva.example"},
      {"https://bücher.example/", "https://xn--bcher-kva.example"},
  };
  for (auto [input, key] : cases) {
    auto origin = origin_of_url(input);
    ASSERT_TRUE(origin) << input;
    EXPECT_EQ(site_key(*origin), key) << input;
  }
}

TEST(SiteOrigin, NoOriginOutsideHttpAndHttps) {
  // The ws and parvello-app addresses do have hosts; their schemes alone rule them out.
  for (const char* input : {"file:///C:/a.html", "about:blank", "ws://127.0.0.1/", "not a url", "", "a.test",
                            "parvello-app://localhost/index.html", "data:text/html,x"}) {
    EXPECT_EQ(origin_of_url(input), std::nullopt) << input;
  }
}

}  // namespace
}  // namespace parvello
