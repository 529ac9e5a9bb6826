// The browser as the end-to-end suites run it: the same program as
// `parvello`, except that PARVELLO_E2E_ENDPOINTS may point its outside
// services at the suite's own servers. The variable holds the JSON object
// that the headless tool's `start` takes as `endpoints`, for example
// {"identity":"http://127.0.0.2:PORT","backend":"http://127.0.0.1:PORT","apiKey":"…"};
// the identity service and the backend must be loopback http origins.
// Built with the tests and never installed: `parvello` reads no such
// variable, so a user's browser always talks to the build's services.
#include <cstdio>
#include <cstdlib>

#include "platform/host/launch_endpoints.h"
#include "platform/json/json.h"
#include "src/lib/run.h"

int main(int argc, char** argv) {
  std::map<std::string, std::string> endpoints;
  if (const char* text = std::getenv("PARVELLO_E2E_ENDPOINTS"); text && *text) {
    auto parsed = parvello::json::parse(text);
    if (!parsed) {
      std::fprintf(stderr, "parvello-e2e: PARVELLO_E2E_ENDPOINTS is not JSON: %s\n", parsed.error().to_string().c_str());
      return 2;
    }
    auto read = parvello::host::read_launch_endpoints(*parsed);
    if (!read) {
      std::fprintf(stderr, "parvello-e2e: PARVELLO_E2E_ENDPOINTS: %s\n", read.error().c_str());
      return 2;
    }
    endpoints = std::move(*read);
  }
  parvello::run(argc, argv, std::move(endpoints));
}
