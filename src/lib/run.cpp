#include "src/lib/run.h"

#include <cstdio>
#include <cstdlib>

#include "context/app_context.h"
#include "platform/facilities/deep_link.h"
#include "platform/facilities/page_scripts.h"
#include "platform/facilities/single_instance.h"
#include "platform/facilities/window_state.h"
#include "platform/host/core.h"
#include "platform/log/log.h"
#include "src/lib/browser_state.h"
#include "src/lib/dispatcher.h"
#include "src/lib/setup.h"
#include "src/run_state/run_record.h"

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
  if (event.kind != host::RunEvent::Kind::ExitRequested && event.kind != host::RunEvent::Kind::Exit) return;
  if (auto slot = app.try_state<RunStateSlot>()) finish_run_record(*slot);
}

host::Result<host::AppBuilder> make_app_builder(const host::LaunchContext& launch, ShellOptions options) {
  host::AppBuilder builder;

  facilities::SingleInstanceOptions single;
  single.identifier = std::string(kAppIdentifier);
  single.runtime_dir = options.runtime_dir;
  single.on_second_instance = on_second_instance;
  single.on_handed_over = options.on_handed_over;
  builder.plugin(facilities::single_instance_plugin(std::move(single)));
  builder.plugin(facilities::deep_link_plugin({{std::string(kDeepLinkScheme)}}));
  builder.plugin(facilities::opener_plugin());
  builder.plugin(facilities::clipboard_plugin());
  builder.plugin(facilities::dialog_plugin());
  builder.plugin(facilities::window_state_plugin({}));
  // The run-loop callback rides behind the facilities, so it sees each event
  // after their own hooks; the headless session starts the loop without a
  // callback of its own.
  host::Plugin exit_hook;
  exit_hook.name = "run-loop-callback";
  exit_hook.initialize = [](host::AppHost&) -> host::Result<> { return {}; };
  exit_hook.on_run_event = run_on_exit_hook;
  builder.plugin(std::move(exit_hook));

  builder.manage<BrowserState>(BrowserState{});

  // The framework hands calls over without the application handle; the
  // handler reaches it through the core, held weakly to avoid a cycle.
  auto core = std::make_shared<std::weak_ptr<host::HostCore>>();
  auto handlers = std::make_shared<const CommandHandlers>(program_command_handlers());
  builder.invoke_handler([core, handlers](host::Invocation invocation) {
    auto strong = core->lock();
    if (!strong) return false;
    return handlers->dispatch(host::AppHost(strong), std::move(invocation));
  });
  builder.setup([core](host::AppHost& app) {
    *core = app.core();
    return setup_app(app);
  });

  auto context = run_app_context_builder();
  if (!context) return std::unexpected(context.error());
  builder.windows(context->windows);
  builder.access_list(std::move(context->access_list));
  builder.launch(launch);
  return builder;
}

void run(int argc, char** argv) {
  host::LaunchContext launch;
  launch.args.assign(argv, argv + argc);
  auto builder = make_app_builder(launch);
  if (!builder) {
    std::fprintf(stderr, "the generated context failed during creation: %s\n", builder.error().c_str());
    std::exit(101);
  }
  // The desktop backend is not part of this build yet.
  log::log_line("parvello: the desktop window is not built yet; use parvello-headless");
  std::exit(1);
}

}  // namespace parvello
