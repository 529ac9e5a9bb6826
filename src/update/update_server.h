// Where updates come from: the update base URL (the maker's update endpoint
// followed by "/parvello") and the update-signing public key. Both are build
// settings with production defaults; a test tool's launch may name local
// replacements ("update", "updateKey").
#pragma once

#include <string>
#include <string_view>

#include "platform/host/types.h"

namespace parvello {

// The version this build runs, as the update subsystem reads it.
inline constexpr std::string_view kRunningVersion = "1.0.0-preview.13";
// This build's platform key in the manifest: the operating system and the
// architecture joined by "-". One constant for the Linux build.
inline constexpr std::string_view kPlatformKey = "linux-x86_64";
inline constexpr std::string_view kUpdateUserAgent = "Parvello/1.0.0-preview.13";

struct UpdateServer {
  std::string base_url;  // ends in "/parvello"
  std::string key_text;  // standard base64 of the public key

  std::string manifest_url() const { return base_url + "/manifest.json"; }
  std::string signature_url() const { return base_url + "/manifest.json.sig"; }
};

UpdateServer update_server(const host::LaunchContext& launch);

}  // namespace parvello
