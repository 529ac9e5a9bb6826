/*
 * Builds an application whose commands cover the ways a page call can end: answered at once,
 * answered later from a coroutine, a blocking job or a dialog callback, or left without an answer.
 * sample_app fills the builder with the access list, a hidden window, two shared counters and the
 * handlers. A call passes the access list first, then the invoke handler takes the host from the
 * invocation and hands both to dispatch. dispatch answers inline or moves the invocation into a
 * spawned task, which then owns the duty to answer. The setup handler starts the ticker and shows
 * the window.
 */
#include "platform/host/headless/sample_app.h"

#include <array>
#include <atomic>

#include "platform/log/log.h"

namespace parvello::host::headless::sample {

namespace {

using json::Value;
using runtime::Task;

// The atomic sits behind a shared pointer because an atomic can be neither copied nor moved;
// copies of Ticks share one count, which ticker raises and the `ticks` command reads.
struct Ticks {
  std::shared_ptr<std::atomic<std::uint64_t>> count = std::make_shared<std::atomic<std::uint64_t>>(0);
};
// sample_app manages Ticks and TabCounter but not this type, so `needs_state` takes the path where
// a state lookup fails.
struct NeverStored {};
// Source of tab numbers. They only grow, so the label of a closed tab is not handed out again.
struct TabCounter {
  std::shared_ptr<std::atomic<int>> next = std::make_shared<std::atomic<int>>(0);
};

// Being listed here only admits a name; dispatch must also have a branch for it. A name with a
// branch but no entry here is refused before dispatch is reached.
constexpr std::array<std::string_view, 14> kCommands = {
    "echo", "sum", "wait", "drop", "throw", "emit", "open_tab", "close_tab", "needs_state", "blocking",
    "ticks", "pick", "menu", "missing_in_dispatcher"};
// The `plugin:` prefix sends these to HostCore::framework_command, so dispatch does not see them.
// That function knows more names, such as start_dragging, which this list does not admit.
constexpr std::array<std::string_view, 5> kFrameworkCommands = {
    "plugin:event|listen", "plugin:event|unlisten", "plugin:window|minimize", "plugin:window|toggle_maximize",
    "plugin:window|close"};

// The host is taken by value, so the coroutine frame owns its handle across every suspension.
Task<void> ticker(AppHost host) {
  auto ticks = host.try_state<Ticks>();
  // Sleeping comes first, so the first event follows a second after the start, with n = 1. A false
  // result from the sleep is what ends the loop.
  while (co_await host.async_sleep(std::chrono::seconds(1))) {
    auto n = ++*ticks->count;
    json::Object payload;
    payload.set("n", n);
    host.emit_event("tick", Value(std::move(payload)));
  }
}

// The invocation is a by-value parameter so that it lives in the coroutine frame; a reference
// would dangle once dispatch returned during the sleep.
Task<void> wait_command(AppHost host, Invocation inv) {
  auto ms = decode_command_arg<std::uint64_t>(inv, "ms");
  if (!ms) {
    inv.resolver.reject(ms.error());
    co_return;
  }
  co_await host.async_sleep(std::chrono::milliseconds(*ms));
  inv.resolver.resolve(Value("waited"));
}

Task<void> drop_command(AppHost host, Invocation inv) {
  co_await host.async_sleep(std::chrono::milliseconds(1));
  (void)inv;  // dropped without an answer
}

// The exception is raised inside the coroutine, so it goes to the task and not to the catch block
// around the handler in page_call.
Task<void> throw_command(AppHost host, Invocation inv) {
  co_await host.async_sleep(std::chrono::milliseconds(1));
  (void)inv;
  throw std::runtime_error("handler failed");
}

Task<void> blocking_command(AppHost host, Invocation inv) {
  auto n = decode_command_arg<std::uint64_t>(inv, "n");
  if (!n) {
    inv.resolver.reject(n.error());
    co_return;
  }
  // The job gets its own copy of the number and does not depend on the coroutine frame. With n =
  // 21 it returns 42; the unsigned product wraps on overflow.
  std::uint64_t value = *n;
  auto result = co_await host.spawn_blocking_task([value] { return value * 2; });
  if (!result) {
    inv.resolver.reject(runtime::to_string(result.error()));
    co_return;
  }
  inv.resolver.resolve(Value(*result));
}

Task<void> pick_command(AppHost host, Invocation inv) {
  // This coroutine ends as soon as the dialog is requested. The shared pointer in the callback
  // keeps the invocation, and with it the resolver, alive until the dialog reports.
  auto shared = std::make_shared<Invocation>(std::move(inv));
  DialogOptions options;
  options.kind = DialogOptions::Kind::OpenFile;
  options.title = "Pick a file";
  host.show_dialog(options, [shared](std::optional<std::vector<std::filesystem::path>> paths) {
    // No result and an empty list both answer with a default Value; of several paths only the
    // first is returned.
    shared->resolver.resolve(paths && !paths->empty() ? Value(paths->front().string()) : Value());
  });
  // Without this statement the function would not be a coroutine and would have to return a Task
  // itself.
  co_return;
}

// Returns true for every command it recognises, including those it rejects; false makes page_call
// answer that the command was not found.
bool dispatch(AppHost host, Invocation inv) {
  const std::string name = inv.command;
  if (name == "echo") {
    // page_call puts the parsed arguments here, or a default Value when the page sent none.
    inv.resolver.resolve(std::get<Value>(inv.payload));
  } else if (name == "sum") {
    auto a = decode_command_arg<std::uint64_t>(inv, "a");
    if (!a) return inv.resolver.reject(a.error()), true;
    auto b = decode_command_arg<std::uint64_t>(inv, "b");
    if (!b) return inv.resolver.reject(b.error()), true;
    inv.resolver.resolve(Value(*a + *b));
  } else if (name == "wait") {
    host.spawn_task(wait_command(host, std::move(inv)));
  } else if (name == "drop") {
    host.spawn_task(drop_command(host, std::move(inv)));
  } else if (name == "throw") {
    host.spawn_task(throw_command(host, std::move(inv)));
  } else if (name == "blocking") {
    host.spawn_task(blocking_command(host, std::move(inv)));
  } else if (name == "pick") {
    host.spawn_task(pick_command(host, std::move(inv)));
  } else if (name == "emit") {
    // Two layers to unwrap: the outer one fails when the argument cannot be decoded, the inner one
    // is empty when no target is given, which means a broadcast.
    auto target = decode_command_arg<std::optional<std::string>>(inv, "target");
    if (!target) return inv.resolver.reject(target.error()), true;
    json::Object payload;
    payload.set("from", inv.webview_label);
    if (*target) {
      host.emit_event_to(**target, "hello", Value(std::move(payload)));
    } else {
      host.emit_event("hello", Value(std::move(payload)));
    }
    inv.resolver.resolve(Value());
  } else if (name == "open_tab") {
    auto url = decode_command_arg<std::string>(inv, "url");
    if (!url) return inv.resolver.reject(url.error()), true;
    ContentWebviewConfig config;
    // The lookup is dereferenced unchecked because sample_app manages TabCounter. The first tab is
    // `tab-1`; a number is used up even when creating the webview then fails.
    config.label = "tab-" + std::to_string(++*host.try_state<TabCounter>()->next);
    config.url = *url;
    config.user_agent = "sample";
    config.bounds = Bounds{0, 80, 800, 520};
    std::string window = inv.window_label;
    config.hooks.navigation = [](const HostWebview&, const std::string& to, UserGesture) {
      return to.starts_with("blocked:") ? NavigationDecision::Cancel : NavigationDecision::Proceed;
    };
    // The hook outlives this call, so it copies the host and the window label. It reports to the
    // window because content webviews receive no events.
    config.hooks.page_load = [host, window](const HostWebview& view, const PageLoad& load) {
      json::Object payload;
      payload.set("tab", view.label());
      payload.set("phase", load.phase == PageLoadPhase::Started ? "started" : "finished");
      payload.set("url", load.url);
      host.emit_event_to(window, "tabs-changed", Value(std::move(payload)));
    };
    auto view = host.create_content_webview(inv.window_label, std::move(config));
    if (!view) return inv.resolver.reject(view.error()), true;
    inv.resolver.resolve(Value(view->label()));
  } else if (name == "close_tab") {
    auto tab = decode_command_arg<std::string>(inv, "tabId");
    if (!tab) return inv.resolver.reject(tab.error()), true;
    auto view = host.find_webview(*tab);
    if (!view) return inv.resolver.reject("unknown tab"), true;
    auto closed = view->close();
    inv.resolver.answer(closed ? CommandResult(Value()) : CommandResult(std::unexpected(closed.error())));
  } else if (name == "needs_state") {
    auto state = host.state<NeverStored>("never", "needs_state");
    if (!state) return inv.resolver.reject(state.error()), true;
    inv.resolver.resolve(Value());
  } else if (name == "ticks") {
    inv.resolver.resolve(Value(host.try_state<Ticks>()->count->load()));
  } else if (name == "menu") {
    Menu menu;
    menu.items.push_back(MenuItem{"ctx-one", "One", true, std::nullopt, {}});
    menu.items.push_back(MenuItem{"ctx-two", "Two", true, std::nullopt, {}});
    auto shown = host.popup_menu(inv.window_label, menu);
    inv.resolver.answer(shown ? CommandResult(Value()) : CommandResult(std::unexpected(shown.error())));
  } else {
    return false;  // "missing_in_dispatcher" is admitted but unknown here
  }
  return true;
}

}  // namespace

Result<AppBuilder> sample_app(const LaunchContext& launch) {
  AccessList acl;
  AccessList::Entry entry;
  // Tab labels such as `tab-1` match none of these patterns.
  entry.webview_patterns = {"main", "setup", "window-*"};
  acl.allow_all(kCommands, entry);
  acl.allow_all(kFrameworkCommands, entry);

  WindowConfig main;
  main.label = "main";
  main.size = LogicalSize{1100, 720};
  main.min_size = LogicalSize{1100, 720};
  // The window stays hidden until the setup handler shows it.
  main.visible = false;
  main.decorations = false;

  AppBuilder builder;
  builder.launch(launch)
      .access_list(std::move(acl))
      .windows({main})
      .manage(Ticks{})
      .manage(TabCounter{})
      .on_menu_event([](AppHost& host, const std::string& id) {
        host.emit_event_to("main", "menu-chosen", Value(id));
      })
      .invoke_handler([](Invocation inv) -> bool {
        // The handler captures nothing: the host comes with the call.
        AppHost host = host_of(inv);
        return dispatch(host, std::move(inv));
      })
      .on_run_event([](AppHost&, const RunEvent& event) {
        if (event.kind == RunEvent::Kind::ExitRequested) log::log_line("[RUN] sample exit requested");
      })
      .setup([](AppHost& host) -> Result<> {
        log::log_line("[RUN] sample setup, data dir " +
                      (host.launch().data_dir ? host.launch().data_dir->string() : std::string(".")));
        host.spawn_task(ticker(host));
        auto main_window = host.find_window("main");
        // An error returned here makes HostCore::start fail with its "Failed to setup app: "
        // prefix. The ticker has been spawned by then.
        if (!main_window) return std::unexpected(Error("main window must exist"));
        return main_window->show();
      });
  return builder;
}

}  // namespace parvello::host::headless::sample
