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
    std::fill(out.begin(), out.end(), std::uint8_t{0});
    return std::unexpected(crypto::CryptoError::RandomUnavailable);
  }

 private:
  AppHost app_;
};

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

host::CommandResult summaries_value(const std::vector<ItemSummary>& summaries) {
  std::string text = "[";
  for (const auto& summary : summaries) {
    if (text.size() > 1) text += ',';
    text += serialize_item_summary(summary);
  }
  text += ']';
  auto value = json::parse(text);
  if (!value) return std::unexpected(value.error().to_string());
  return std::move(*value);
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
  AppRandom random(app);
  return run_vault_work(std::move(app), std::move(inv), [random](const VaultEnvironment& env, VaultState& state) mutable {
    return begin_device_enrollment(env, state, random);
  });
}
Task<void> vault_restart_enrollment_command(AppHost app, Invocation inv) {
  AppRandom random(app);
  return run_vault_work(std::move(app), std::move(inv), [random](const VaultEnvironment& env, VaultState& state) mutable {
    return restart_device_enrollment(env, state, random);
  });
}

Task<void> vault_add_item_command(AppHost app, Invocation inv, std::string title, std::string username,
                                  std::string password, std::string url) {
  auto work = [title = std::move(title), username = std::move(username), password = std::move(password),
               url = std::move(url), random = AppRandom(app)](const VaultEnvironment& env, VaultState& state) mutable {
    return add_login_item(env, state, title, username, password, url, random);
  };
  return run_vault_work(std::move(app), std::move(inv), std::move(work));
}

Task<void> vault_open_home_command(AppHost app, Invocation inv) {
  return corvanta_id::open_identity_page(std::move(app), std::move(inv), "/id/vault");
}

void vault_matches_command(const AppHost& app, Invocation inv, std::string host) {
  host::answer_command(inv.resolver, summaries_value(vault_matches_for_host(*managed_vault_state(app), host)));
}

void vault_search_command(const AppHost& app, Invocation inv, std::string query) {
  host::answer_command(inv.resolver, summaries_value(vault_search(*managed_vault_state(app), query)));
}

void vault_reveal_command(const AppHost& app, Invocation inv, std::string item_id, std::string field) {
  auto value = reveal_item_field(*managed_vault_state(app), item_id, field);
  if (!value) return host::answer_command(inv.resolver, std::unexpected(value.error().display()));
  host::answer_command(inv.resolver, *value ? json::Value(std::move(**value)) : json::Value());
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
