// Tests: the whole application on the headless backend with its dispatcher
// swapped for a test's own handlers, in a data and a runtime folder of its own.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/credstore/memory_store.h"
#include "platform/fs/test_dir.h"
#include "platform/host/headless/headless_session.h"
#include "src/dispatch/dispatcher.h"
#include "src/lib/run.h"

namespace parvello::testing {

// The constructor gives the session a factory that takes the builder from make_app_builder and
// adds a memory credential store and the test's handlers. A test then sends commands through
// call(), and those that reach the invoke handler go to `handlers`.
struct SwappedApp {
  fs::testing::TestDir data;
  fs::testing::TestDir runtime;
  // Declared last, so it is destroyed first, while both folder objects still exist.
  std::unique_ptr<host::headless::HeadlessSession> session;

  explicit SwappedApp(std::shared_ptr<const CommandHandlers> handlers) {
    host::headless::SessionOptions options;
    options.data_dir = data.path();
    auto runtime_dir = runtime.path();
    session = std::make_unique<host::headless::HeadlessSession>(
        [runtime_dir, handlers](const host::LaunchContext& launch) {
          ShellOptions shell;
          shell.runtime_dir = runtime_dir;
          auto builder = make_app_builder(launch, shell);
          if (builder) {
            // The explicit template argument registers the store under the Backend pointer type,
            // not as a MemoryStore.
            builder->manage<std::shared_ptr<credstore::Backend>>(std::make_shared<credstore::MemoryStore>());
            builder->invoke_handler([handlers](host::Invocation invocation) {
              // The host is read first because the next line moves the invocation away.
              host::AppHost app = host::host_of(invocation);
              return handlers->dispatch(app, std::move(invocation));
            });
          }
          return builder;
        },
        options);
  }
  // `args` must be well-formed JSON text; left out, it is an empty object.
  host::headless::HeadlessSession::Call call(const std::string& webview, const std::string& command,
                                             std::string_view args = "{}") {
    return session->invoke(webview, command, *json::parse(args));
  }
};

}  // namespace parvello::testing
