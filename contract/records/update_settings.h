// The update settings kept under the "update" key of settings.json, and the
// release version they hold: records of the settings file. The rules that
// parse, compare and write versions are the Store's (src/store/update_policy.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/json/json.h"

namespace parvello {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::optional<std::string> pre;  // never empty when present, never holds '+'

  friend bool operator==(const Version&, const Version&) = default;
};

enum class UpdateChannel : std::uint8_t { Stable = 0, Preview = 1, Experimental = 2 };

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
