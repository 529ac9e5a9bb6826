#include "src/browser/forced_dark.h"

#include "platform/log/log.h"

namespace parvello {

void force_dark(const host::AppHost& app, const std::string& webview_label) {
  // A webview already gone cannot take the job: nothing to do, nothing to log.
  (void)app.with_native_webview(webview_label, [](host::EngineWebview& engine) {
    engine.set_forced_dark([](host::Result<> done) {
      if (!done) log::log_line("parvello: could not force dark for a page: " + done.error());
    });
  });
}

void start_forced_dark_task(const host::AppHost& app, const std::string& webview_label) {
  app.spawn_task([](host::AppHost a, std::string label) -> runtime::Task<void> {
    force_dark(a, label);
    co_return;
  }(app, webview_label));
}

}  // namespace parvello
