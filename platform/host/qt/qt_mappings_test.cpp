#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <variant>
#include <string>

#include "platform/host/qt/graphics_mode.h"
#include "platform/host/qt/qt_mappings.h"
#include "src/browser/load_failure.h"

namespace parvello::host::qt {
namespace {

TEST(QtGraphics, SoftwareRasterizersByRendererName) {
  // Names as Mesa and ANGLE report them.
  for (const char* name : {"llvmpipe (LLVM 15.0.6, 256 bits)", "softpipe", "Software Rasterizer",
                           "Google SwiftShader", "ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero)))"}) {
    EXPECT_TRUE(renderer_is_software(name)) << name;
  }
  for (const char* name : {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", "AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49)",
                           "NVIDIA GeForce RTX 3060/PCIe/SSE2", "virgl", ""}) {
    EXPECT_FALSE(renderer_is_software(name)) << name;
  }
}

TEST(QtGraphics, SoftwareIsKnownBeforeOpenGLOnlyWhereNothingElseCouldDraw) {
  struct Case {
    std::optional<std::string> quick_backend;
    bool device;
    bool indirect;
    bool software;
  };
  const Case cases[] = {
      {std::nullopt, false, false, true},  // no device: OpenGL could only rasterize in software
      {std::nullopt, true, false, false},  // a device: ask OpenGL which renderer it has
      {std::nullopt, false, true, false},  // the X server renders, maybe on its own hardware
      {"software", true, false, true},     // the user's backend stands
      {"rhi", false, false, false},
      {"", false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(software_without_asking_opengl({c.quick_backend, c.device, c.indirect}), c.software)
        << c.quick_backend.value_or("(unset)") << " device " << c.device << " indirect " << c.indirect;
  }
}

TEST(QtGraphics, GraphicsDevicesAreDrmCardsRenderNodesAndTheNvidiaDevice) {
  const auto dev = std::filesystem::path(::testing::TempDir()) / "graphics-dev";
  std::filesystem::remove_all(dev);
  std::filesystem::create_directories(dev / "dri" / "by-path");
  EXPECT_FALSE(has_graphics_device(dev));
  for (const char* node : {"dri/renderD128", "dri/card0", "nvidiactl"}) {
    std::ofstream(dev / node).put('\n');
    EXPECT_TRUE(has_graphics_device(dev)) << node;
    std::filesystem::remove(dev / node);
  }
  EXPECT_FALSE(has_graphics_device(dev / "missing"));
  std::filesystem::remove_all(dev);
}

TEST(QtOrigin, TakesSchemeHostAndPortOnly) {
  struct Case {
    const char* url;
    const char* origin;
  };
  const Case cases[] = {
      {"parvello-app://localhost/index.html", "parvello-app://localhost"},
      {"PARVELLO-APP://LocalHost/x?y#z", "parvello-app://localhost"},
      {"http://127.0.0.1:8080/a", "http://127.0.0.1:8080"},
      {"http://example.test:80/", "http://example.test"},
      {"https://example.test:443", "https://example.test"},
      {"https://user:pw@example.test/", "https://example.test"},
      // Look-alikes of the application origin keep their real host.
      {"parvello-app://localhost.evil.test/", "parvello-app://localhost.evil.test"},
      {"https://parvello-app@evil.test/", "https://evil.test"},
      {"about:blank", ""},
      {"data:text/html,<p>", ""},
      {"", ""},
      {"://x", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(origin_of(c.url), c.origin) << c.url;
}

// A page's dialog names the site in full, whatever the rest of the address.
TEST(QtDialogSite, TheHostWithAPortOfItsOwn) {
  struct Case {
    const char* url;
    const char* site;
  } cases[] = {
      {"http://127.0.0.2:19610/a/very/long/path/to/dialogs.html?x=1#y", "127.0.0.2:19610"},
      {"https://Example.COM:443/page", "example.com"},
      {"https://user:pw@shop.example.org/", "shop.example.org"},
      {"http://[::1]:8080/", "[::1]:8080"},
      {"file:///tmp/page.html", ""},
      {"data:text/html,<p>hi", ""},
      {"about:blank", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(site_of(c.url), c.site) << c.url;
}

TEST(QtEngineSwitches, QuietAlwaysAndNoSandboxOnlyForRoot) {
  auto user = engine_switches(false);
  auto root = engine_switches(true);
  auto has = [](const std::vector<std::string>& v, const char* s) { return std::ranges::find(v, s) != v.end(); };
  EXPECT_TRUE(has(user, "--disable-background-networking"));
  EXPECT_TRUE(has(user, "--disable-component-update"));
  EXPECT_FALSE(has(user, "--no-sandbox"));
  EXPECT_TRUE(has(root, "--no-sandbox"));
  // The engine logs nothing short of fatal: its lines name pages' hosts.
  EXPECT_TRUE(has(user, "--log-level=3"));
  EXPECT_TRUE(has(root, "--log-level=3"));
}

TEST(QtNumbers, ChromiumErrorsBecomeTheCallersNumbers) {
  EXPECT_EQ(web_error_status_of(0), WebErrorStatus::Unknown);
  EXPECT_EQ(web_error_status_of(-105), WebErrorStatus::HostNameNotResolved);  // name not resolved
  EXPECT_EQ(web_error_status_of(105), WebErrorStatus::HostNameNotResolved);  // reported without its sign
  EXPECT_EQ(web_error_status_of(-102), WebErrorStatus::CannotConnect);  // refused
  EXPECT_EQ(web_error_status_of(-3), WebErrorStatus::OperationCanceled);   // aborted
  EXPECT_EQ(web_error_status_of(-201), WebErrorStatus::CertificateExpired);  // expired certificate
  EXPECT_EQ(web_error_status_of(-9999), WebErrorStatus::UnexpectedError);
  EXPECT_EQ(web_error_status_of(-111), WebErrorStatus::CannotConnect);  // the proxy refused the tunnel
  EXPECT_EQ(download_interrupt_reason_of(0), DownloadInterruptReason::None);
  EXPECT_EQ(download_interrupt_reason_of(40), DownloadInterruptReason::UserCanceled);  // user cancelled
  EXPECT_EQ(download_interrupt_reason_of(20), DownloadInterruptReason::NetworkFailed);  // network failed
  EXPECT_EQ(download_interrupt_reason_of(3), DownloadInterruptReason::FileNoSpace);   // no space
  EXPECT_EQ(download_interrupt_reason_of(77), DownloadInterruptReason::FileFailed);
}

// What the tab shows once a main-frame load failed: the failure page of a
// reason, or "kept" for the page the load left on screen.
std::string page_after(bool http_status, int code, bool engine_error_page) {
  auto outcome = classify_navigation_completed(false, failed_load_status(http_status, code, engine_error_page));
  if (!outcome) return "none";
  if (auto* kind = std::get_if<LoadFailure>(&*outcome)) return std::string(failure_reason_text(*kind));
  if (std::holds_alternative<load_status::Ignored>(*outcome)) return "kept";
  return std::get<load_status::Unclassified>(*outcome).log;
}

TEST(QtNumbers, EveryFailedLoadShowsTheBrowsersFailurePage) {
  struct Case {
    int net_error;
    const char* page;
  };
  const Case cases[] = {
      {-102, "offline"},       // connection refused
      {-111, "offline"},       // a proxy that refused the tunnel
      {-130, "offline"},       // a proxy that cannot be reached
      {-21, "offline"},        // the network changed under the load
      {-100, "offline"},       // connection closed
      {-103, "offline"},       // connection aborted
      {-106, "offline"},       // no network
      {-118, "offline"},       // connection timed out
      {-107, "offline"},       // a TLS handshake that failed
      {-105, "notfound"},      // name not resolved
      {-802, "notfound"},      // the name server failed
      {-202, "insecure"},      // certificate of an unknown authority
      {-210, "insecure"},      // certificate for a name that is not unique
      {-501, "insecure"},      // response refused for its certificate
      {-324, "servererror"},   // empty response
      {-355, "servererror"},   // body cut short
      {-310, "servererror"},   // redirect loop
      {-2, "unknown"},         // failed, with no reason given
      {-302, "unknown"},       // an address of a scheme the engine cannot load
      {-9999, "unknown"},      // a number the engine does not have today
      {-3, "kept"},            // stopped, or replaced by another navigation
  };
  for (const Case& c : cases) EXPECT_EQ(page_after(false, c.net_error, true), c.page) << c.net_error;
  // An error status from the server: its own page stays; with none, the
  // engine's page in its place gives way to the browser's.
  EXPECT_EQ(page_after(true, 404, false), "kept");
  EXPECT_EQ(page_after(true, 502, true), "servererror");
}

}  // namespace
}  // namespace parvello::host::qt
