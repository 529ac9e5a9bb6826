// Any bytes as run.json: reading never fails loudly, and a record that reads
// writes back to bytes that read to the same record.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "src/run_state/run_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto file = parvello::parse_run_file(text);
  if (!file) return 0;
  auto again = parvello::parse_run_file(parvello::serialize_run_file(*file));
  if (!again || again->outcome != file->outcome || again->version != file->version ||
      again->started_version != file->started_version) {
    std::abort();
  }
  return 0;
}
