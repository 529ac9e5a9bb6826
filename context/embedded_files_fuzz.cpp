// Feeds arbitrary bytes to the Brotli decoder and arbitrary request paths to
// the application-origin lookup.
#include "context/embedded_files.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)parvello::brotli_decompress(std::span<const std::uint8_t>(data, size));

  // The empty stream (a single 0x06 byte) decodes to nothing.
  static constexpr std::uint8_t empty[] = {0x06};
  static constexpr std::array<parvello::EmbeddedFile, 3> files{{
      {"/index.html", empty, "text/html"},
      {"/docs.html", empty, "text/html"},
      {"/guide/index.html", empty, "text/html"},
  }};
  const parvello::AssetTable table{files, "", {}};
  const std::string_view path(reinterpret_cast<const char*>(data), size);
  if (parvello::resolve_asset(table, path) == nullptr) __builtin_trap();
  (void)parvello::serve_asset(table, path);
  return 0;
}
