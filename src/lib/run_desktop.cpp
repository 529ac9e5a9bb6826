// The browser's entry on the desktop: the application assembled by
// make_app_builder, built on the Qt WebEngine backend, run until it exits.
#include <cstdio>
#include <cstdlib>

#include "context/app_context.h"
#include "context/embedded_files.h"
#include "platform/facilities/process.h"
#include "platform/fs/fs.h"
#include "platform/host/qt/qt_backend.h"
#include "platform/log/log.h"
#include "src/browser/page_scripts.h"
#include "src/lib/run.h"

namespace parvello {

void run(int argc, char** argv, std::map<std::string, std::string> endpoints,
         std::optional<SaverTiming> saver_timing) {
  host::LaunchContext launch;
  launch.args.assign(argv, argv + argc);
  launch.endpoints = std::move(endpoints);
  if (auto exe = facilities::running_executable_path()) launch.executable = *exe;
  ShellOptions shell;
  shell.announce_hand_over = true;
  // Before the web engine starts: a start that is not the data folder's
  // writer must not touch the folder, and the engine keeps its storage there.
  auto claim = claim_data_folder(launch, shell);
  if (!claim) {
    log::log_line(claim.error());
    std::exit(1);
  }
  shell.claim = std::move(*claim);
  auto builder = make_app_builder(launch, shell);
  if (!builder) {
    std::fprintf(stderr, "the generated context failed during creation: %s\n", builder.error().c_str());
    std::exit(101);
  }
  if (saver_timing) builder->manage<SaverTiming>(*saver_timing);
  host::qt::QtBackendOptions qt_options;
  qt_options.identifier = std::string(kAppIdentifier);
  qt_options.data_dir = launch.data_dir ? *launch.data_dir : fs::app_data_dir(kAppIdentifier);
  qt_options.window_icon_rgba = default_window_icon();
  qt_options.key_table = std::string(key_table());
  qt_options.assets = [](std::string_view path) -> host::Result<host::AppAsset> {
    auto served = serve_asset(embedded_asset_table(), path);
    if (!served) return std::unexpected(served.error());
    return host::AppAsset{std::move(served->content_type), std::move(served->body)};
  };
  auto backend = host::qt::make_qt_backend(launch.args, std::move(qt_options));
  if (!backend) {
    log::log_line("parvello: " + backend.error());
    std::exit(1);
  }
  auto app = builder->build(std::move(*backend));
  if (!app) {
    log::log_line("parvello: " + app.error());
    std::exit(1);
  }
  // A logout, a shutdown or Ctrl+C ends the browser as closing its last
  // window does: the session saved, the run recorded as clean.
  auto code = app->end_on_termination_signals().run({});
  if (!code) {
    log::log_line(code.error());
    std::exit(1);
  }
  std::exit(*code);
}

}  // namespace parvello
