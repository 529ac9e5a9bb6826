/*
 * Reads a JSON object of named endpoint texts into a map and requires two of the names to hold
 * plain http origins on the local machine. The origin check works on the text alone, without
 * resolving names, and splits it into scheme, host and optional port.
 */
#include "platform/host/launch_endpoints.h"

namespace parvello::host {

namespace {

bool all_digits(std::string_view text, std::size_t max_size) {
  if (text.empty() || text.size() > max_size) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool is_loopback_ipv4(std::string_view host) {
  if (!host.starts_with("127.")) return false;
  int parts = 0;
  while (true) {
    const auto dot = host.find('.');
    if (!all_digits(host.substr(0, dot), 3)) return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    host.remove_prefix(dot + 1);
  }
  return parts == 4;
}

}  // namespace

bool is_loopback_http_origin(std::string_view origin) {
  constexpr std::string_view kScheme = "http://";
  if (!origin.starts_with(kScheme)) return false;
  const std::string_view authority = origin.substr(kScheme.size());
  std::string_view host = authority;
  // The port follows the host's last character ("[::1]" holds colons of its own).
  const auto host_end = authority.starts_with('[') ? authority.find(']') : 0;
  // An opening bracket without a closing one is refused here. For "[::1]:8080" host_end is 4, so
  // the search finds the colon at 5 and not those inside the brackets.
  if (host_end == std::string_view::npos) return false;
  if (const auto colon = authority.find(':', host_end); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    if (!all_digits(authority.substr(colon + 1), 5)) return false;
  }
  // Without a colon the host is everything after the scheme, so "localhost/" equals none of these
  // and a path or trailing slash is refused.
  return host == "localhost" || host == "[::1]" || is_loopback_ipv4(host);
}

std::expected<std::map<std::string, std::string>, std::string> read_launch_endpoints(const json::Value& endpoints) {
  const json::Object* object = endpoints.as_object();
  if (!object) return std::unexpected("`endpoints` must be an object of texts");
  std::map<std::string, std::string> out;
  for (const auto& [name, value] : *object) {
    if (!value.as_string()) return std::unexpected("`endpoints` must be an object of texts");
    // Other names may hold any text. One bad entry refuses the whole object, so no partly filled
    // map is returned.
    if ((name == "identity" || name == "backend") && !is_loopback_http_origin(*value.as_string())) {
      return std::unexpected("endpoints must be loopback http origins without a path");
    }
    out[name] = *value.as_string();
  }
  return out;
}

}  // namespace parvello::host
