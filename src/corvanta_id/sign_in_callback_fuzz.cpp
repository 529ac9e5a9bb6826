// The callback's readers on any text: the callback-URL test, the redirect
// page test and the query map. A URL the test accepts has the callback's
// shape and at most 8192 bytes; a query map never holds a key twice.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/url/url.h"
#include "src/browser/navigation.h"
#include "src/corvanta_id/sign_in_callback.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace parvello;
  const std::string text(reinterpret_cast<const char*>(data), size);

  if (auto parsed = url::parse(text)) {
    if (is_sign_in_callback_url(*parsed)) {
      const std::string href = parsed->href();
      if (href.size() > 8192 || !href.starts_with("parvello://auth/callback")) std::abort();
      if (href.find('#') != std::string::npos) std::abort();
    }
    NavigationRules rules;
    rules.identity_host = "id.example.test";
    if (auto inner = sign_in_callback_from_redirect_page(*parsed, rules)) {
      if (!is_sign_in_callback_url(*inner)) std::abort();
      if (!parsed->href().starts_with("https://id.example.test/auth/connect/redirecting")) std::abort();
    }
  }

  // The query map: decoding each pair once more must not find a repeat the
  // map let through.
  if (auto map = corvanta_id::callback_parameters(text)) {
    std::size_t pairs = 0;
    std::string_view cursor = text;
    while (url::next_form_pair(cursor)) ++pairs;
    if (map->size() != pairs) std::abort();
  }
  return 0;
}
