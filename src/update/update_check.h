// The update check: fetch the signed manifest, verify and read it, choose
// the release for this device and keep the result as the update status.
// One check runs at a time; it ends by sending `update-changed`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "platform/host/app_host.h"
#include "platform/http/http_client.h"
#include "src/update/selection.h"
#include "src/update/update_server.h"
#include "src/update/update_state.h"

namespace parvello {

// Off: never. Never checked, a clock set back, or 24 hours since: due.
bool update_check_due(const UpdatePolicy& policy, std::uint64_t now_unix_ms);

// 32 lower-case hexadecimal digits from 16 secure random bytes; when the
// system cannot give them, from the clock and the process identifier.
std::string new_device_id(const host::AppHost& app);

// The largest manifest and signature read: a server cannot make the check
// hold more than this before the signature is even looked at.
inline constexpr std::size_t kManifestSizeLimit = 1'048'576;
inline constexpr std::size_t kSignatureSizeLimit = 4'096;

// Blocking network work (run on the blocking pool). One GET; a status
// outside 2xx is unreachable and its body is not read. A body that grows
// past `size_limit` bytes is unreadable, and the transfer stops there.
std::expected<std::string, UpdateProblem> fetch_update_file(const http::Client& client, const std::string& url,
                                                            std::size_t size_limit);
// The manifest, then its signature (trimmed UTF-8 text), verified over the
// exact manifest bytes; the manifest's bytes as received. Each within its
// size limit.
std::expected<std::string, UpdateProblem> fetch_release_manifest(const UpdateServer& server);

// Runs one check; none when another check was running (nothing changed).
runtime::Task<std::optional<UpdateState>> run_update_check(host::AppHost app);

// Setup step, once: when the automatic check is due, starts one in the
// background. Decided at most once per process.
void start_automatic_update_check(const host::AppHost& app);

}  // namespace parvello
