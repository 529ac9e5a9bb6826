// The browser as the end-to-end suites run it: the same program as
// `parvello`, except that PARVELLO_E2E_ENDPOINTS may point its outside
// services at the suite's own servers, and PARVELLO_E2E_SAVERS may shorten
// the resource savers' waits. PARVELLO_E2E_ENDPOINTS holds the JSON object
// that the headless tool's `start` takes as `endpoints`, for example
// {"identity":"http://127.0.0.2:PORT","backend":"http://127.0.0.1:PORT","apiKey":"…"};
// the identity service and the backend must be loopback http origins.
// PARVELLO_E2E_SAVERS holds {"passMs":N,"idleMs":M}: a saver pass every N
// ms, and a tab idle for M ms a candidate whichever saver is on.
// Built with the tests and never installed: `parvello` reads no such
// variable, so a user's browser always talks to the build's services and
// keeps the savers' own times.
#include <cstdio>
#include <cstdlib>

#include "platform/host/launch_endpoints.h"
#include "platform/json/json.h"
#include "src/lib/run.h"

namespace {

// The timing PARVELLO_E2E_SAVERS asks for; exits with 2 on a text it cannot read.
std::optional<parvello::SaverTiming> saver_timing() {
  const char* text = std::getenv("PARVELLO_E2E_SAVERS");
  if (!text || !*text) return std::nullopt;
  auto parsed = parvello::json::parse(text);
  const auto* object = parsed ? parsed->as_object() : nullptr;
  const auto pass = object ? (*parsed)["passMs"].as_u64() : std::nullopt;
  const auto idle = object ? (*parsed)["idleMs"].as_u64() : std::nullopt;
  if (!pass || *pass == 0 || !idle) {
    std::fprintf(stderr, "parvello-e2e: PARVELLO_E2E_SAVERS must be {\"passMs\":N,\"idleMs\":M}, N above 0\n");
    std::exit(2);
  }
  return parvello::SaverTiming{std::chrono::milliseconds(*pass), *idle};
}

}  // namespace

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
  parvello::run(argc, argv, std::move(endpoints), saver_timing());
}
