/*
 * Views the decrypted bytes in place as text, without copying, and passes them to the JSON reader,
 * turning its error into text.
 */
#include "src/murzen/commands/item_payload.h"

namespace parvello::murzen {

std::expected<ItemPayload, std::string> parse_item_payload(std::span<const std::uint8_t> bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  auto payload = json::read<ItemPayload>(text);
  if (!payload) return std::unexpected(payload.error().to_string());
  return std::move(*payload);
}

}  // namespace parvello::murzen
