// The update settings kept under the "update" key of settings.json, and the
// release version text they hold. The update subsystem reads and changes the
// policy through the Store's settings accessors; it owns the rules that use it.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json/json.h"

namespace parvello {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::optional<std::string> pre;  // never empty when present, never holds '+'

  friend bool operator==(const Version&, const Version&) = default;
};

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

enum class UpdateChannel : std::uint8_t { Stable = 0, Preview = 1, Experimental = 2 };

std::string_view update_channel_text(UpdateChannel channel);
std::optional<UpdateChannel> update_channel_from_text(std::string_view text);

struct UpdatePolicy {
  bool auto_check = true;
  UpdateChannel channel = UpdateChannel::Stable;
  std::optional<std::uint64_t> last_checked;
  std::optional<Version> skipped_version;
  std::optional<Version> installed_version;
  std::optional<std::string> installed_sha256;
  std::optional<std::string> device_id;

  friend bool operator==(const UpdatePolicy&, const UpdatePolicy&) = default;

  static constexpr auto json_record() {
    return json::record<UpdatePolicy>(
        "UpdatePolicy", json::field("auto_check", &UpdatePolicy::auto_check),
        json::field("channel", &UpdatePolicy::channel), json::field("last_checked", &UpdatePolicy::last_checked),
        json::field("skipped_version", &UpdatePolicy::skipped_version),
        json::field("installed_version", &UpdatePolicy::installed_version),
        json::field("installed_sha256", &UpdatePolicy::installed_sha256),
        json::field("device_id", &UpdatePolicy::device_id));
  }
};

}  // namespace parvello

namespace parvello::json {

// A JSON string holding the version text; a text that is not a version fails
// the whole document with unknown_version_error.
template <>
struct Codec<Version> {
  static bool read(Reader& r, Version& out);
  static void write(Writer& w, const Version& v);
};

// The channel text, or the one-member object {"<text>": null}.
template <>
struct Codec<UpdateChannel> {
  static bool read(Reader& r, UpdateChannel& out);
  static void write(Writer& w, UpdateChannel c);
};

}  // namespace parvello::json
