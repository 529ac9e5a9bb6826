// This device's P-256 key as the credential entry keeps it (`StoredDevice`)
// and as the vault uses it (`DeviceKey`), and the pairing code of its
// public point.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "platform/crypto/p256.h"
#include "platform/json/json.h"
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

// u32be(SHA-256(bytes)[0..4]) mod 10^6, six digits.
std::string pairing_code(std::span<const std::uint8_t> bytes);

}  // namespace parvello::murzen
