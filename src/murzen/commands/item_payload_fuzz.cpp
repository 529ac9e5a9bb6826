// The payload reader on any plaintext; what it reads writes back to a text
// that reads to the same payload.
#include <cstdint>
#include <cstdlib>

#include "src/murzen/commands/item_payload.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace parvello;
  auto payload = murzen::parse_item_payload({data, size});
  if (!payload) return 0;
  const std::string text = json::write(*payload);
  auto again = murzen::parse_item_payload({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  if (!again || !(*again == *payload)) std::abort();
  return 0;
}
