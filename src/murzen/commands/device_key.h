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
#include "platform/json/json.h"
#include "src/murzen/commands/vault_environment.h"
#include "src/murzen/commands/vault_state.h"
#include "src/murzen/repository/vault_error.h"

namespace parvello::murzen {

inline constexpr const char* kDeviceKeyService = "com.tabrinhold.parvello.murzen";
// The platform as the backend row names it, and as the label shows it.
inline constexpr const char* kDevicePlatform = "linux";
inline constexpr const char* kDevicePlatformDisplayName = "Linux";
std::string device_label();

// The credential entry's secret text.
struct StoredDevice {
  std::string device_id;
  std::string private_key;  // standard base64 of the 32-byte scalar
  std::string label;
  static constexpr auto json_record() {
    return json::record<StoredDevice>("StoredDevice", json::required("device_id", &StoredDevice::device_id),
                                      json::required("private_key", &StoredDevice::private_key),
                                      json::required("label", &StoredDevice::label));
  }
};

struct DeviceKey {
  std::string device_id;
  std::string label;
  crypto::P256PublicKey public_key;  // computed from the secret, never stored
  crypto::P256SecretKey secret;
};

// Reads the text of an entry into a key; the failure is the Malformed detail.
std::expected<DeviceKey, VaultError> device_key_from_entry_text(std::string_view text);

std::expected<std::optional<DeviceKey>, VaultError> load_device_key(const CredentialStore& store,
                                                                    const std::string& user_id);
// A missing entry is success.
std::expected<void, VaultError> forget_device_key(const CredentialStore& store, const std::string& user_id);

// u32be(SHA-256(bytes)[0..4]) mod 10^6, six digits.
std::string pairing_code(std::span<const std::uint8_t> bytes);

// The work of `vault_begin_enrollment` and `vault_restart_enrollment`. The
// two are serialised: a second one waits until the first has finished, so
// the entry and the code shown always belong to one enrollment.
std::expected<VaultSnapshot, std::string> begin_device_enrollment(const VaultEnvironment& env, VaultState& state,
                                                                  crypto::RandomSource& random);
std::expected<VaultSnapshot, std::string> restart_device_enrollment(const VaultEnvironment& env,
                                                                    VaultState& state,
                                                                    crypto::RandomSource& random);

}  // namespace parvello::murzen
