/*
 * Carries one update check from start to stored result. `begin_check` admits a single caller and
 * reads the policy, `fetch_release_manifest` downloads and verifies on a blocking thread, and
 * `finish_check` turns the outcome into a status and announces it. The steps share
 * `UpdateRuntime`: its `checking` flag is taken in the first and released in the last, so a path
 * that gets past `begin_check` has to reach `finish_check`. The manifest is parsed after its
 * signature has been verified, never before. The start-up path asks `update_check_due` and then
 * enters the same coroutine.
 */
#include "src/update/update_check.h"

#include <array>
#include <chrono>

#include "src/dispatch/event_emit.h"
#include "platform/crypto/encoding.h"
#include "platform/crypto/hash.h"
#include "platform/facilities/process.h"
#include "platform/json/json.h"
#include "platform/text/text.h"
#include "src/store/settings.h"
#include "src/store/store.h"
#include "src/update/manifest.h"
#include "src/update/signature.h"
#include "src/update/update_runtime.h"

namespace parvello {

namespace {

std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The status a check ends with, from the fetched body on.
UpdateStatus status_of_manifest(const std::string& body, const UpdatePolicy& policy, Store& store,
                                const host::AppHost& app) {
  if (auto valid = json::validate_utf8(body); !valid) {
    return UpdateStatus::failed(UpdateProblem::Unreadable, valid.error().message);
  }
  auto manifest = read_manifest_text(body);
  if (!manifest) return UpdateStatus::failed(UpdateProblem::Unreadable, manifest.error());
  const std::uint64_t now = app.now_unix_ms();
  // The time moves once a manifest has been read, whatever `select_release` then answers. A failed
  // download or an unreadable body leaves the old time, so a check that was due stays due at the
  // next start.
  store.change_settings([&](SettingsFile& settings, StoreEdit& edit) {
    settings.update.last_checked = now;
    edit.save = true;
  });
  return select_release(current_version(policy), *manifest, policy, kPlatformKey, rollout_bucket(policy.device_id));
}

// Drops the answer, which nobody awaits here, and holds its own copy of the host for as long as
// the background task runs.
runtime::Task<void> update_task(host::AppHost app) { (void)co_await run_update_check(app); }

struct Check {
  std::shared_ptr<UpdateRuntime> runtime;
  std::shared_ptr<Store> store;
  UpdatePolicy policy;
  UpdateServer server;
};

// Steps before the fetch: admit one check, and make the device identifier
// (saved before anything is fetched, so a failed check keeps it too).
std::optional<Check> begin_check(const host::AppHost& app) {
  // The policy starts empty and is read after the flag is won, so a refused caller never touches
  // the settings.
  Check check{managed_update_runtime(app), update_store(app), {}, update_server(app.launch())};
  if (!check.runtime || !check.store) return std::nullopt;
  // Test and set are one atomic step: of two callers at once, one sees false and goes on, the
  // other sees true and leaves. It follows the null test so that leaving there cannot keep the
  // flag set.
  if (check.runtime->checking.exchange(true)) return std::nullopt;
  check.policy = read_setting(*check.store, &SettingsFile::update);
  if (!check.policy.device_id) {
    // Kept in the local policy as well, because `rollout_bucket` later reads the identifier from
    // this copy and not from the Store.
    check.policy.device_id = new_device_id(app);
    check.store->change_settings([&](SettingsFile& settings, StoreEdit& edit) {
      settings.update.device_id = check.policy.device_id;
      edit.save = true;
    });
  }
  return check;
}

// Steps after the fetch: the status stored, the flag cleared, then the event.
std::optional<UpdateState> finish_check(const host::AppHost& app, Check& check,
                                        const std::expected<std::string, UpdateProblem>& body) {
  UpdateStatus status = body ? status_of_manifest(*body, check.policy, *check.store, app)
                             : UpdateStatus::failed(body.error(), "could not read " + check.server.manifest_url());
  {
    // The lock covers the assignment alone. It must be released before `update_state_snapshot`,
    // which takes the same non-recursive mutex.
    std::lock_guard lock(check.runtime->mutex);
    check.runtime->last_status = std::move(status);
  }
  // Cleared before the snapshot and the event, so the answered state no longer shows this check as
  // running and a listener may start another.
  check.runtime->checking.store(false);
  auto state = update_state_snapshot(app);
  send_event<"update-changed">(app);
  if (!state) return std::nullopt;
  return std::move(*state);
}

}  // namespace

bool update_check_due(const UpdatePolicy& policy, std::uint64_t now_unix_ms) {
  if (!policy.auto_check) return false;
  if (!policy.last_checked) return true;
  // Also keeps the unsigned subtraction below from wrapping, as with now 400 and last 1,000.
  if (now_unix_ms < *policy.last_checked) return true;
  // 24 hours in milliseconds, inclusive: a check at 1,000 is due again from 86,401,000.
  return now_unix_ms - *policy.last_checked >= 86'400'000;
}

std::string new_device_id(const host::AppHost& app) {
  std::array<std::uint8_t, 16> id{};
  if (!app.random_bytes(id)) {
    // No secure bytes: the clock in nanoseconds (16 bytes, big-endian) and
    // the process identifier (4 bytes, big-endian), hashed.
    std::array<std::uint8_t, 20> seed{};
    // Nanoseconds since 1970 fit 64 bits until 2554: the top 8 bytes stay 0.
    const std::uint64_t nanos = app.now_unix_ms() * 1'000'000u;
    // Highest byte first: i = 0 shifts by 56 into seed[8], i = 7 shifts by 0 into seed[15]. The
    // process identifier follows in seed[16] to seed[19].
    for (int i = 0; i < 8; ++i) seed[8 + i] = static_cast<std::uint8_t>(nanos >> (8 * (7 - i)));
    const std::uint32_t pid = facilities::current_process_id();
    for (int i = 0; i < 4; ++i) seed[16 + i] = static_cast<std::uint8_t>(pid >> (8 * (3 - i)));
    const auto digest = crypto::sha256(seed);
    // The first 16 of the digest's 32 bytes, so both ways give an identifier of the same length.
    std::copy_n(digest.begin(), id.size(), id.begin());
  }
  return crypto::hex_encode(id);
}

std::expected<std::string, UpdateProblem> fetch_update_file(const http::Client& client, const std::string& url,
                                                            std::size_t size_limit) {
  http::Request request;
  request.url = url;
  std::string body;
  bool success = false;
  bool too_large = false;
  // The status callback stores its verdict and returns it in one expression; the assignment is
  // intended, since `success` is needed again after the transfer.
  auto status = client.stream(
      request, [&](int code) { return success = code >= 200 && code <= 299; },
      [&](std::span<const std::uint8_t> chunk) {
        // Tested before the chunk joins: a body of exactly the limit passes.
        if (chunk.size() > size_limit - body.size()) {
          too_large = true;
          return false;
        }
        body.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
        return true;
      });
  // Asked first, so the answer does not depend on how `stream` reports a transfer its own callback
  // stopped.
  if (too_large) return std::unexpected(UpdateProblem::Unreadable);
  if (!status) {
    // A failure after a good status line is a body that could not be read.
    return std::unexpected(success ? UpdateProblem::Unreadable : UpdateProblem::Unreachable);
  }
  if (!success) return std::unexpected(UpdateProblem::Unreachable);
  return body;
}

std::expected<std::string, UpdateProblem> fetch_release_manifest(const UpdateServer& server) {
  http::ClientOptions options;
  options.timeout = std::chrono::seconds(20);
  options.user_agent = std::string(kUpdateUserAgent);
  auto client = http::Client::create(std::move(options));
  if (!client) return std::unexpected(UpdateProblem::Unreachable);
  auto manifest = fetch_update_file(*client, server.manifest_url(), kManifestSizeLimit);
  // Without a manifest there is nothing to verify, so the signature is not requested.
  if (!manifest) return manifest;
  auto signature = fetch_update_file(*client, server.signature_url(), kSignatureSizeLimit);
  if (!signature) return std::unexpected(signature.error());
  if (!json::validate_utf8(*signature)) return std::unexpected(UpdateProblem::Untrusted);
  // The signature text is trimmed, the manifest is not: one changed byte, even a final line break,
  // would break the verification.
  if (!verify_update_signature(bytes_of(*manifest), text::trim(*signature), server.key_text)) {
    return std::unexpected(UpdateProblem::Untrusted);
  }
  return manifest;
}

// The host is taken by value because the coroutine resumes after its caller may have returned.
runtime::Task<std::optional<UpdateState>> run_update_check(host::AppHost app) {
  auto check = begin_check(app);
  if (!check) co_return std::nullopt;
  // A named work function: GCC 12 destroys a lambda temporary with owning
  // captures twice when it is built inside the co_await expression.
  const auto fetch = [server = check->server] { return fetch_release_manifest(server); };
  auto fetched = co_await app.spawn_blocking_task(fetch);
  // Stands when the blocking task itself yields no result. `finish_check` then still runs, records
  // the failure and clears the flag.
  std::expected<std::string, UpdateProblem> body = std::unexpected(UpdateProblem::Unreachable);
  if (fetched) body = std::move(*fetched);
  co_return finish_check(app, *check, body);
}

void start_automatic_update_check(const host::AppHost& app) {
  auto runtime = managed_update_runtime(app);
  auto store = update_store(app);
  if (!runtime || !store) return;
  // Never cleared again: a start that finds no check due has used up the decision too. Missing
  // managed state returns earlier and leaves it open.
  if (runtime->auto_check_started.exchange(true)) return;
  const UpdatePolicy policy = read_setting(*store, &SettingsFile::update);
  if (update_check_due(policy, app.now_unix_ms())) app.spawn_task(update_task(app));
}

}  // namespace parvello
