// Tests: the application with what windows, tabs and page content need of
// the shell (the managed state with both sides of their seam, the setup
// pieces, the exit hook and the command handlers), running on the headless
// backend.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "context/app_context.h"
#include "platform/host/core.h"
#include "platform/host/headless/headless_session.h"
#include "src/dispatch/dispatcher.h"
#include "src/browser/menu_events.h"
#include "src/run_state/run_record.h"
#include "src/store/store.h"
#include "src/browser/content_webview.h"
#include "src/tab_model/browser_state.h"
#include "src/tab_model/page_ports.h"
#include "src/windows/resource_savers.h"
#include "src/windows/tab_actions.h"
#include "src/windows/tab_closing.h"
#include "src/windows/window_commands.h"

namespace parvello::testing {

struct AppOptions {
  // The previous run's version as the run record gives it.
  std::optional<std::string> previous_version;
  // Runs on the main thread right after each window is made.
  std::function<void(host::AppHost&, const host::HostWindow&)> on_window_created;
  // Runs right after a tab's content webview is built, before the tab is
  // back in its strip's order.
  std::function<void(const host::AppHost&, const std::string& webview_label)> after_content_webview_built;
};

inline host::Result<host::AppBuilder> windows_app(const host::LaunchContext& launch, AppOptions options) {
  host::AppBuilder builder;
  builder.manage<BrowserState>(BrowserState{});
  builder.manage<PlacedTabActions>(windows_tab_actions());
  ContentWebviews content = browser_content_webviews();
  if (options.after_content_webview_built) {
    content.build = [build = content.build, after = options.after_content_webview_built](
                        const host::AppHost& app, BrowserState& state, const host::HostWindow& window,
                        const std::string& window_label, const std::string& webview_label, const std::string& url,
                        AddressSource source, bool visible) {
      auto built = build(app, state, window, window_label, webview_label, url, source, visible);
      after(app, webview_label);
      return built;
    };
  }
  builder.manage<ContentWebviews>(std::move(content));
  host::Plugin hooks;
  hooks.name = "windows-test";
  hooks.initialize = [](host::AppHost&) -> host::Result<> { return {}; };
  hooks.on_run_event = [](host::AppHost& app, const host::RunEvent& event) { save_session_on_exit(app, event); };
  hooks.on_window_created = options.on_window_created;
  builder.plugin(std::move(hooks));
  builder.on_menu_event(on_menu_event);
  builder.on_window_close(on_window_close);

  auto core = std::make_shared<std::weak_ptr<host::HostCore>>();
  // The program's own dispatcher, with every command's handler.
  auto commands = std::make_shared<const CommandHandlers>(program_command_handlers());
  builder.invoke_handler([core, commands](host::Invocation invocation) {
    auto strong = core->lock();
    if (!strong) return false;
    return commands->dispatch(host::AppHost(strong), std::move(invocation));
  });
  const auto data_dir = launch.data_dir.value_or(".");
  builder.setup([core, data_dir, options](host::AppHost& app) -> host::Result<> {
    *core = app.core();
    app.manage<std::shared_ptr<Store>>(std::shared_ptr<Store>(load_store(data_dir)));
    RunStateHandle run;
    run.previous = PreviousRun{RunOutcome::Clean, options.previous_version};
    app.manage<RunStateHandle>(std::move(run));
    if (auto main = app.find_window("main")) (void)main->show();
    setup_browser_windows(app, data_dir);
    start_memory_saver(app);
    return {};
  });
  // The interface files play no part here.
  auto context = build_app_context(AssetTable{});
  if (!context) return std::unexpected(context.error());
  builder.windows(context->windows);
  builder.access_list(std::move(context->access_list));
  return builder;
}

// One started application in a fresh data directory.
class WindowsApp {
 public:
  explicit WindowsApp(const std::filesystem::path& data_dir, AppOptions options = {})
      : session_([options](const host::LaunchContext& launch) { return windows_app(launch, options); },
                 host::headless::SessionOptions{.data_dir = data_dir, .launch_args = {}, .blocking_threads = 2,
                                                .start_unix_ms = 1'767'225'600'000, .capture_log = true}),
        data_dir_(data_dir) {}

  host::Result<> start() { return session_.start(); }

  // Calls a command and waits for its answer.
  host::CommandResult call(const std::string& webview, const std::string& command, json::Value args = json::Object{}) {
    auto c = session_.invoke(webview, command, args);
    if (c.result) return *c.result;
    for (int i = 0; i < 100 && !c.result; ++i) {
      session_.settle();
      if (auto answer = session_.answer(c.id)) return *answer;
    }
    return std::unexpected(std::string("still waiting"));
  }
  json::Value ok(const std::string& webview, const std::string& command, json::Value args = json::Object{}) {
    auto r = call(webview, command, std::move(args));
    EXPECT_TRUE(r) << command << ": " << (r ? std::string() : r.error());
    return r ? *r : json::Value();
  }
  json::Value engine(json::Value request) {
    auto r = session_.engine(request);
    EXPECT_TRUE(r) << (r ? std::string() : r.error());
    return r ? *r : json::Value();
  }
  // The headless record of one webview, or null.
  json::Value webview(const std::string& label) {
    auto state = session_.state();
    for (const auto& w : *state["windows"].as_array()) {
      for (const auto& v : *w["webviews"].as_array()) {
        if (v["label"] == json::Value(label)) return v;
      }
    }
    return json::Value();
  }
  std::vector<std::string> window_labels() {
    std::vector<std::string> out;
    const json::Value state = session_.state();
    for (const auto& w : *state["windows"].as_array()) out.push_back(*w["label"].as_string());
    return out;
  }
  // Names and targets of the events since the last call.
  std::vector<std::pair<std::string, std::string>> events() {
    std::vector<std::pair<std::string, std::string>> out;
    const json::Value all = session_.take_events();
    for (const auto& e : *all.as_array()) {
      out.emplace_back(*e["event"].as_string(), e["target"].is_null() ? "" : *e["target"].as_string());
    }
    return out;
  }
  std::optional<std::string> session_file() const {
    std::ifstream in(data_dir_ / "session.json", std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void write_session_file(const std::string& text) {
    std::ofstream(data_dir_ / "session.json", std::ios::binary) << text;
  }
  host::AppHost host() const { return session_.host(); }
  BrowserState& state() const { return *host().try_state<BrowserState>(); }
  host::headless::HeadlessSession& session() { return session_; }

 private:
  host::headless::HeadlessSession session_;
  std::filesystem::path data_dir_;
};

}  // namespace parvello::testing
