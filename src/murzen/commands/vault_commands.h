// The vault commands of the panel: the status refresh, unlock, sync, the
// pairing poll, enrollment, and the lock-side commands. The own-interface
// guard runs in the dispatcher before any of these.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "contract/records/murzen.h"
#include "platform/host/app_host.h"
#include "platform/runtime/runtime.h"
#include "src/dispatch/dispatcher.h"
#include "src/murzen/commands/vault_environment.h"
#include "src/murzen/commands/vault_state.h"

namespace parvello::murzen {

// The setup step's part: the empty VaultState.
void manage_vault_state(const host::AppHost& app);
VaultStateHandle managed_vault_state(const host::AppHost& app);
VaultEnvironment vault_environment(const host::AppHost& app);

// Registers the vault commands below.
void add_vault_commands(CommandHandlers& handlers);

runtime::Task<Answered<VaultSnapshot>> vault_snapshot_command(host::AppHost app, const host::Invocation& inv);
runtime::Task<Answered<VaultSnapshot>> vault_unlock_command(host::AppHost app, const host::Invocation& inv);
runtime::Task<Answered<VaultSnapshot>> vault_sync_command(host::AppHost app, const host::Invocation& inv);
runtime::Task<Answered<VaultSnapshot>> vault_poll_enrollment_command(host::AppHost app, const host::Invocation& inv);
runtime::Task<Answered<VaultSnapshot>> vault_begin_enrollment_command(host::AppHost app, const host::Invocation& inv);
runtime::Task<Answered<VaultSnapshot>> vault_restart_enrollment_command(host::AppHost app, const host::Invocation& inv);

// Logins: adding one, and the vault's page of the identity service.
runtime::Task<Answered<VaultSnapshot>> vault_add_item_command(host::AppHost app, const host::Invocation& inv,
                                                              std::string title, std::string username,
                                                              std::string password, std::string url);
runtime::Task<Answered<void>> vault_open_home_command(host::AppHost app, const host::Invocation& inv);

// The read paths: the logins of a host, the panel's search, one field.
std::vector<ItemSummary> vault_matches_command(const host::AppHost& app, const host::Invocation& inv, std::string host);
std::vector<ItemSummary> vault_search_command(const host::AppHost& app, const host::Invocation& inv,
                                              std::string query);
// The text is a secret: it is moved, never copied, into the answer.
Answered<std::optional<std::string>> vault_reveal_command(const host::AppHost& app, const host::Invocation& inv,
                                                          std::string item_id, std::string field);

VaultSnapshot vault_lock_command(const host::AppHost& app, const host::Invocation& inv);
Answered<void> vault_touch_command(const host::AppHost& app, const host::Invocation& inv);
VaultSnapshot vault_set_auto_lock_command(const host::AppHost& app, const host::Invocation& inv,
                                          std::uint32_t minutes);

}  // namespace parvello::murzen
