// decode_bytea on any text: never crashes, and what it reads writes back
// to a text that reads to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "src/murzen/repository/bytea.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto bytes = parvello::murzen::decode_bytea(text);
  if (bytes && *parvello::murzen::decode_bytea(parvello::murzen::encode_bytea(*bytes)) != *bytes) std::abort();
  return 0;
}
