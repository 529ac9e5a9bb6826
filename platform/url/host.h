// Host parsing and serialisation for the URL parser. Internal to platform/url.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "platform/url/url.h"

namespace parvello::url::detail {

// Parses `input` as the host of a URL whose scheme is special or not and
// appends its serialisation to `out`. `input` is never empty for special
// schemes (the caller refuses that first).
std::expected<HostKind, ParseError> append_host(std::string& out, std::string_view input, bool special);

}  // namespace parvello::url::detail
