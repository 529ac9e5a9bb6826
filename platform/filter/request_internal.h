// URL splitting and request fields shared by the engine's source files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace parvello::filter::detail {

struct ParsedUrl {
  std::string href;  // the URL as serialised
  std::size_t host_begin = 0;
  std::size_t host_end = 0;  // equal to host_begin when there is no host
};

// An absolute URL; nothing when it does not parse.
std::optional<ParsedUrl> parse_url(std::string_view url);

// The lower-cased host of a source page URL; false when it has none.
bool source_host(std::string_view source_url, std::string& host);

// The registrable domain of a lower-cased host (the host itself when it has
// none, as for addresses and public suffixes).
std::string_view registrable_domain(std::string_view host);

inline constexpr std::uint16_t kAllTypes = 0x3fff;

// The type bit of a request type name or of a type option; 0 for none.
enum class TypeNameUse { request, option };
std::uint16_t type_bit(std::string_view name, TypeNameUse use);
// One bit per known HTTP method; 0 for any other.
std::uint16_t parse_method(std::string_view method);

}  // namespace parvello::filter::detail
