// The permission hook's decision time with 1000 stored origins: 10,000
// requests answered from the store (allow or block) on a tab of the whole
// application on the headless backend. Prints the median and the 99th
// percentile of one decision, the log line included.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/fs/fs.h"
#include "platform/fs/test_dir.h"
#include "platform/host/headless/headless_session.h"
#include "src/lib/run.h"
#include "src/permissions/permission_file.h"

using namespace parvello;

// Returns 1 when a setup step fails or a sample is missing, so figures are printed for a full run
// only.
int main() {
  constexpr int kOrigins = 1000;
  constexpr int kRequests = 10'000;
  // Both directories are declared before the session and so are destroyed after it.
  fs::testing::TestDir data;
  fs::testing::TestDir runtime;
  SiteMap sites;
  for (int i = 0; i < kOrigins; ++i) {
    // Even sites are allowed and odd ones blocked: site0 gets Allow, site1 gets Block. No site is
    // left at Ask, which would prompt instead of answering.
    sites["https://site" + std::to_string(i) + ".test"][PermissionKind::Camera] =
        i % 2 ? PermissionState::Block : PermissionState::Allow;
  }
  // The file has to be in place before the session starts, so that the application loads these
  // decisions.
  if (!fs::write_file_bytes(data / "permissions.json", serialize_permission_file(sites))) return 1;

  host::headless::SessionOptions options;
  options.data_dir = data.path();
  host::headless::HeadlessSession session(
      [dir = runtime.path()](const host::LaunchContext& launch) {
        ShellOptions shell;
        shell.runtime_dir = dir;
        return make_app_builder(launch, shell);
      },
      options);
  if (!session.start()) return 1;
  auto tab = session.invoke("main", "create_tab", json::Value(json::Object{{"url", "https://site1.test/"}}));
  if (!tab.result || !*tab.result || !(**tab.result)["id"].as_string()) return 1;
  const std::string tab_id = *(**tab.result)["id"].as_string();

  std::vector<double> micros;
  micros.reserve(kRequests);
  int answered = 0;
  (void)session.host().with_native_webview(tab_id, [&](host::EngineWebview& engine) {
    for (int i = 0; i < kRequests; ++i) {
      host::PermissionRequest request;
      request.kind = host::PermissionKind::Camera;
      // 7919 shares no factor with 1000, so every run of 1000 requests visits each site once in
      // scattered order: 0, 919, 838 and so on. Over 10,000 requests each site is asked ten times.
      request.uri = "https://site" + std::to_string((i * 7919) % kOrigins) + ".test/frame";
      // The clock starts after the request and its address are built, so only the handler is
      // timed.
      const auto started = std::chrono::steady_clock::now();
      engine.raise_permission_requested(request);
      const auto took = std::chrono::steady_clock::now() - started;
      micros.push_back(std::chrono::duration<double, std::micro>(took).count());
      // A prompted request would still be at Default here, so this counts the ones answered within
      // the call.
      if (request.state != host::PermissionState::Default) ++answered;
    }
  });
  session.settle();
  // The size check also catches a callback that never ran, and it guards the indexing below.
  if (micros.size() != static_cast<std::size_t>(kRequests) || answered != kRequests) return 1;
  // Once sorted, index 5000 of the 10,000 samples is the median and index 9900 the 99th
  // percentile.
  std::sort(micros.begin(), micros.end());
  std::printf("permission hook, %d stored origins, %d requests: median %.2f us, p99 %.2f us\n", kOrigins, kRequests,
              micros[micros.size() / 2], micros[micros.size() * 99 / 100]);
  (void)session.exit(0);
  return 0;
}
