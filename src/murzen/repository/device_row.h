// This device's row of `murzen_devices` as the vault reads it back.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "platform/json/json.h"
#include "src/murzen/repository/vault_client.h"

namespace parvello::murzen {

struct DeviceRow {
  std::string id;
  std::string name;
  std::string platform;
  std::string public_key;                 // bytea text, not decoded here
  std::optional<std::string> wrapped_ak;  // bytea text; null or absent: none
  std::string status;                     // "pending" or "active", other texts handed on
  static constexpr auto json_record() {
    return json::record<DeviceRow>("DeviceRow", json::required("id", &DeviceRow::id),
                                   json::required("name", &DeviceRow::name),
                                   json::required("platform", &DeviceRow::platform),
                                   json::required("public_key", &DeviceRow::public_key),
                                   json::field("wrapped_ak", &DeviceRow::wrapped_ak),
                                   json::required("status", &DeviceRow::status));
  }
};

// The row of that device id belonging to the client's user, or none.
std::expected<std::optional<DeviceRow>, VaultError> fetch_device_row(const VaultClient& client,
                                                                     const std::string& device_id);

}  // namespace parvello::murzen
