// Builds an engine from arbitrary list text and runs a few queries on it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/filter/filter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto engine = parvello::filter::Engine::build(text);
  static const char* const kUrls[] = {"https://ads.example.com/banner/ad.js?x=1", "http://a.b.c.d.co.uk:81/p^q|r",
                                      "https://x.com/"};
  for (const char* url : kUrls) {
    auto request = parvello::filter::Request::create(url, "https://www.example.com/page", "script", "GET");
    if (request) (void)engine.check_network(*request);
    auto res = engine.url_cosmetic_resources(url);
    static const std::string kNames[] = {"ad", "banner", "a"};
    (void)engine.hidden_class_id_selectors(kNames, kNames, res.exceptions);
  }
  // The text itself as a URL exercises the request parser.
  auto request = parvello::filter::Request::create(text, text, "image", "POST");
  if (request) (void)engine.check_network(*request);
  return 0;
}
