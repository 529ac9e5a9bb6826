#include "src/update/install.h"

#include <algorithm>
#include <chrono>

#include "platform/crypto/encoding.h"
#include "platform/crypto/hash.h"
#include "platform/facilities/process.h"
#include "platform/facilities/single_instance.h"
#include "platform/fs/fs.h"
#include "platform/fs/held_folder.h"
#include "platform/http/http_client.h"
#include "platform/text/text.h"
#include "src/store/settings.h"
#include "src/update/manifest.h"
#include "src/update/pending_record.h"
#include "src/update/signature.h"
#include "src/update/update_check.h"
#include "src/update/update_runtime.h"
#include "src/update/update_state.h"

namespace parvello {

namespace {

namespace sfs = std::filesystem;
using Outcome = std::expected<void, std::string>;

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

std::string path_text(const sfs::path& p) {
  // Paths on Linux are bytes; the record holds them as UTF-8 text, with
  // what is not UTF-8 replaced (the JSON writer writes U+FFFD for it).
  return p.string();
}

// The downloaded file takes the running executable's permission bits before
// it gets the ".new" name: a file without the execute bit would be swapped in
// and then fail to start, and the ".new" name never holds a partial file.
std::expected<void, std::string> finish_new_file(const sfs::path& temporary, const sfs::path& new_file,
                                                 const sfs::path& exe) {
  std::error_code ec;
  const auto mode = sfs::status(exe, ec).permissions();
  if (!ec) sfs::permissions(temporary, mode, sfs::perm_options::replace, ec);
  if (!ec) sfs::rename(temporary, new_file, ec);
  if (ec) {
    std::error_code ignored;
    sfs::remove(temporary, ignored);
    return std::unexpected(ec.message());
  }
  return {};
}

runtime::Task<Outcome> install(host::AppHost app) {
  auto store = update_store(app);
  if (!store) co_return std::unexpected(host::state_not_managed_text("store", "install_update"));
  // 1-3. Policy, then the manifest fetched, verified and read again.
  const UpdatePolicy policy = read_setting(*store, &SettingsFile::update);
  const UpdateServer server = update_server(app.launch());
  // Named work functions: GCC 12 destroys a lambda temporary with owning
  // captures twice when it is built inside the co_await expression.
  const auto fetch = [server] { return fetch_release_manifest(server); };
  auto fetched = co_await app.spawn_blocking_task(fetch);
  if (!fetched || !*fetched) {
    const UpdateProblem problem = fetched ? fetched->error() : UpdateProblem::Unreachable;
    co_return std::unexpected("update feed failed: " + std::string(update_problem_name(problem)));
  }
  auto manifest = read_manifest_bytes(**fetched);
  if (!manifest) co_return std::unexpected(manifest.error());

  // 4-10. The same choice as the check, then the branch, release and file.
  const Version current = current_version(policy);
  const UpdateStatus status =
      select_release(current, *manifest, policy, kPlatformKey, rollout_bucket(policy.device_id));
  if (status.kind != UpdateStatus::Kind::Available || !status.installable) {
    co_return std::unexpected(std::string("no installable update is currently available"));
  }
  const auto chosen = branch_for_channel(*manifest, kPlatformKey, policy.channel, current);
  if (!chosen) co_return std::unexpected(std::string("the update disappeared from the manifest"));
  const Release* release = newest_live_release(chosen->branch->releases);
  if (!release) co_return std::unexpected(std::string("the update disappeared from the manifest"));
  const ReleaseFile* artifact = full_artifact(release->files);
  if (!artifact) co_return std::unexpected(std::string("the release has no full artifact"));
  if (text::trim(artifact->sig).empty()) co_return std::unexpected(std::string("the release artifact is unsigned"));

  // The staged file's place first: the download goes straight into it.
  if (!app.launch().executable) co_return std::unexpected(std::string("the executable's path is unknown"));
  const sfs::path exe = *app.launch().executable;
  const std::string version = serialize_version(status.version);
  if (!version_fits_file_name(version)) {
    co_return std::unexpected("the offered version `" + version + "` cannot be used as a file name");
  }
  const sfs::path data_dir = app.data_dir();
  const sfs::path updates = data_dir / "updates";
  std::error_code ec;
  if (auto allowed = fs::may_write_at(updates); !allowed) co_return std::unexpected(allowed.error().message());
  const bool made_updates = sfs::create_directories(updates, ec);
  if (ec) co_return std::unexpected(ec.message());
  const sfs::path new_file = updates / ("parvello-" + version + ".new");
  sfs::path temporary = new_file;
  temporary += ".tmp";
  // A refused download leaves the updates folder as it found it.
  const auto drop_download = [&] {
    std::error_code ignored;
    sfs::remove(temporary, ignored);
    if (made_updates) sfs::remove(updates, ignored);  // only while empty
  };

  // 11-15. Download, digest, signature over the 32 raw digest bytes.
  const std::string url = server.base_url + "/" + std::string(kPlatformKey) + "/" +
                          std::string(update_channel_text(chosen->channel)) + "/" + artifact->path;
  const std::uint64_t size_limit = artifact_size_limit(artifact->size);
  const auto download = [url, size_limit, temporary] { return download_artifact(url, size_limit, temporary); };
  auto body = co_await app.spawn_blocking_task(download);
  if (!body) {
    drop_download();
    co_return std::unexpected(std::string("the download was stopped"));
  }
  if (!*body) {
    drop_download();
    co_return std::unexpected(body->error());
  }
  const crypto::Sha256Digest digest = (*body)->digest;
  const std::string digest_hex = crypto::hex_encode(digest);
  if (auto verified = verify_artifact(*artifact, digest, server.key_text); !verified) {
    drop_download();
    co_return std::unexpected(verified.error());
  }

  // 16. The verified file becomes the staged ".new" file.
  if (auto finished = finish_new_file(temporary, new_file, exe); !finished) {
    drop_download();
    co_return std::unexpected(finished.error());
  }
  if (exe.filename().empty()) co_return std::unexpected(std::string("the running executable has no file name"));
  const sfs::path old_path = exe.parent_path() / (exe.filename().string() + ".old");
  const PendingUpdate record{version, digest_hex, path_text(old_path), path_text(new_file)};

  // 17-18. The record, then the swap.
  const sfs::path record_path = updates / "pending-update.json";
  if (!keep_unusable_record_copy(record_path, app.now_unix_ms())) {
    co_return std::unexpected(std::string("could not keep a copy of the unusable pending-update.json"));
  }
  if (auto written = write_pending_update(record_path, record); !written) co_return std::unexpected(written.error());
  if (auto swapped = swap_executables(exe, new_file, old_path); !swapped) co_return std::unexpected(swapped.error());

  // 19-20. Start the new executable; when it cannot start, undo.
  if (auto started = facilities::start_successor(app, exe); !started) {
    restore_after_failed_relaunch(exe, old_path);
    sfs::remove(record_path, ec);
    co_return std::unexpected("could not relaunch Parvello: " + started.error());
  }
  co_return Outcome{};
}

}  // namespace

std::expected<void, std::string> verify_artifact(const ReleaseFile& artifact, const crypto::Sha256Digest& digest,
                                                std::string_view key_text) {
  const std::string digest_hex = crypto::hex_encode(digest);
  if (!equal_ignoring_ascii_case(text::trim(artifact.sha256), digest_hex)) {
    return std::unexpected("artifact digest mismatch: expected " + artifact.sha256 + ", got " + digest_hex);
  }
  if (auto verified = verify_update_signature(digest, artifact.sig, key_text); !verified) {
    return std::unexpected("artifact signature refused: " + verified.error());
  }
  return {};
}

// Default client settings (no total timeout, no User-Agent), except that a
// transfer with no byte for 60 s gives up: a stalled server cannot hold the
// install forever, and a body past `size_limit` ends the transfer: a server
// cannot make the install hold more. The digest is taken chunk by chunk as
// the body arrives. The status is not examined: an error page is hashed and
// fails the digest comparison.
std::expected<DownloadedArtifact, std::string> download_artifact(const std::string& url, std::uint64_t size_limit,
                                                                 const sfs::path& file) {
  const auto fail = [&file](std::string message) -> std::expected<DownloadedArtifact, std::string> {
    std::error_code ignored;
    sfs::remove(file, ignored);
    return std::unexpected(std::move(message));
  };
  http::ClientOptions options;
  options.stall_timeout = std::chrono::seconds(60);
  options.max_body_size = static_cast<std::size_t>(size_limit);
  auto client = http::Client::create(std::move(options));
  if (!client) return std::unexpected(client.error().message);
  // Made afresh: never written through anything planted at its name.
  auto out = fs::FreshFile::make(file);
  if (!out) return fail("could not write " + file.string() + ": " + out.error().message());
  http::Request request;
  request.url = url;
  crypto::Sha256Stream hasher;
  std::uint64_t size = 0;
  bool write_failed = false;
  const auto on_head = [](int) { return true; };
  const auto on_chunk = [&](std::span<const std::uint8_t> chunk) {
    hasher.update(chunk);
    size += chunk.size();
    write_failed = !out->write(std::string_view(reinterpret_cast<const char*>(chunk.data()), chunk.size()));
    return !write_failed;
  };
  auto status = client->stream(request, on_head, on_chunk);
  if (!status) return fail(status.error().message);
  const bool closed = out->finish().has_value();
  if (write_failed || !closed) return fail("could not write " + file.string());
  return DownloadedArtifact{hasher.final(), size};
}

std::uint64_t artifact_size_limit(std::optional<std::uint64_t> manifest_size) {
  return manifest_size ? std::min(*manifest_size, kArtifactSizeCeiling) : kArtifactSizeCeiling;
}

bool version_fits_file_name(std::string_view version) {
  return !version.empty() && std::all_of(version.begin(), version.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' || c == '-';
  });
}

std::expected<void, std::string> swap_executables(const sfs::path& exe, const sfs::path& new_file,
                                                  const sfs::path& old_path) {
  // A running binary may be renamed on Linux: the process keeps its open
  // image, and the name is free for the new file.
  std::error_code ec;
  sfs::rename(exe, old_path, ec);
  if (ec) return std::unexpected(ec.message());
  sfs::rename(new_file, exe, ec);
  if (ec) {
    std::error_code ignored;
    sfs::rename(old_path, exe, ignored);
    return std::unexpected(ec.message());
  }
  return {};
}

void restore_after_failed_relaunch(const sfs::path& exe, const sfs::path& old_path) {
  std::error_code ignored;
  sfs::remove(exe, ignored);
  sfs::rename(old_path, exe, ignored);
}

runtime::Task<void> install_update_command(host::AppHost app, const host::Invocation&,
                                           LaterAnswer<UpdateState> answer) {
  auto runtime = managed_update_runtime(app);
  if (!runtime) co_return answer.send(std::unexpected(host::state_not_managed_text("update", "install_update")));
  if (runtime->installing.exchange(true)) {
    co_return answer.send(std::unexpected(std::string("an update is already being installed")));
  }
  auto outcome = co_await install(app);
  if (!outcome) {
    runtime->installing.store(false);
    co_return answer.send(std::unexpected(outcome.error()));
  }
  // The new executable runs: answer first, then leave through the orderly
  // exit (the exit hook saves the session and ends the run record clean).
  // The flag stays set, so nothing can swap again on the way out.
  answer.send(update_state_snapshot(app));
  app.post_to_main_thread([app] { app.exit(0); });
}

}  // namespace parvello
