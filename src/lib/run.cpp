#include "src/lib/run.h"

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
#include "src/windows/window_commands.h"

namespace parvello {

void on_second_instance(host::AppHost& app, const std::vector<std::string>& args, const std::string& /*cwd*/) {
  facilities::deliver_deep_link_args(app, args);
  if (auto main = app.find_window("main")) {
    app.post_to_main_thread([main = *main] {
      (void)main.show();
      (void)main.set_focus();
    });
  }
}

void run_on_exit_hook(host::AppHost& app, const host::RunEvent& event) {
  save_session_on_exit(app, event);
  // "clean" only once nothing of the run is left that could still fail it:
  // a crash anywhere before this leaves "unclean".
  if (event.kind != host::RunEvent::Kind::Ended) return;
  if (auto slot = app.try_state<RunStateSlot>()) finish_run_record(*slot);
}

std::filesystem::path launch_data_folder(const host::LaunchContext& launch) {
  return launch.data_dir ? *launch.data_dir : fs::app_data_dir(kAppIdentifier);
}

namespace {

// The folder as one text, whichever way it was written.
std::string folder_text(const std::filesystem::path& data_folder) {
  std::error_code ec;
  return std::filesystem::weakly_canonical(std::filesystem::absolute(data_folder, ec), ec).string();
}

}  // namespace

std::string instance_identifier(const std::filesystem::path& data_folder) {
  // A hash keeps the socket's path short whatever the folder's length.
  std::uint64_t hash = 1469598103934665603ull;  // FNV-1a
  for (unsigned char c : folder_text(data_folder)) hash = (hash ^ c) * 1099511628211ull;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id(kAppIdentifier);
  id += '-';
  for (int shift = 60; shift >= 0; shift -= 4) id += kHex[(hash >> shift) & 15];
  return id;
}

std::string hand_over_line(const std::filesystem::path& data_folder) {
  return "Parvello is already running with the data folder " + log::escape_controls(folder_text(data_folder)) +
         "; this start was handed over to it.";
}

host::Result<host::AppBuilder> make_app_builder(const host::LaunchContext& launch, ShellOptions options) {
  host::AppBuilder builder;

  facilities::SingleInstanceOptions single;
  const auto data_folder = launch_data_folder(launch);
  single.identifier = instance_identifier(data_folder);
  single.runtime_dir = options.runtime_dir;
  single.on_second_instance = on_second_instance;
  single.on_handed_over = options.on_handed_over;
  if (options.announce_hand_over) single.hand_over_line = hand_over_line(data_folder);
  builder.plugin(facilities::single_instance_plugin(std::move(single)));
  builder.plugin(facilities::deep_link_plugin({{std::string(kDeepLinkScheme)}}));
  builder.plugin(facilities::opener_plugin());
  builder.plugin(facilities::clipboard_plugin());
  builder.plugin(facilities::dialog_plugin());
  builder.plugin(facilities::window_state_plugin({}));

  builder.manage<BrowserState>(BrowserState{});
  // Windows and page content reach each other through these two.
  builder.manage<TabActions>(windows_tab_actions());
  builder.manage<ContentWebviews>(browser_content_webviews());

  auto handlers = std::make_shared<const CommandHandlers>(program_command_handlers());
  builder.invoke_handler([handlers](host::Invocation invocation) {
    host::AppHost app = host::host_of(invocation);
    return handlers->dispatch(app, std::move(invocation));
  });
  builder.setup(setup_app);
  builder.on_run_event(run_on_exit_hook);
  // Choices of every native popup menu (the page and tab context menus).
  builder.on_menu_event(on_menu_event);

  auto context = run_app_context_builder(embedded_asset_table());
  if (!context) return std::unexpected(context.error());
  builder.windows(context->windows);
  builder.access_list(std::move(context->access_list));
  builder.launch(launch);
  builder.identifier(std::string(kAppIdentifier));
  return builder;
}

}  // namespace parvello
