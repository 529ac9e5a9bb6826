// The framework's rules, on the headless backend with the sample application.
#include "platform/host/app_host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/host/core.h"
#include "platform/host/headless/headless_session.h"
#include "platform/host/headless/sample_app.h"
#include "tests/support/test_paths.h"

namespace parvello::host {
namespace {

using headless::HeadlessSession;
using json::Value;

// Checks the framework's rules on threads, managed state, events, access, exit and plugin order by
// driving a sample application on a headless backend. The fixture starts a session before the test
// body, and the test's own thread then acts as the main thread, so work posted from other threads
// waits until `settle` or `advance` runs it. Page commands go in through `call` and come back as a
// value or an error text. The plugin tests build applications of their own, and the last test uses
// real threads and real time.
struct Fixture : ::testing::Test {
  Fixture() : session(headless::sample::sample_app, options()) {}
  static headless::SessionOptions options() {
    headless::SessionOptions o;
    o.data_dir = PARVELLO_ARTIFACTS_DIR;
    return o;
  }
  // Started here and not in the constructor because a fatal assertion needs a function returning
  // void; when it fails, the test body is skipped.
  void SetUp() override { ASSERT_TRUE(session.start()); }

  CommandResult call(const std::string& webview, const std::string& cmd, Value args = Value(json::Object()),
                     std::optional<std::string> origin = std::nullopt) {
    auto c = session.invoke(webview, cmd, args, std::move(origin));
    EXPECT_TRUE(c.result.has_value()) << cmd << " is still waiting";
    return c.result.value_or(std::unexpected(Error("waiting")));
  }
  // Gives the refusal's text, or an empty one when the page now listens, so a test compares both
  // outcomes in the same way.
  std::string listen(const std::string& webview, const std::string& event) {
    json::Object args;
    args.set("event", event);
    auto r = call(webview, "plugin:event|listen", Value(std::move(args)));
    return r ? "" : r.error();
  }
  std::vector<std::string> received(const std::string& webview) {
    std::vector<std::string> out;
    // An unknown webview gives an empty list, just as one without events does, so a test that
    // expects nothing must first make sure the webview exists.
    if (auto* v = session.backend().webview(webview)) {
      for (const auto& e : v->events) out.push_back(e.event + " " + e.payload_json);
    }
    return out;
  }

  HeadlessSession session;
};

TEST_F(Fixture, PostRunsInlineOnTheMainThreadAndInOrderFromOthers) {
  AppHost host = session.host();
  bool ran = false;
  // Capturing `ran` by reference works because the job has finished when the post returns.
  ASSERT_TRUE(host.post_to_main_thread([&] { ran = true; }));
  EXPECT_TRUE(ran);  // on the main thread: at once

  std::vector<int> order;
  std::thread other([&] {
    for (int i = 0; i < 200; ++i) {
      host.post_to_main_thread([&order, i, host] {
        EXPECT_TRUE(host.on_main_thread());
        order.push_back(i);
      });
    }
  });
  // Joined before `order` is read: all 200 posts have been made by then, and none has run, since
  // the main thread is this one and has not settled yet.
  other.join();
  EXPECT_TRUE(order.empty());  // queued until the main thread runs them
  session.settle();
  ASSERT_EQ(order.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(order[i], i);
}

TEST_F(Fixture, ATaskStepQueuesItsPostsEvenOnTheMainThread) {
  AppHost host = session.host();
  auto order = std::make_shared<std::vector<std::string>>();
  // The closure captures nothing and takes its values as parameters. Parameters are copied into
  // the coroutine's frame, while captures would stay in the temporary closure, which is gone
  // before the task runs.
  host.spawn_task([](AppHost h, std::shared_ptr<std::vector<std::string>> out) -> runtime::Task<void> {
    EXPECT_FALSE(h.on_main_thread());
    h.post_to_main_thread([out] { out->push_back("posted"); });
    out->push_back("task goes on");
    co_return;
  }(host, order));
  session.settle();
  // The post came first in the code but ran second: it was queued, and the step ran on to its end
  // before the queue was served.
  EXPECT_EQ(*order, (std::vector<std::string>{"task goes on", "posted"}));
}

TEST_F(Fixture, APollerThreadTicksOnVirtualTime) {
  AppHost host = session.host();
  auto ticks = std::make_shared<std::vector<std::uint64_t>>();
  std::thread poller([host, ticks] {
    // The sleep answers false once the application exits, and that is the loop's only way out.
    while (host.blocking_sleep(std::chrono::milliseconds(250))) {
      host.post_to_main_thread([host, ticks] { ticks->push_back(host.now_unix_ms()); });
    }
  });
  while (session.time().pending() < 2) std::this_thread::yield();  // the ticker and the poller wait
  // Read once the poller is asleep, so the advance covers its first sleep in full. 1000 ms in
  // sleeps of 250 ms makes four ticks, the last exactly at the end of the advance.
  auto start = host.now_unix_ms();
  session.advance(std::chrono::milliseconds(1000));
  EXPECT_EQ(*ticks, (std::vector<std::uint64_t>{start + 250, start + 500, start + 750, start + 1000}));
  // The exit has to come before the join: without it the poller would wait for time that nobody
  // advances, and the join would hang.
  ASSERT_TRUE(session.exit(0));
  poller.join();
}

TEST_F(Fixture, ManagedStateKeepsTheFirstValue) {
  AppHost host = session.host();
  EXPECT_TRUE(host.manage(std::string("first")));
  EXPECT_FALSE(host.manage(std::string("second")));
  EXPECT_EQ(*host.try_state<std::string>(), "first");
  // Values are found by their exact type, so the stored string does not answer for a double and
  // the result is null.
  EXPECT_EQ(host.try_state<double>(), nullptr);
  EXPECT_EQ(host.state<double>("zoom", "get_zoom").error(),
            "state not managed for field `zoom` on command `get_zoom`. You must call `.manage()` before using this "
            "command");
  // The same text reaches the page when a command asks for state nobody stored; the field and
  // command names in it are the ones the asker gave.
  EXPECT_EQ(call("main", "needs_state").error(),
            "state not managed for field `never` on command `needs_state`. You must call `.manage()` before using "
            "this command");
}

// A shared value made on first use: every asker, on any thread, gets the one
// value, and a type that cannot be moved (it holds a mutex) can be one.
TEST_F(Fixture, StateMadeOnFirstUseIsOneValueForEveryAsker) {
  // The mutex makes this type impossible to move, so `manage`, which takes its value by move,
  // could not store it. `state_or_make` builds it in place.
  struct Shared {
    std::mutex mutex;
    int count = 0;
  };
  AppHost host = session.host();
  std::vector<std::shared_ptr<Shared>> got(8);
  {
    // The threads join when this block ends, so each slot is filled before the checks below read
    // it. Each thread writes a slot of its own, which needs no lock.
    std::vector<std::jthread> askers;
    for (auto& slot : got) askers.emplace_back([&host, &slot] { slot = host.state_or_make<Shared>(); });
  }
  for (const auto& value : got) EXPECT_EQ(value, got.front());
  // Eight null pointers would pass the comparison above as well; this rules them out.
  ASSERT_NE(got.front(), nullptr);
  EXPECT_EQ(host.try_state<Shared>(), got.front());
}

TEST_F(Fixture, EventsReachExactLabelsAndNeverAContentWebview) {
  AppHost host = session.host();
  WindowConfig second;
  second.label = "window-2";
  ASSERT_TRUE(host.create_window(second));
  WindowConfig lookalike;
  // Begins with the whole of the other label, so a match by prefix would wrongly deliver to it
  // what is meant for `window-2`.
  lookalike.label = "window-22";
  ASSERT_TRUE(host.create_window(lookalike));
  json::Object tab_args;
  tab_args.set("url", "https://example.org/");
  ASSERT_EQ(call("main", "open_tab", Value(tab_args)), CommandResult(Value("tab-1")));

  for (auto label : {"main", "window-2", "window-22"}) EXPECT_EQ(listen(label, "hello"), "");
  // A content webview has no page bridge: it cannot even listen.
  EXPECT_EQ(listen("tab-1", "hello"), "Command plugin:event|listen not allowed by ACL");

  json::Object to_window;
  to_window.set("target", "window-2");
  ASSERT_TRUE(call("main", "emit", Value(to_window)));
  json::Object to_tab;
  to_tab.set("target", "tab-1");
  ASSERT_TRUE(call("main", "emit", Value(to_tab)));
  ASSERT_TRUE(call("main", "emit"));
  // The checks that follow read what the webviews have received, so the queued deliveries must run
  // first.
  session.settle();

  EXPECT_EQ(received("main"), (std::vector<std::string>{R"(hello {"from":"main"})"}));
  // One event sent to this window and one broadcast make two. `main` and `window-22` were not
  // named as a target and have the broadcast alone.
  EXPECT_EQ(received("window-2"),
            (std::vector<std::string>{R"(hello {"from":"main"})", R"(hello {"from":"main"})"}));
  EXPECT_EQ(received("window-22"), (std::vector<std::string>{R"(hello {"from":"main"})"}));
  EXPECT_TRUE(received("tab-1").empty());

  // Every emit is seen in order, with its target.
  auto events = session.take_events();
  // All three emits are recorded, even the one aimed at the tab, which reached nobody.
  ASSERT_EQ(events.as_array()->size(), 3u);
  EXPECT_EQ(events[0]["target"], Value("window-2"));
  EXPECT_EQ(events[1]["target"], Value("tab-1"));
  EXPECT_TRUE(events[2]["target"].is_null());
}

TEST_F(Fixture, NativeListenersHearBroadcastsInsideTheEmit) {
  AppHost host = session.host();
  std::vector<std::string> heard;
  auto id = host.listen("hello", [&](const Value& payload) { heard.push_back(json::write(payload)); });
  host.emit_event("hello", Value(1));
  // Sent to a target, so the native listener does not hear it although the event name matches. Of
  // the three emits only the broadcast of 1 counts, as the third has another name.
  host.emit_event_to("main", "hello", Value(2));
  host.emit_event("other", Value(3));
  // No `settle` comes before this check: the handler has run by the time the emit returns.
  EXPECT_EQ(heard, (std::vector<std::string>{"1"}));
  host.unlisten(id);
  host.emit_event("hello", Value(4));
  EXPECT_EQ(heard.size(), 1u);
}

TEST_F(Fixture, AccessCheckRefusesContentWebviewsAndForeignOrigins) {
  json::Object tab_args;
  tab_args.set("url", "https://example.org/");
  ASSERT_TRUE(call("main", "open_tab", Value(tab_args)));
  json::Object args;
  args.set("a", 1);
  args.set("b", 2);
  EXPECT_EQ(call("main", "sum", Value(args)), CommandResult(Value(3)));
  // The same command with the same arguments has just given 3 to `main`, so the refusal depends on
  // the calling webview and not on the command.
  EXPECT_EQ(call("tab-1", "sum", Value(args)).error(), "Command sum not allowed by ACL");
  // Even claiming the application's origin does not help a content webview.
  EXPECT_EQ(call("tab-1", "sum", Value(args), session.host().app_origin()).error(), "Command sum not allowed by ACL");
  EXPECT_EQ(call("main", "sum", Value(args), "https://evil.example").error(), "Command sum not allowed by ACL");
  EXPECT_EQ(call("main", "not_listed").error(), "Command not_listed not allowed by ACL");
  // This command is admitted by the access list but has no handler, so it passes the check and
  // fails in dispatch. The one above stops at the check, which therefore comes first.
  EXPECT_EQ(call("main", "missing_in_dispatcher").error(), "Command missing_in_dispatcher not found");
  // A label that belongs to no webview gets the ordinary refusal, not an error of its own.
  EXPECT_EQ(call("nobody", "sum", Value(args)).error(), "Command sum not allowed by ACL");
}

// A refusal names the command as it was called, its control characters
// written out: none reaches the page (or a terminal that shows its log) as
// an escape sequence or a line of its own.
TEST_F(Fixture, RefusalsWriteOutTheControlCharactersOfTheName) {
  EXPECT_EQ(call("main", "sum\x1b[2J\nx").error(), "Command sum\\x1b[2J\\nx not allowed by ACL");
  // With the control character the name is no longer the admitted close command, so it is refused.
  // The last check of this test confirms that the window is still there.
  EXPECT_EQ(call("main", "plugin:window|close\x07").error(), "Command plugin:window|close\\x07 not allowed by ACL");
  EXPECT_EQ(call("tab-none", "a\xc2\x9b" "b").error(), "Command a\\u009bb not allowed by ACL");
  EXPECT_TRUE(session.backend().window("main"));
}

// The framework's own commands take their arguments as the program's do: an
// object or nothing. Anything else asks for nothing (`close` with `[]`
// closes no window) and is refused with the invalid-args text.
TEST_F(Fixture, FrameworkCommandsRefuseArgumentsThatAreNotAnObject) {
  const struct {
    const char* payload;
    const char* kind;
  } payloads[] = {{"[]", "an array"}, {R"("main")", "a string"}, {"1", "a number"}, {"true", "a boolean"}};
  // (The sample's list does not admit start_dragging, which takes the same way.)
  for (const char* command : {"plugin:window|close", "plugin:window|minimize", "plugin:window|toggle_maximize",
                              "plugin:event|listen", "plugin:event|unlisten"}) {
    const std::string name = command;
    // The error names the key the command wanted: `event` for the event commands, and an empty key
    // for the window commands.
    const std::string key = name.starts_with("plugin:event|") ? "event" : "";
    for (const auto& p : payloads) {
      SCOPED_TRACE(name + " with " + p.payload);
      EXPECT_EQ(call("main", name, *json::parse(p.payload)).error(),
                "invalid args `" + key + "` for command `" + name + "`: command " + name +
                    " expected its arguments as an object, not " + p.kind);
      // A close or minimize that had slipped through might still be queued, so the loop runs
      // before the window is checked.
      session.settle();
      // Fatal, because `main` is the last window: once it has closed, the application has ended
      // and the remaining cases would mean nothing.
      ASSERT_FALSE(session.exited()) << "the window closed";
    }
  }
  session.settle();
  const auto* main = session.backend().window("main");
  ASSERT_NE(main, nullptr);
  EXPECT_FALSE(main->minimized);
  EXPECT_FALSE(main->maximized);
  EXPECT_FALSE(session.exited());
  // No arguments at all, or an empty object, still acts.
  EXPECT_EQ(call("main", "plugin:window|minimize", Value()), CommandResult(Value()));
  EXPECT_TRUE(session.backend().window("main")->minimized);
  // The counterpart to the refusals: with an empty object the same command closes the window, and
  // the run ends with it.
  EXPECT_EQ(call("main", "plugin:window|close"), CommandResult(Value()));
  session.settle();
  EXPECT_TRUE(session.exited());
}

TEST_F(Fixture, EveryCallIsAnsweredExactlyOnce) {
  struct Count {
    int answers = 0;
    std::string last;
  };
  // Shared with the callbacks because the session belongs to the fixture and outlives this
  // function's locals; a late answer must still find the map.
  auto count = std::make_shared<std::map<std::string, Count>>();
  auto ask = [&](const std::string& cmd, Value args = Value(json::Object())) {
    // Calls the backend directly with a callback of the test's own, so a second answer to the same
    // call would be counted and not hidden.
    session.backend().call_from_page("main", cmd, json::write(args), std::nullopt,
                                     [count, cmd](bool ok, std::string text) {
                                       auto& c = (*count)[cmd];
                                       ++c.answers;
                                       c.last = (ok ? "ok " : "err ") + text;
                                     });
  };
  json::Object wait_args;
  wait_args.set("ms", 60000);
  ask("throw");
  ask("drop");
  ask("missing_in_dispatcher");
  ask("not_listed");
  ask("sum");  // decoding fails
  ask("wait", Value(wait_args));
  // Long enough for the short commands to finish and far less than the 60000 ms that `wait` asks
  // for, so that one is still open when the exit comes.
  session.advance(std::chrono::milliseconds(10));
  EXPECT_EQ((*count)["throw"].last, "err Command throw ended without an answer");
  EXPECT_EQ((*count)["drop"].last, "err Command drop ended without an answer");
  EXPECT_EQ((*count)["missing_in_dispatcher"].last, "err Command missing_in_dispatcher not found");
  EXPECT_EQ((*count)["not_listed"].last, "err Command not_listed not allowed by ACL");
  EXPECT_EQ((*count)["sum"].last,
            "err invalid args `a` for command `sum`: command sum missing required key a");
  // Reading through `[]` also creates the entry with a count of zero, so the final loop covers
  // this command even if no answer ever came.
  EXPECT_EQ((*count)["wait"].answers, 0);
  // Exit while the task still waits: it is answered as it goes.
  ASSERT_TRUE(session.exit(0));
  EXPECT_EQ((*count)["wait"].last, "err Command wait ended without an answer");
  for (const auto& [cmd, c] : *count) EXPECT_EQ(c.answers, 1) << cmd;
}

TEST_F(Fixture, BlockingWorkAndDialogsAnswerThroughTheLoop) {
  json::Object args;
  args.set("n", 21);
  EXPECT_EQ(call("main", "blocking", Value(args)), CommandResult(Value(42)));
  // Uses `invoke` because `call` would fail the test on a command that has no answer yet. The id
  // is kept to fetch the answer later.
  auto pick = session.invoke("main", "pick", Value(json::Object()));
  ASSERT_FALSE(pick.result);  // the dialog waits for its answer
  EXPECT_EQ(session.backend().dialogs_waiting(), 1u);
  ASSERT_TRUE(session.backend().answer_dialog(std::vector<std::filesystem::path>{"/tmp/a.html"}));
  session.settle();
  EXPECT_EQ(session.answer(pick.id), std::optional<CommandResult>(Value("/tmp/a.html")));
}

TEST_F(Fixture, WindowRequestsAndTheLastWindowClosingEndTheRun) {
  AppHost host = session.host();
  auto main = host.find_window("main");
  ASSERT_TRUE(main);
  EXPECT_TRUE(session.backend().window("main")->visible);  // shown by setup
  std::vector<WindowEvent::Kind> seen;
  main->on_window_event([&](const WindowEvent& e) { seen.push_back(e.kind); });
  ASSERT_TRUE(main->set_size(LogicalSize{1300, 800}));
  session.settle();
  // The size was given in logical units and is read in physical ones. They agree because the scale
  // is raised to 1.5 only afterwards.
  EXPECT_EQ(main->inner_size(), (Result<PhysicalSize>(PhysicalSize{1300, 800})));
  ASSERT_TRUE(session.backend().raise_window_event("main", WindowEvent{WindowEvent::Kind::ScaleFactorChanged, {}, 1.5}));
  EXPECT_EQ(main->scale_factor(), Result<double>(1.5));
  EXPECT_EQ(call("main", "plugin:window|minimize"), CommandResult(Value()));
  EXPECT_TRUE(session.backend().window("main")->minimized);
  EXPECT_EQ(call("main", "plugin:window|close"), CommandResult(Value()));
  session.settle();
  // The minimize in between raised no event. A close shows up as two: the request first, then the
  // destruction.
  EXPECT_EQ(seen, (std::vector<WindowEvent::Kind>{WindowEvent::Kind::Resized, WindowEvent::Kind::ScaleFactorChanged,
                                                  WindowEvent::Kind::CloseRequested, WindowEvent::Kind::Destroyed}));
  EXPECT_TRUE(session.exited());
  EXPECT_FALSE(main->show());  // a request to a gone window fails to send
}

TEST_F(Fixture, ExitRequestedInsideATaskRunsFromTheLoop) {
  AppHost host = session.host();
  host.spawn_task([](AppHost h) -> runtime::Task<void> {
    co_await h.async_sleep(std::chrono::milliseconds(1));
    h.exit(3);
    // Keeps the task unfinished when the exit comes. The 5 ms advance passes the first sleep but
    // not this one, so the exit has a suspended task to deal with.
    co_await h.async_sleep(std::chrono::hours(1));
  }(host));
  session.advance(std::chrono::milliseconds(5));
  EXPECT_TRUE(session.exited());
  // Once the application has exited, a post is refused and its job dropped, which the caller
  // learns from the answer.
  EXPECT_FALSE(host.post_to_main_thread([] {}));
}

TEST(AppHostPlugins, InitialiseInOrderAndSeeWindowsAndRunEventsFirst) {
  auto seen = std::make_shared<std::vector<std::string>>();
  // Wraps the sample's own entry so that both plugins are registered before the session builds the
  // application; a builder that failed is passed on unchanged.
  auto entry = [seen](const LaunchContext& launch) -> Result<AppBuilder> {
    auto builder = headless::sample::sample_app(launch);
    if (!builder) return builder;
    for (std::string name : {"single-instance", "window-state"}) {
      Plugin plugin;
      plugin.name = name;
      plugin.initialize = [seen, name](AppHost&) -> Result<> {
        seen->push_back("init " + name);
        return {};
      };
      plugin.on_window_created = [seen, name](AppHost&, const HostWindow& w) {
        seen->push_back(name + " window " + w.label());
        // Geometry can be applied right away.
        EXPECT_TRUE(w.set_position(PhysicalPosition{10, 20}));
        EXPECT_TRUE(w.maximize());
      };
      plugin.on_run_event = [seen, name](AppHost&, const RunEvent& e) {
        seen->push_back(name + " run " + std::to_string(static_cast<int>(e.kind)));
      };
      builder->plugin(plugin);
    }
    return builder;
  };
  HeadlessSession session(entry, headless::SessionOptions{});
  ASSERT_TRUE(session.start());
  auto main = session.host().find_window("main");
  EXPECT_EQ(main->outer_position(), (Result<PhysicalPosition>(PhysicalPosition{10, 20})));
  EXPECT_EQ(main->is_maximized(), Result<bool>(true));
  EXPECT_EQ(session.host().monitors().value().size(), 1u);
  ASSERT_TRUE(session.exit(0));
  // Two initialisations, two window hooks and four run events for two plugins make 12 entries. In
  // each pair the plugin registered first comes first, and the window hooks precede the first run
  // event.
  EXPECT_EQ(*seen, (std::vector<std::string>{
                       "init single-instance", "init window-state", "single-instance window main",
                       "window-state window main", "single-instance run 0", "window-state run 0",
                       "single-instance run 1", "window-state run 1", "single-instance run 2", "window-state run 2",
                       "single-instance run 3", "window-state run 3"}));
}

TEST(AppHostPlugins, AFailingPluginStopsTheBuild) {
  auto builder = headless::sample::sample_app(LaunchContext{});
  ASSERT_TRUE(builder);
  Plugin broken;
  broken.name = "deep-link";
  broken.initialize = [](AppHost&) -> Result<> { return std::unexpected(Error("no scheme")); };
  builder->plugin(broken);
  // The failure comes out of `build` itself, before any start; its text joins the framework's
  // prefix, the plugin's name and the plugin's own error.
  auto app = builder->build(std::make_unique<headless::HeadlessBackend>());
  ASSERT_FALSE(app);
  EXPECT_EQ(app.error(), "error while building the application: plugin deep-link: no scheme");
}

// Real worker threads and real time: exit stays clean while tasks loop,
// blocking work runs and a plain thread keeps posting to the main thread.
TEST(AppHostThreads, ExitIsCleanWithBackgroundTasksAndAPoller) {
  auto builder = headless::sample::sample_app(LaunchContext{});
  ASSERT_TRUE(builder);
  // Atomic because the run callback counts on the loop's thread while the test reads on this one.
  std::atomic<int> exit_events{0};
  HostOptions options;
  options.runtime.workers = 3;
  options.runtime.blocking_threads = 2;
  builder->options(options);
  auto app = builder->build(std::make_unique<headless::HeadlessBackend>());
  ASSERT_TRUE(app);
  AppHost host = app->handle();
  std::atomic<int> posted{0};
  std::atomic<bool> loop_started{false};
  // The thread that calls `run` becomes the main thread, so here the test's own thread is an
  // outsider and its requests are queued.
  std::thread main_thread([&] {
    auto code = app->run([&](AppHost&, const RunEvent& e) {
      if (e.kind == RunEvent::Kind::Ready) loop_started = true;
      if (e.kind != RunEvent::Kind::Ready) ++exit_events;
    });
    EXPECT_EQ(code, Result<int>(0));
  });
  while (!loop_started) std::this_thread::yield();
  // Six tasks share three workers and two blocking threads, so some are likely to be waiting at
  // any step when the exit arrives.
  for (int i = 0; i < 6; ++i) {
    host.spawn_task([](AppHost h) -> runtime::Task<void> {
      while (co_await h.async_sleep(std::chrono::microseconds(200))) {
        (void)co_await h.spawn_blocking_task([] { return 1; });
        h.post_to_main_thread([] {});
        h.emit_event("busy", Value(1));
      }
    }(host));
  }
  std::thread poller([host, &posted] {
    while (host.blocking_sleep(std::chrono::milliseconds(1))) {
      // The answer of the post does not end the loop: a refused post goes round again, and the
      // next sleep answers false because the application is exiting.
      if (host.post_to_main_thread([&posted] { ++posted; })) continue;
    }
  });
  // The exit comes while the poller's posts are being run.
  while (posted.load() == 0) std::this_thread::yield();
  host.exit(0);
  // Both threads use locals of this function by reference, so both are joined before it returns.
  // The joins also make the final counts complete.
  main_thread.join();
  poller.join();
  EXPECT_EQ(exit_events.load(), 3);  // exit requested, exit, then ended
  EXPECT_TRUE(app->exited());
}

}  // namespace
}  // namespace parvello::host
