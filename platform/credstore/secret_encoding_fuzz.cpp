// The stored form of a secret is UTF-16: text goes in and comes back
// unchanged, and stored bytes that read as text are written back as they were.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "platform/credstore/credstore.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace parvello::credstore;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto stored = encode_secret(text)) {
    auto back = decode_secret(*stored);
    if (!back || *back != text) std::abort();
  }
  std::span<const std::uint8_t> bytes(data, size);
  if (auto decoded = decode_secret(bytes); decoded && size <= kMaxSecretBytes) {
    auto again = encode_secret(*decoded);
    if (!again || !std::equal(again->begin(), again->end(), bytes.begin(), bytes.end())) std::abort();
  }
  return 0;
}
