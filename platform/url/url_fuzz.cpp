// Fuzz target: parsing never crashes, a parsed URL's serialisation parses
// back to itself, its accessors stay inside it, and the form-urlencoded
// writer and reader round-trip.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/url/url.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  namespace url = parvello::url;

  if (auto parsed = url::parse(input)) {
    const std::string& href = parsed->href();
    auto again = url::parse(href);
    if (!again || again->href() != href) std::abort();
    if (again->host() != parsed->host() || again->path() != parsed->path() || again->port() != parsed->port() ||
        again->host_kind() != parsed->host_kind()) {
      std::abort();
    }
    std::string rebuilt(parsed->scheme());
    rebuilt += ':';
    if (parsed->has_host()) {
      rebuilt += "//";
      if (!parsed->username().empty() || !parsed->password().empty()) {
        rebuilt += parsed->username();
        if (!parsed->password().empty()) {
          rebuilt += ':';
          rebuilt += parsed->password();
        }
        rebuilt += '@';
      }
      rebuilt += parsed->host();
      if (parsed->port()) rebuilt += ':' + std::to_string(*parsed->port());
    } else if (parsed->path().starts_with("//")) {
      rebuilt += "/.";
    }
    rebuilt += parsed->path();
    if (auto query = parsed->query()) rebuilt += '?' + std::string(*query);
    if (auto fragment = parsed->fragment()) rebuilt += '#' + std::string(*fragment);
    if (rebuilt != href) std::abort();
    (void)parsed->origin();
  }

  const auto pairs = url::parse_form_urlencoded(input);
  std::vector<std::pair<std::string_view, std::string_view>> views;
  for (const auto& pair : pairs) views.emplace_back(pair.name, pair.value);
  const auto back = url::parse_form_urlencoded(url::serialize_form_urlencoded(views));
  if (back.size() != pairs.size()) std::abort();
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (back[i].name != pairs[i].name || back[i].value != pairs[i].value) std::abort();
  }
  return 0;
}
