// This device's P-256 key: kept in the system credential store (service
// "com.tabrinhold.parvello.murzen", one entry per user id), registered on
// the backend as a pending row, and shown as a six-digit pairing code until
// another device approves it.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>

#include "platform/credstore/credstore.h"
#include "platform/crypto/p256.h"
#include "platform/crypto/random.h"
#include "src/murzen/commands/stored_device.h"
#include "src/murzen/commands/vault_environment.h"
#include "src/murzen/commands/vault_state.h"
#include "src/murzen/repository/vault_error.h"

namespace parvello::murzen {

std::expected<std::optional<DeviceKey>, VaultError> load_device_key(const CredentialStore& store,
                                                                    const std::string& user_id);
// A missing entry is success.
std::expected<void, VaultError> forget_device_key(const CredentialStore& store, const std::string& user_id);

// The work of `vault_begin_enrollment` and `vault_restart_enrollment`. The
// two are serialised: a second one waits until the first has finished, so
// the entry and the code shown always belong to one enrollment.
std::expected<VaultSnapshot, std::string> begin_device_enrollment(const VaultEnvironment& env, VaultState& state,
                                                                  crypto::RandomSource& random);
std::expected<VaultSnapshot, std::string> restart_device_enrollment(const VaultEnvironment& env,
                                                                    VaultState& state,
                                                                    crypto::RandomSource& random);

}  // namespace parvello::murzen
