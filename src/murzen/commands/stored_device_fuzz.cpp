// The credential entry's text read into a device key, whatever it holds.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "src/murzen/commands/stored_device.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto key = parvello::murzen::device_key_from_entry_text(text);
  if (key && key->public_key != key->secret.public_key()) std::abort();
  return 0;
}
