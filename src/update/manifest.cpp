#include "src/update/manifest.h"

namespace parvello {

namespace {

std::expected<ReleaseManifest, std::string> read_manifest(std::string_view body) {
  auto manifest = json::read<ReleaseManifest>(body);
  if (!manifest) return std::unexpected(manifest.error().to_string());
  return std::move(*manifest);
}

}  // namespace

// Both share one strict reader, which checks UTF-8 only in the strings it
// reads: for a valid UTF-8 body the two cannot differ, and the update check
// validates the whole body before it calls the text reader.
std::expected<ReleaseManifest, std::string> read_manifest_text(std::string_view text) { return read_manifest(text); }

std::expected<ReleaseManifest, std::string> read_manifest_bytes(std::string_view bytes) {
  return read_manifest(bytes);
}

}  // namespace parvello
