#include "src/murzen/repository/device_row.h"

namespace parvello::murzen {

std::expected<std::optional<DeviceRow>, VaultError> fetch_device_row(const VaultClient& client,
                                                                     const std::string& device_id) {
  const QueryPairs pairs = {{"id", "eq." + device_id},
                            {"user_id", "eq." + client.user_id},
                            {"select", "id,name,platform,public_key,wrapped_ak,status"},
                            {"limit", "1"}};
  auto rows = read_rows<DeviceRow>(client, "murzen_devices", pairs);
  if (!rows) return std::unexpected(std::move(rows.error()));
  if (rows->empty()) return std::nullopt;
  return std::move(rows->front());
}

}  // namespace parvello::murzen
