/*
 * Assembles the application and handles its start and end. `make_app_builder` claims the data
 * folder before it registers anything, so a start that is handed to a running instance, or that
 * cannot claim the folder, never gets a builder. After that it adds plugins, shared state, command
 * dispatch and event hooks, and finally the windows and access list from the embedded context. The
 * remaining functions serve later moments: another start arriving, and the run events up to the
 * last one.
 */
#include "src/lib/run.h"

#include <cstdio>
#include <cstdlib>

#include "context/app_context.h"
#include "platform/facilities/deep_link.h"
#include "platform/facilities/page_scripts.h"
#include "platform/facilities/single_instance.h"
#include "platform/facilities/window_state.h"
#include "platform/fs/fs.h"
#include "platform/log/log.h"
#include "src/browser/content_webview.h"
#include "src/browser/menu_events.h"
#include "src/dispatch/dispatcher.h"
#include "src/lib/setup.h"
#include "src/run_state/run_record.h"
#include "src/tab_model/browser_state.h"
#include "src/tab_model/page_ports.h"
#include "src/windows/tab_actions.h"
#include "src/windows/tab_closing.h"
#include "src/windows/window_commands.h"

namespace parvello {

void on_second_instance(host::AppHost& app, const std::vector<std::string>& args, const std::string& /*cwd*/) {
  // Links are delivered before the window lookup, so they are passed on even when there is no
  // `main`.
  facilities::deliver_deep_link_args(app, args);
  if (auto main = app.find_window("main")) {
    // The window handle is captured by value because the posted work may run after this function
    // has returned.
    app.post_to_main_thread([main = *main] {
      (void)main.show();
      (void)main.set_focus();
    });
  }
}

void run_on_exit_hook(host::AppHost& app, const host::RunEvent& event) {
  // Called for every run event, ahead of the filter below, which lets only `Ended` through to the
  // run record.
  save_session_on_exit(app, event);
  // "clean" only once nothing of the run is left that could still fail it:
  // a crash anywhere before this leaves "unclean".
  if (event.kind != host::RunEvent::Kind::Ended) return;
  // Without a managed `RunStateSlot` there is no record to finish, and the step is skipped.
  if (auto slot = app.try_state<RunStateSlot>()) finish_run_record(*slot);
}

std::filesystem::path launch_data_folder(const host::LaunchContext& launch) {
  return launch.data_dir ? *launch.data_dir : fs::app_data_dir(kAppIdentifier);
}

namespace {

// The folder as one text, whichever way it was written.
std::string folder_text(const std::filesystem::path& data_folder) {
  // `weakly_canonical` accepts a path whose tail does not exist, so a data folder not created yet
  // can be named too. The error-code overloads report failure without throwing.
  std::error_code ec;
  return std::filesystem::weakly_canonical(std::filesystem::absolute(data_folder, ec), ec).string();
}

}  // namespace

std::string hand_over_line(const std::filesystem::path& data_folder) {
  return "Parvello is already running with the data folder " + log::escape_controls(folder_text(data_folder)) +
         "; this start was handed over to it.";
}

// Two kinds of message. `Failed` gives "could not take the data folder /d: detail". Otherwise
// another instance has the folder, and a known holder 412 adds " (process 412)" after its name; an
// unknown one adds nothing.
std::string claim_failure_text(const std::filesystem::path& data_folder, const facilities::ClaimFailure& failure) {
  const std::string folder = log::escape_controls(folder_text(data_folder));
  const std::string detail = log::escape_controls(failure.detail);
  if (failure.kind == facilities::ClaimFailure::Kind::Failed) {
    return "parvello: could not take the data folder " + folder + ": " + detail;
  }
  const std::string holder = failure.holder ? " (process " + std::to_string(*failure.holder) + ")" : "";
  return "Parvello is already running with the data folder " + folder + holder +
         ", but it did not take this start (" + detail + "); this start opened and changed nothing.";
}

// Three outcomes: a held claim is returned, a failure becomes its message, and a null claim means
// the running instance accepted this start. In the last case the function either returns an error,
// when `on_handed_over` is set, or ends the process and does not return.
host::Result<std::shared_ptr<facilities::InstanceClaim>> claim_data_folder(const host::LaunchContext& launch,
                                                                          const ShellOptions& options) {
  const auto data_folder = launch_data_folder(launch);
  facilities::ClaimOptions claim;
  claim.identifier = std::string(kAppIdentifier);
  claim.data_dir = data_folder;
  claim.runtime_dir = options.runtime_dir;
  claim.patience = options.hand_over_patience;
  std::error_code ec;
  // What the running instance receives: this process's working folder and arguments. If the folder
  // cannot be read, its text is empty and the claim goes on.
  const facilities::HandOver mine{std::filesystem::current_path(ec).string(), launch.args};
  auto claimed = facilities::claim_instance(claim, mine);
  if (!claimed) return std::unexpected(claim_failure_text(data_folder, claimed.error()));
  if (*claimed) return std::shared_ptr<facilities::InstanceClaim>(std::move(*claimed));
  // Handed over: this start ends here, having written nothing.
  if (options.announce_hand_over) {
    std::fputs((hand_over_line(data_folder) + "\n").c_str(), stdout);
    std::fflush(stdout);
  }
  // With a callback the process lives on, and the error makes `make_app_builder` stop as well.
  if (options.on_handed_over) {
    options.on_handed_over();
    return std::unexpected(std::string("this start was handed over to the running browser"));
  }
  // `_Exit` runs no destructors or exit handlers and need not flush streams, so buffered output is
  // written out first.
  std::fflush(nullptr);
  std::_Exit(0);
}

host::Result<host::AppBuilder> make_app_builder(const host::LaunchContext& launch, ShellOptions options) {
  host::AppBuilder builder;

  facilities::SingleInstanceOptions single;
  single.claim = options.claim;
  // A claim supplied in the options is used as it is; otherwise the folder is claimed here, which
  // may end the process.
  if (!single.claim) {
    auto claimed = claim_data_folder(launch, options);
    if (!claimed) return std::unexpected(claimed.error());
    single.claim = std::move(*claimed);
  }
  single.on_second_instance = on_second_instance;
  builder.plugin(facilities::single_instance_plugin(std::move(single)));
  builder.plugin(facilities::deep_link_plugin({{std::string(kDeepLinkScheme)}}));
  builder.plugin(facilities::opener_plugin());
  builder.plugin(facilities::clipboard_plugin());
  builder.plugin(facilities::dialog_plugin());
  builder.plugin(facilities::window_state_plugin({}));

  // Managed here so that handlers such as `on_menu_event` can find it through `try_state`.
  builder.manage<BrowserState>(BrowserState{});
  // Windows and page content reach each other through these two.
  builder.manage<PlacedTabActions>(windows_tab_actions());
  builder.manage<ContentWebviews>(browser_content_webviews());

  // The handler owns the table through a shared pointer, so copies of the handler share one table
  // that outlives this function.
  auto handlers = std::make_shared<const CommandHandlers>(program_command_handlers());
  builder.invoke_handler([handlers](host::Invocation invocation) {
    // The host is taken from the invocation first, because the next line moves the invocation
    // away.
    host::AppHost app = host::host_of(invocation);
    return handlers->dispatch(app, std::move(invocation));
  });
  builder.setup(setup_app);
  builder.on_run_event(run_on_exit_hook);
  // Choices of every native popup menu (the page and tab context menus).
  builder.on_menu_event(on_menu_event);
  // A window the user closes asks its pages before any of them goes.
  builder.on_window_close(on_window_close);

  auto context = run_app_context_builder(embedded_asset_table());
  // A failure here discards the builder with everything registered so far, and the caller gets
  // only the error.
  if (!context) return std::unexpected(context.error());
  builder.windows(context->windows);
  builder.access_list(std::move(context->access_list));
  builder.launch(launch);
  builder.identifier(std::string(kAppIdentifier));
  return builder;
}

}  // namespace parvello
