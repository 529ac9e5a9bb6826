// The rules of the release version text and of the update channel's text; the
// records themselves (Version, UpdatePolicy under the "update" key of
// settings.json) are in contract/records/update_settings.h. The update subsystem
// reads and changes the policy through the Store's settings accessors; it
// owns the rules that use it.
#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>

#include "contract/records/update_settings.h"

namespace parvello {

// Trims Unicode white space, drops one leading v/V and any "+build" part;
// refuses anything but three decimal u64 numbers with an optional non-empty
// pre-release.
std::optional<Version> parse_version(std::string_view text);
// Precedence order: the three numbers, then no pre-release above any, then
// the pre-release identifiers pairwise (numeric ones by value of any length,
// the empty one as 0, numeric below text, text byte-wise), then the count.
// Equal here is not exact equality: "rc.01" and "rc.1" compare equal.
std::strong_ordering compare_versions(const Version& a, const Version& b);
// "major.minor.patch" plus "-pre" when there is one.
std::string serialize_version(const Version& version);
// "`{}` is not a version this browser understands" with the text as given.
std::string unknown_version_error(std::string_view text);

std::string_view update_channel_text(UpdateChannel channel);
std::optional<UpdateChannel> update_channel_from_text(std::string_view text);

}  // namespace parvello

