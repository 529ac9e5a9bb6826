// Request lines of any bytes: every line gets one answer and nothing breaks.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "platform/host/headless/headless_driver.h"
#include "platform/host/headless/sample_app.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace parvello::host::headless;
  // Start first, so that the ops after it reach a running application.
  std::string script = "{\"op\":\"start\"}\n";
  script.append(reinterpret_cast<const char*>(data), size);
  std::istringstream in(script);
  std::ostringstream out;
  DriverOptions options;
  options.data_dir = "/tmp/parvello-headless-fuzz";
  run_driver(in, out, options, sample::sample_app);
  return 0;
}
