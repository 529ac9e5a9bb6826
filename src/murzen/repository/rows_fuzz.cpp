// The rows of a read on any body, and the decoding of every item row read.
#include <cstdint>
#include <string_view>

#include "platform/json/json.h"
#include "src/murzen/repository/device_row.h"
#include "src/murzen/repository/vault_rows.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace parvello;
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  if (auto items = json::read<std::vector<murzen::ItemRecord>>(body)) {
    for (auto& item : *items) (void)murzen::decode_item_record(std::move(item));
  }
  (void)json::read<std::vector<murzen::VaultRow>>(body);
  (void)json::read<std::vector<murzen::DeviceRow>>(body);
  return 0;
}
