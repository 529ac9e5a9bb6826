#include "src/murzen/commands/vault_commands.h"

#include <functional>

#include "platform/crypto/random.h"
#include "src/corvanta_id/identity_settings.h"
#include "src/murzen/commands/device_key.h"
#include "src/murzen/commands/vault_unlock.h"

namespace parvello::murzen {

namespace {

using host::AppHost;
using host::Invocation;
using runtime::Task;

host::CommandResult snapshot_value(const VaultSnapshot& snapshot) {
  auto value = json::parse(serialize_vault_snapshot(snapshot));
  if (!value) return std::unexpected(value.error().to_string());
  return std::move(*value);
}

void reply(Invocation& inv, const VaultAnswer& answer) {
  if (!answer) return host::answer_command(inv.resolver, std::unexpected(answer.error()));
  host::answer_command(inv.resolver, snapshot_value(*answer));
}

// Runs one command's backend work on the blocking pool and answers it.
Task<void> run_vault_work(AppHost app, Invocation inv, std::function<VaultAnswer(const VaultEnvironment&, VaultState&)> work) {
  const VaultStateHandle state = managed_vault_state(app);
  const VaultEnvironment env = vault_environment(app);
  std::function<VaultAnswer()> job = [state, env, work] { return work(env, *state); };
  auto answer = co_await app.spawn_blocking_task(job);
  if (!answer) {
    reply(inv, std::unexpected(VaultError::malformed(vault_text::kUnreachable).display()));
    co_return;
  }
  reply(inv, *answer);
}

}  // namespace

void manage_vault_state(const AppHost& app) { app.manage<VaultStateHandle>(std::make_shared<VaultState>()); }

VaultStateHandle managed_vault_state(const AppHost& app) {
  if (auto handle = app.try_state<VaultStateHandle>()) return *handle;
  // Stored at setup before any command can run; a bare host (unit tests of
  // the wiring) gets a state of its own so a command still answers.
  manage_vault_state(app);
  return *app.try_state<VaultStateHandle>();
}

VaultEnvironment vault_environment(const AppHost& app) {
  const corvanta_id::IdentityEndpoints endpoints = corvanta_id::identity_endpoints(app);
  return VaultEnvironment{corvanta_id::credential_backend(app), endpoints.backend_base_url,
                          endpoints.backend_api_key};
}

Task<void> vault_snapshot_command(AppHost app, Invocation inv) {
  return run_vault_work(std::move(app), std::move(inv), &vault_refresh);
}
Task<void> vault_unlock_command(AppHost app, Invocation inv) {
  return run_vault_work(std::move(app), std::move(inv), &vault_unlock);
}
Task<void> vault_sync_command(AppHost app, Invocation inv) {
  return run_vault_work(std::move(app), std::move(inv), &vault_sync);
}
Task<void> vault_poll_enrollment_command(AppHost app, Invocation inv) {
  return run_vault_work(std::move(app), std::move(inv), &vault_poll_enrollment);
}
Task<void> vault_begin_enrollment_command(AppHost app, Invocation inv) {
  return run_vault_work(std::move(app), std::move(inv), [](const VaultEnvironment& env, VaultState& state) {
    return begin_device_enrollment(env, state, crypto::system_random());
  });
}
Task<void> vault_restart_enrollment_command(AppHost app, Invocation inv) {
  return run_vault_work(std::move(app), std::move(inv), [](const VaultEnvironment& env, VaultState& state) {
    return restart_device_enrollment(env, state, crypto::system_random());
  });
}

void vault_lock_command(const AppHost& app, Invocation inv) {
  const VaultStateHandle state = managed_vault_state(app);
  vault_lock(*state);
  reply(inv, vault_snapshot_state(*state));
}

void vault_touch_command(const AppHost& app, Invocation inv) {
  vault_touch(*managed_vault_state(app));
  host::answer_command(inv.resolver, json::Value());
}

void vault_set_auto_lock_command(const AppHost& app, Invocation inv, std::uint32_t minutes) {
  const VaultStateHandle state = managed_vault_state(app);
  vault_set_auto_lock(*state, minutes);
  reply(inv, vault_snapshot_state(*state));
}

}  // namespace parvello::murzen
