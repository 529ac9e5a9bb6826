/*
 * Connects the named vault commands to the functions that do the work. Commands such as unlock,
 * sync and enrollment go through run_vault_work, which gathers the shared state and the
 * environment, runs the work on the blocking pool and hands back its answer. Lookups, reveal, lock
 * and auto-lock answer within the call itself. The vault state is one object held by the host,
 * stored at setup by manage_vault_state, so what one command changes the next one sees.
 */
#include "src/murzen/commands/vault_commands.h"

#include <algorithm>
#include <functional>

#include "platform/crypto/random.h"
#include "src/corvanta_id/identity_commands.h"
#include "src/corvanta_id/identity_settings.h"
#include "src/murzen/commands/add_login_item.h"
#include "src/murzen/commands/vault_lookup.h"
#include "src/murzen/commands/device_key.h"
#include "src/murzen/commands/vault_unlock.h"

namespace parvello::murzen {

namespace {

using host::AppHost;
using host::Invocation;
using runtime::Task;

// The application's random source: the one the headless tool can make fail,
// so every vault path that draws random bytes can be tried without them.
class AppRandom final : public crypto::RandomSource {
 public:
  explicit AppRandom(AppHost app) : app_(std::move(app)) {}
  std::expected<void, crypto::CryptoError> fill(std::span<std::uint8_t> out) noexcept override {
    if (app_.random_bytes(out)) return {};
    // Clears the output so that no half-filled bytes are left beside the error.
    std::fill(out.begin(), out.end(), std::uint8_t{0});
    return std::unexpected(crypto::CryptoError::RandomUnavailable);
  }

 private:
  // Held by value, because the source is moved into work that runs after the command function has
  // returned.
  AppHost app_;
};

// Runs one command's backend work on the blocking pool; its answer.
Task<VaultAnswer> run_vault_work(AppHost app, std::function<VaultAnswer(const VaultEnvironment&, VaultState&)> work) {
  const VaultStateHandle state = managed_vault_state(app);
  const VaultEnvironment env = vault_environment(app);
  // The job owns copies of what it needs; the shared handle keeps the vault state alive until the
  // work is done. std::function requires copyable captures, so the work passed in must be copyable
  // as well.
  std::function<VaultAnswer()> job = [state, env, work] { return work(env, *state); };
  auto answer = co_await app.spawn_blocking_task(job);
  // This covers only a job that gave no answer, reported with the unreachable text. An error from
  // the work itself travels inside the answer and is returned unchanged.
  if (!answer) co_return std::unexpected(VaultError::malformed(vault_text::kUnreachable).display());
  co_return std::move(*answer);
}

}  // namespace

// Shared ownership lets jobs on the pool hold the state alongside the host.
void manage_vault_state(const AppHost& app) { app.manage<VaultStateHandle>(std::make_shared<VaultState>()); }

VaultStateHandle managed_vault_state(const AppHost& app) {
  if (auto handle = app.try_state<VaultStateHandle>()) return *handle;
  // Stored at setup before any command can run; a bare host (unit tests of
  // the wiring) gets a state of its own so a command still answers.
  manage_vault_state(app);
  // Read back from the host, so the caller gets the same state that later calls will find.
  return *app.try_state<VaultStateHandle>();
}

VaultEnvironment vault_environment(const AppHost& app) {
  // The environment is put together afresh on each call and returned as a value, which a job can
  // take along to the pool.
  const corvanta_id::IdentityEndpoints endpoints = corvanta_id::identity_endpoints(app);
  return VaultEnvironment{corvanta_id::credential_backend(app), endpoints.backend_base_url,
                          endpoints.backend_api_key};
}

Task<Answered<VaultSnapshot>> vault_snapshot_command(AppHost app, const Invocation&) {
  // The command is not a coroutine itself: it returns the task of run_vault_work, so the
  // Invocation reference is not held beyond this call.
  return run_vault_work(std::move(app), &vault_refresh);
}
Task<Answered<VaultSnapshot>> vault_unlock_command(AppHost app, const Invocation&) {
  return run_vault_work(std::move(app), &vault_unlock);
}
Task<Answered<VaultSnapshot>> vault_sync_command(AppHost app, const Invocation&) {
  return run_vault_work(std::move(app), &vault_sync);
}
Task<Answered<VaultSnapshot>> vault_poll_enrollment_command(AppHost app, const Invocation&) {
  return run_vault_work(std::move(app), &vault_poll_enrollment);
}
Task<Answered<VaultSnapshot>> vault_begin_enrollment_command(AppHost app, const Invocation&) {
  // Must come before app is moved from in the return statement; the source keeps its own copy. The
  // lambda is mutable because fill is not const.
  AppRandom random(app);
  return run_vault_work(std::move(app), [random](const VaultEnvironment& env, VaultState& state) mutable {
    return begin_device_enrollment(env, state, random);
  });
}
Task<Answered<VaultSnapshot>> vault_restart_enrollment_command(AppHost app, const Invocation&) {
  AppRandom random(app);
  return run_vault_work(std::move(app), [random](const VaultEnvironment& env, VaultState& state) mutable {
    return restart_device_enrollment(env, state, random);
  });
}

Task<Answered<VaultSnapshot>> vault_add_item_command(AppHost app, const Invocation&, std::string title,
                                                     std::string username, std::string password, std::string url) {
  // The texts are moved into the closure, since the parameters are gone by the time the pool runs
  // the work. The random source copies app here, ahead of the move below.
  auto work = [title = std::move(title), username = std::move(username), password = std::move(password),
               url = std::move(url), random = AppRandom(app)](const VaultEnvironment& env, VaultState& state) mutable {
    return add_login_item(env, state, title, username, password, url, random);
  };
  return run_vault_work(std::move(app), std::move(work));
}

Task<Answered<void>> vault_open_home_command(AppHost app, const Invocation& inv) {
  return corvanta_id::open_identity_page(std::move(app), inv.window_label, "/id/vault");
}

std::vector<ItemSummary> vault_matches_command(const AppHost& app, const Invocation&, std::string host) {
  // The host is taken as the caller gives it, whereas page reports get theirs from the sending
  // document's address.
  return vault_matches_for_host(*managed_vault_state(app), host);
}

std::vector<ItemSummary> vault_search_command(const AppHost& app, const Invocation&, std::string query) {
  return vault_search(*managed_vault_state(app), query);
}

Answered<std::optional<std::string>> vault_reveal_command(const AppHost& app, const Invocation&, std::string item_id,
                                                          std::string field) {
  auto value = reveal_item_field(*managed_vault_state(app), item_id, field);
  if (!value) return std::unexpected(value.error().display());
  // An empty optional is a success that found no value; only a failed reveal becomes an error
  // text.
  return std::move(*value);
}

VaultSnapshot vault_lock_command(const AppHost& app, const Invocation&) {
  const VaultStateHandle state = managed_vault_state(app);
  vault_lock(*state);
  // Taken after the lock call, so the answer reflects the new state and the caller needs no second
  // request.
  return vault_snapshot_state(*state);
}

Answered<void> vault_touch_command(const AppHost& app, const Invocation&) {
  vault_touch(*managed_vault_state(app));
  return {};
}

VaultSnapshot vault_set_auto_lock_command(const AppHost& app, const Invocation&, std::uint32_t minutes) {
  const VaultStateHandle state = managed_vault_state(app);
  // The minutes are passed on as given, with no range check at this point.
  vault_set_auto_lock(*state, minutes);
  return vault_snapshot_state(*state);
}

// The names are template arguments, fixed at compile time. The same call takes both shapes of
// handler: those returning a Task and those that answer directly.
void add_vault_commands(CommandHandlers& handlers) {
  handlers.add<"vault_snapshot">(&vault_snapshot_command);
  handlers.add<"vault_unlock">(&vault_unlock_command);
  handlers.add<"vault_sync">(&vault_sync_command);
  handlers.add<"vault_poll_enrollment">(&vault_poll_enrollment_command);
  handlers.add<"vault_begin_enrollment">(&vault_begin_enrollment_command);
  handlers.add<"vault_restart_enrollment">(&vault_restart_enrollment_command);
  handlers.add<"vault_lock">(&vault_lock_command);
  handlers.add<"vault_touch">(&vault_touch_command);
  handlers.add<"vault_set_auto_lock">(&vault_set_auto_lock_command);
  handlers.add<"vault_matches">(&vault_matches_command);
  handlers.add<"vault_search">(&vault_search_command);
  handlers.add<"vault_reveal">(&vault_reveal_command);
  handlers.add<"vault_add_item">(&vault_add_item_command);
  handlers.add<"vault_open_home">(&vault_open_home_command);
}

}  // namespace parvello::murzen
