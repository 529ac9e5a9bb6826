// Installing an offered update: fetch, verify and read the manifest again,
// choose the release again, download its full artifact, check its digest
// and signature, stage it with the pending-update record, swap it with the
// running executable, start it and leave through the orderly exit.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "contract/records/update.h"
#include "platform/crypto/hash.h"
#include "platform/host/app_host.h"
#include "src/dispatch/dispatcher.h"
#include "src/update/manifest.h"

namespace parvello {

// The command: answers the update state once the new executable runs, then
// sets the exit on its way (so it answers itself, before that step), or an
// error text. A second install while one runs is refused with "an update is
// already being installed".
runtime::Task<void> install_update_command(host::AppHost app, const host::Invocation& invocation,
                                           LaterAnswer<UpdateState> answer);

// Moves the running executable to `old_path` and the new file into its
// place; when the second move fails the first is undone.
std::expected<void, std::string> swap_executables(const std::filesystem::path& exe,
                                                  const std::filesystem::path& new_file,
                                                  const std::filesystem::path& old_path);
// Puts the previous executable back after the new one could not start.
void restore_after_failed_relaunch(const std::filesystem::path& exe, const std::filesystem::path& old_path);

// The largest artifact an install downloads when the manifest gives no size.
inline constexpr std::uint64_t kArtifactSizeCeiling = 268'435'456;

// The size past which a download stops: the manifest's `size` of the file
// (signed with the manifest), never more than the ceiling.
std::uint64_t artifact_size_limit(std::optional<std::uint64_t> manifest_size);

// An artifact as downloaded into its file: the SHA-256 of its bytes, taken
// while they arrived, and how many there were.
struct DownloadedArtifact {
  crypto::Sha256Digest digest;
  std::uint64_t size = 0;
};

// Downloads `url` into `file` (created or truncated) as the bytes arrive, so
// that memory stays small whatever the size; stops past `size_limit` bytes
// (or 60 s without a byte) with the HTTP layer's error text. Any status is a
// body. On a failure the file is removed.
std::expected<DownloadedArtifact, std::string> download_artifact(const std::string& url, std::uint64_t size_limit,
                                                                 const std::filesystem::path& file);

// The downloaded artifact against its manifest entry: the SHA-256 the
// manifest gives (trimmed, in either case) must be the digest of the bytes,
// and the entry's signature must verify over the 32 raw digest bytes with
// `key_text`. The error is the install's answer.
std::expected<void, std::string> verify_artifact(const ReleaseFile& artifact, const crypto::Sha256Digest& digest,
                                                std::string_view key_text);

// True when the version text may stand in a file name: [0-9A-Za-z.-] only.
bool version_fits_file_name(std::string_view version);

}  // namespace parvello
