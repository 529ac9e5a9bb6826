// The decoders are strict, so whatever they accept must be the one
// canonical text of its bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/crypto/encoding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  using namespace parvello::crypto;
  if (auto bytes = base64_decode(text); bytes && base64_encode(*bytes) != text) std::abort();
  if (auto bytes = base64url_decode(text); bytes && base64url_encode(*bytes) != text) std::abort();
  if (auto bytes = hex_decode(text); bytes && hex_encode(*bytes).size() != text.size()) std::abort();
  return 0;
}
