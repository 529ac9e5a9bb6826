// Any bytes as a hand-over message, a window-state document or a
// mimeapps.list: nothing crashes, a hand-over that reads writes back the
// same, and setting the default handler twice changes nothing more.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/facilities/deep_link.h"
#include "platform/facilities/single_instance.h"
#include "platform/facilities/window_state.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace f = parvello::facilities;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto h = f::decode_hand_over(text)) {
    auto again = f::decode_hand_over(f::encode_hand_over(*h));
    if (!again || *again != *h) std::abort();
  }
  auto once = f::with_default_handler(text, "parvello", "p.desktop");
  if (f::with_default_handler(once, "parvello", "p.desktop") != once) std::abort();
  if (auto value = parvello::json::parse(text); value && value->as_object()) {
    for (const auto& [label, entry] : *value->as_object()) {
      (void)label;
      (void)parvello::json::from_value<f::WindowGeometry>(entry);
    }
  }
  return 0;
}
