// Any body: the two readers never crash, agree on every valid UTF-8 body,
// and a manifest that reads selects a release without crashing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/json/json.h"
#include "src/update/manifest.h"
#include "src/update/selection.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace parvello;
  std::string_view body(reinterpret_cast<const char*>(data), size);
  auto bytes = read_manifest_bytes(body);
  if (json::validate_utf8(body)) {
    auto text = read_manifest_text(body);
    if (text.has_value() != bytes.has_value()) std::abort();
    if (!text && text.error() != bytes.error()) std::abort();
  }
  if (bytes) {
    UpdatePolicy policy;
    (void)select_release(current_version(policy), *bytes, policy, "linux-x86_64", 42);
  }
  return 0;
}
