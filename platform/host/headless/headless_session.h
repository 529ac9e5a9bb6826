#pragma once
// One application running on the headless backend, driven step by step:
// the thread that starts it is its main thread, tasks run only while the
// session settles, and time is virtual. `parvello-headless` and in-process
// tests both drive applications through this.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/app_host.h"
#include "platform/host/headless/headless_backend.h"
#include "platform/host/headless/test_credentials.h"
#include "platform/json/json.h"
#include "platform/runtime/virtual_time.h"

namespace parvello::log {
class ScopedLogSink;
}
namespace parvello::clock {
class ScopedClock;
}

namespace parvello::host::headless {

// The application entry: assembles the whole application for a launch. The
// session builds it on the headless backend.
using AppEntry = std::function<Result<AppBuilder>(const LaunchContext& launch)>;

struct SessionOptions {
  std::filesystem::path data_dir;
  // The launch's argument list after the program path.
  std::vector<std::string> launch_args;
  std::size_t blocking_threads = 2;
  // Virtual wall time at the start.
  std::int64_t start_unix_ms = 1'767'225'600'000;  // 2026-01-01T00:00:00Z
  // Capture log lines instead of writing them to standard error.
  bool capture_log = true;
};

class HeadlessSession {
 public:
  HeadlessSession(AppEntry entry, SessionOptions options);
  ~HeadlessSession();
  HeadlessSession(const HeadlessSession&) = delete;
  HeadlessSession& operator=(const HeadlessSession&) = delete;

  // What a start may add to the launch: local servers for outside services
  // and the file taken as the running executable.
  struct StartOptions {
    std::map<std::string, std::string> endpoints;
    std::optional<std::filesystem::path> executable;
  };
  // The displays the next start sees, the primary one first (by default one
  // of 1920 x 1080 at scale 1); its windows open at the primary's scale.
  void set_monitors(std::vector<Monitor> monitors) { monitors_ = std::move(monitors); }
  // Builds the application and runs start-up to the end of the setup step.
  // The application gets the session's credential store, in memory.
  Result<> start(StartOptions start_options = {});
  TestCredentialStore& credentials() { return *credentials_; }
  bool started() const { return app_.has_value(); }
  bool exited() const;

  // Calls a command as the page in `webview` would, through the access
  // check; waits while anything can still run. An answer, or the id of a
  // call that waits for virtual time or an engine event.
  struct Call {
    std::uint64_t id = 0;
    std::optional<CommandResult> result;  // none: still waiting
  };
  Call invoke(const std::string& webview, const std::string& command, const json::Value& args,
              std::optional<std::string> origin = std::nullopt);
  // The answer of a call that was still waiting (none while it waits).
  std::optional<CommandResult> answer(std::uint64_t id);

  // Every event emitted since the last call: [{"event","target","payload"}].
  json::Value take_events();
  // Runs everything that falls due within `by` of virtual time.
  void advance(std::chrono::milliseconds by);
  // {"windows":[...]}.
  json::Value state() const;
  // Log lines written since the last call.
  std::vector<std::string> take_log();
  // Calls the application made on windows and webviews since the last
  // call: [{"target","op","detail"}].
  json::Value take_calls();
  // The scripts run in a webview since the last call for it:
  // [{"script","wantsResult"}]; an unknown webview gives none.
  json::Value take_scripts(const std::string& webview);
  // Raises an engine, window, dialog or menu event; answers its outcome.
  Result<json::Value> engine(const json::Value& request);
  // Orderly exit through the exit events.
  Result<> exit(int exit_code = 0);

  // Runs main-thread work and task steps until nothing more can run now.
  void settle();

  HeadlessBackend& backend() { return *backend_; }
  AppHost host() const;
  runtime::VirtualTime& time() { return *time_; }
  // While on, the application's secure random source fails.
  void set_random_fails(bool fails) { random_fails_->store(fails); }

 private:
  Result<json::Value> window_engine(const std::string& label, const std::string& event, const json::Value& r);
  Result<json::Value> webview_engine(const std::string& label, const std::string& event, const json::Value& r);

  AppEntry entry_;
  SessionOptions options_;
  std::shared_ptr<TestCredentialStore> credentials_ = std::make_shared<TestCredentialStore>();
  std::shared_ptr<runtime::VirtualTime> time_;
  std::shared_ptr<std::atomic<bool>> random_fails_ = std::make_shared<std::atomic<bool>>(false);
  HeadlessBackend* backend_ = nullptr;  // owned by the application
  std::optional<std::vector<Monitor>> monitors_;
  std::unique_ptr<HeadlessBackend> unbuilt_backend_;
  std::optional<App> app_;
  std::unique_ptr<clock::ScopedClock> clock_scope_;
  std::unique_ptr<log::ScopedLogSink> log_scope_;

  std::shared_ptr<std::mutex> record_mutex_;
  std::shared_ptr<json::Array> events_;
  std::shared_ptr<std::vector<std::string>> log_lines_;
  std::uint64_t next_call_ = 1;
  std::size_t calls_seen_ = 0;
  std::map<std::string, std::size_t> scripts_seen_;
  std::map<std::uint64_t, std::shared_ptr<std::optional<CommandResult>>> calls_;
};

}  // namespace parvello::host::headless
