// The release manifest the update server publishes as "manifest.json": per
// platform key and branch name the releases, per release its artifacts.
// Every record reads as an object or as an array of its values in
// declaration order; maps keep the later of two equal keys.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/json.h"
#include "src/store/update_policy.h"

namespace parvello {

struct ReleaseFile {
  std::string path;
  std::string type;
  std::string sha256;  // as written; users trim and compare without case
  std::string sig;     // as written; blank means unsigned
  std::optional<std::uint64_t> size;
  std::optional<std::string> from;
  std::optional<std::string> from_sha256;

  static constexpr auto json_record() {
    return json::record<ReleaseFile>(
        "ReleaseFile", json::required("path", &ReleaseFile::path), json::required("type", &ReleaseFile::type),
        json::required("sha256", &ReleaseFile::sha256), json::required("sig", &ReleaseFile::sig),
        json::field("size", &ReleaseFile::size), json::field("from", &ReleaseFile::from),
        json::field("from_sha256", &ReleaseFile::from_sha256));
  }
};

struct Release {
  Version version;
  std::optional<std::string> notes;
  std::optional<std::string> released;
  bool revoked = false;
  bool reboot = false;
  std::uint8_t rollout = 100;
  std::optional<Version> min_from;
  std::vector<ReleaseFile> files;

  static constexpr auto json_record() {
    return json::record<Release>(
        "Release", json::required("version", &Release::version), json::field("notes", &Release::notes),
        json::field("released", &Release::released), json::field("revoked", &Release::revoked),
        json::field("reboot", &Release::reboot), json::field("rollout", &Release::rollout),
        json::field("min_from", &Release::min_from), json::field("files", &Release::files));
  }
};

struct Branch {
  std::vector<Release> releases;

  static constexpr auto json_record() {
    return json::record<Branch>("Branch", json::field("releases", &Branch::releases));
  }
};

struct Platform {
  std::map<std::string, Branch> branches;

  static constexpr auto json_record() {
    return json::record<Platform>("Platform", json::field("branches", &Platform::branches));
  }
};

struct ReleaseManifest {
  std::map<std::string, Platform> platforms;

  static constexpr auto json_record() {
    return json::record<ReleaseManifest>("ReleaseManifest", json::field("platforms", &ReleaseManifest::platforms));
  }
};

// For a body already known to be UTF-8 (the update check validates it whole
// first). The error is the reader's full message with its position.
std::expected<ReleaseManifest, std::string> read_manifest_text(std::string_view text);
// For raw bytes: strings that are read must be UTF-8, skipped values are
// only checked for well-formed JSON (the install reads this way).
std::expected<ReleaseManifest, std::string> read_manifest_bytes(std::string_view bytes);

}  // namespace parvello
