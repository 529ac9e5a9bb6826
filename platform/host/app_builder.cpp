// Assembling an application on a backend, and running it.
#include "platform/host/app_host.h"

#include "platform/host/core.h"
#include "platform/host/host_detail.h"
#include "platform/host/termination_signals.h"

namespace parvello::host {

using namespace detail;

AppBuilder::AppBuilder() = default;

// Adds to the list, while the other setters here replace the earlier value. The order of the calls
// matters: build() joins the scripts and initializes the plugins in that order.
AppBuilder& AppBuilder::plugin(Plugin plugin) {
  plugins_.push_back(std::move(plugin));
  return *this;
}
AppBuilder& AppBuilder::on_menu_event(MenuEventHandler handler) {
  menu_handler_ = std::move(handler);
  return *this;
}
AppBuilder& AppBuilder::on_window_close(WindowCloseHandler handler) {
  window_close_handler_ = std::move(handler);
  return *this;
}
AppBuilder& AppBuilder::invoke_handler(CommandHandler handler) {
  command_handler_ = std::move(handler);
  return *this;
}
AppBuilder& AppBuilder::setup(SetupHandler handler) {
  setup_handler_ = std::move(handler);
  return *this;
}
AppBuilder& AppBuilder::on_run_event(RunEventHandler handler) {
  run_event_handler_ = std::move(handler);
  return *this;
}
AppBuilder& AppBuilder::windows(std::vector<WindowConfig> windows) {
  windows_ = std::move(windows);
  return *this;
}
AppBuilder& AppBuilder::access_list(AccessList list) {
  access_list_ = std::move(list);
  return *this;
}
AppBuilder& AppBuilder::launch(LaunchContext launch) {
  launch_ = std::move(launch);
  return *this;
}
AppBuilder& AppBuilder::options(HostOptions options) {
  options_ = std::move(options);
  return *this;
}
AppBuilder& AppBuilder::identifier(std::string identifier) {
  identifier_ = std::move(identifier);
  return *this;
}

// Hands the backend to a new core and copies the builder's settings into it, so later changes to
// the builder do not reach the built application. Fails without a backend or when a plugin fails
// to initialize.
Result<App> AppBuilder::build(std::unique_ptr<Backend> backend) {
  if (!backend) return std::unexpected(Error("no backend to build the application on"));
  auto core = std::make_shared<HostCore>(std::move(backend), options_, launch_, access_list_);
  core->identifier_ = identifier_;
  core->command_handler_ = command_handler_;
  core->setup_handler_ = setup_handler_;
  core->menu_handler_ = menu_handler_;
  core->window_close_handler_ = window_close_handler_;
  core->run_event_handler_ = run_event_handler_;
  core->window_configs_ = windows_;
  core->plugins_ = plugins_;
  for (const auto& plugin : plugins_) {
    core->chrome_scripts_.insert(core->chrome_scripts_.end(), plugin.chrome_init_scripts.begin(),
                                 plugin.chrome_init_scripts.end());
  }
  AppHost host(core);
  // Runs before the plugins are initialized, so what is put here is already in place when they get
  // the same host.
  for (auto& put : managed_) put(host);
  // Goes through the core's own copies, so state that a plugin's callable keeps stays with the
  // application. The first failure ends the build, and the plugins after it are not initialized.
  for (auto& plugin : core->plugins_) {
    if (plugin.initialize) {
      if (auto ok = plugin.initialize(host); !ok) {
        return std::unexpected("error while building the application: plugin " + plugin.name + ": " + ok.error());
      }
    }
  }
  return App(core);
}

Result<> App::start(RunEventHandler on_run_event) { return core_->start(std::move(on_run_event)); }

Result<int> App::run(RunEventHandler on_run_event) {
  // Declared outside the condition so that the watch lives until run() returns, through the whole
  // loop.
  std::unique_ptr<TerminationWatch> watch;
  if (end_on_signals_) {
    // Comes before start(), so the watch is already there while the application starts; if it
    // fails, nothing is started.
    auto started = TerminationWatch::start(core_);
    if (!started) return std::unexpected(started.error());
    watch = std::move(*started);
  }
  if (auto started = start(std::move(on_run_event)); !started) return std::unexpected(started.error());
  // The web engine may have put the default handlers back while it started.
  if (watch) {
    if (auto again = install_termination_signals(); !again) return std::unexpected(again.error());
  }
  // The local pointer and the one in the callback share ownership, so the core outlives the loop
  // even if this App lets go of it.
  auto core = core_;
  int code = core_->backend_->run_loop([core] { core->pump(); });
  // Once the core has exited, its own code wins over the loop's. The loop's value is used only
  // when it ended without that.
  return core_->phase_.load() == HostCore::Phase::Exited ? core_->exit_code_.load() : code;
}

std::size_t App::pump() { return core_->pump(); }

bool App::exited() const { return core_->phase_.load() == HostCore::Phase::Exited; }

int App::exit_code() const { return core_->exit_code_.load(); }

}  // namespace parvello::host
