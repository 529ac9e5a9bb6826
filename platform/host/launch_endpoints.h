// Outside services that a test launch points at its own servers (the
// headless tool's `start`, the end-to-end build of the browser): a JSON
// object of texts by name, such as {"identity": origin, "backend": origin,
// "apiKey": key}. The identity service and the hosted backend must be
// loopback http origins without a path, so a test launch never sends the
// application's secrets anywhere else.
#pragma once

#include <expected>
#include <map>
#include <string>
#include <string_view>

#include "platform/json/json.h"

namespace parvello::host {

// "http://" and a host that is "localhost", "[::1]" or an IPv4 address in
// 127.0.0.0/8, with an optional port, and nothing after it.
bool is_loopback_http_origin(std::string_view origin);

// The endpoints of `endpoints`, or why they are refused.
std::expected<std::map<std::string, std::string>, std::string> read_launch_endpoints(const json::Value& endpoints);

}  // namespace parvello::host
