#include "src/lib/setup.h"

#include "context/app_context.h"
#include "platform/facilities/deep_link.h"
#include "platform/fs/fs.h"
#include "platform/fs/stale_temp_files.h"
#include "platform/log/log.h"
#include "src/browser/page_tokens.h"
#include "src/corvanta_id/identity_commands.h"
#include "src/tab_model/browser_state.h"
#include "src/windows/resource_savers.h"
#include "src/windows/window_commands.h"
#include "src/lib/first_run_gate.h"
#include "src/lib/pending_update.h"
#include "src/lib/save_notices.h"
#include "src/lib/store_wiring.h"
#include "src/murzen/commands/page_answers.h"
#include "src/murzen/commands/vault_commands.h"
#include "src/permission_engine/permission_broker.h"
#include "src/permission_engine/permission_deferrals.h"
#include "src/permissions/site_stores.h"
#include "src/store/download_finish.h"
#include "src/store/download_tracking.h"
#include "src/store/settings.h"
#include "src/store/update_policy.h"
#include "src/run_state/run_record.h"
#include "src/update/update_check.h"
#include "src/update/update_runtime.h"
#include "src/velmoray/velmoray_setup.h"

namespace parvello {

namespace {

// The deep links go to the sign-in: its listener, then this launch's links,
// then the scheme's registration.
void wire_deep_links(const host::AppHost& app) {
  corvanta_id::wire_sign_in(app);
  const auto schemes = std::vector<std::string>{std::string(kDeepLinkScheme)};
  auto exe = current_exe_path();
  // A launch with its own data folder (the headless test tool) registers
  // inside that folder, so it never takes over the user's real handler.
  auto dirs = facilities::default_desktop_dirs();
  if (app.launch().data_dir) {
    const auto desktop_root = *app.launch().data_dir / "desktop";
    dirs = facilities::DesktopDirs{desktop_root / "applications", desktop_root / "config"};
  }
  for (const auto& scheme : schemes) {
    auto registered = exe ? facilities::register_url_scheme(scheme, *exe, dirs)
                          : host::Result<>(std::unexpected(std::string("the executable's path is unknown")));
    if (!registered) {
      log::log_line("[CORVANTA-ID] could not register app callback scheme: " + registered.error());
      break;
    }
  }
}

}  // namespace

std::filesystem::path resolve_data_dir(const host::AppHost& app) { return app.data_dir(); }

host::Result<> setup_app(host::AppHost& app) {
  // 1. Deep links and the scheme's registration.
  wire_deep_links(app);

  // 2. Data folder. Temporary files a crash left behind go first; one that
  // is in the way (a folder of that name, say) blocks the saves of its file.
  const auto data_dir = resolve_data_dir(app);
  for (const auto& blocked : fs::remove_stale_json_temps(data_dir)) {
    log::log_line("parvello: " + blocked.string() + " cannot be used as a temporary file; saves of " +
                  blocked.parent_path().string() + "/" + blocked.stem().string() + " will fail until it is removed");
  }

  // 3. The Store.
  manage_store(app, load_store(data_dir));
  auto store = managed_store(app);
  // No transfer outlives its run: what an earlier run left under way ended
  // with it, and a finished file it was moving reaches its name.
  settle_downloads_at_start(*store, app.now_unix_ms());

  // 4. Ad blocking: the first engine, then the page sweep and the list refresh.
  velmoray::setup_velmoray(app, data_dir);

  // 5. Run record, first half: this run is "unclean" until it ends in order.
  const auto run_path = data_dir / "run.json";
  auto begun = begin_run_record(run_path, kAppVersion);
  PreviousRun previous = begun.previous;

  // 6. An update the previous run installed, when the running executable is
  // known (a test tool names one, or none).
  if (const auto& exe = app.launch().executable) {
    complete_pending_update(data_dir, *exe, [&](const std::optional<Version>& version, const std::string& sha) {
      (void)store->change_settings([&](SettingsFile& settings, StoreEdit& edit) {
        settings.update.installed_version = version;
        settings.update.installed_sha256 = sha;
        edit.save = true;
      });
    });
  }

  // 7. Run record, second half.
  app.manage<RunStateHandle>(RunStateHandle{});
  if (auto handle = app.try_state<RunStateHandle>()) {
    std::lock_guard lock(handle->mutex);
    handle->previous = previous;
  }
  log::log_line(previous_run_log_line(previous));
  RunStateSlot slot;
  slot.state = RunState{run_path, std::string(kAppVersion), previous, std::move(begun.kept)};
  app.manage<RunStateSlot>(std::move(slot));

  // 8. The update runtime: status unknown, no check or install running.
  manage_update_runtime(app);

  // 9. Site permissions: the persistent store with what permissions.json
  // holds, the private store, then the broker with its main-thread table of
  // deferred requests.
  manage_site_stores(app, data_dir);
  // From here every failed save of the Store's files and of the site
  // permissions reaches the windows (one the Store's load made included).
  watch_data_saves(app, *store, *persistent_site_permissions(app));
  app.manage<PermissionBrokerState>(PermissionBrokerState{});
  app.manage<PermissionDeferralsState>(PermissionDeferralsState{});
  // The vault's state in memory, after the broker.
  murzen::manage_vault_state(app);
  murzen::wire_vault_page_answers(app);

  // 11. Fixed notes.
  log::log_line("[PERMISSION] engine support: OriginAware (this platform)");
  log::log_line("[USER-AGENT] content webviews present: " + content_user_agent(app.engine_version().value_or("")));
  log::log_line("[PASSKEY] support: no entitlement gate on this platform (WebView2 is Chromium); unverified here");

  // 12-13. The first-run gate.
  auto main = app.find_window("main");
  if (!main) {
    log::log_line("main window must exist");
    std::abort();
  }
  if (auto gate = run_first_run_gate(app, *main); !gate) return gate;

  // 14. `main` is the first browser window.
  setup_browser_windows(app, data_dir);
  start_memory_saver(app);
  start_downloads_poller_thread(app);

  // 15. The daily update check, when it is due.
  start_automatic_update_check(app);
  return {};
}

}  // namespace parvello
