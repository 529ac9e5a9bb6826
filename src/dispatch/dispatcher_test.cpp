// The dispatcher's payload check on the headless backend: a payload that is
// not an object is refused with the invalid-args text before any handler
// runs, for every kind of command (sync, async, answering later, guarded,
// with and without arguments); no payload, null and {} are no arguments.
#include "src/dispatch/dispatcher.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "tests/support/swapped_dispatcher_app.h"

namespace parvello {
namespace {

using testing::SwappedApp;

using Runs = std::map<std::string, int>;

// One command of each kind, each counting its runs.
std::shared_ptr<CommandHandlers> counting_handlers(const std::shared_ptr<Runs>& runs) {
  // The handlers count into one map through the shared pointer, so the test that holds the same
  // pointer can read the counts while the app owns the handlers.
  auto handlers = std::make_shared<CommandHandlers>();
  // Sync, without and with arguments.
  handlers->add<"clear_history">([runs](const host::AppHost&, const host::Invocation&) -> Answered<void> {
    ++(*runs)["clear_history"];
    return {};
  });
  handlers->add<"toggle_split_view">(
      [runs](const host::AppHost&, const host::Invocation&, std::optional<std::string>) -> Answered<bool> {
        ++(*runs)["toggle_split_view"];
        return true;
      });
  // Async, without and with arguments.
  handlers->add<"create_window">([runs](host::AppHost, const host::Invocation&) -> runtime::Task<Answered<std::string>> {
    // This lambda is a coroutine: its captures stay in the closure, not in the coroutine's frame,
    // so the stored handler must outlive the tasks it starts.
    ++(*runs)["create_window"];
    co_return std::string("window-2");
  });
  handlers->add<"close_tab">(
      [runs](host::AppHost, const host::Invocation&, std::string) -> runtime::Task<Answered<void>> {
        ++(*runs)["close_tab"];
        co_return Answered<void>{};
      });
  // Answering later: sync and async.
  handlers->add<"end_tab_drag">([runs](const host::AppHost&, const host::Invocation&, LaterAnswer<void> answer) {
    ++(*runs)["end_tab_drag"];
    answer.send({});
  });
  handlers->add<"pick_bookmarks_file">(
      [runs](host::AppHost, const host::Invocation&, LaterAnswer<std::optional<std::uint64_t>> answer) {
        ++(*runs)["pick_bookmarks_file"];
        // An empty optional is still a successful answer, so a call that gets here counts as
        // accepted.
        answer.send(std::optional<std::uint64_t>());
      });
  // Guarded: sync and async.
  handlers->add<"vault_default_auto_lock">([runs](const host::AppHost&, const host::Invocation&) -> Answered<int> {
    ++(*runs)["vault_default_auto_lock"];
    return 5;
  });
  handlers->add<"vault_touch">([runs](const host::AppHost&, const host::Invocation&) -> Answered<void> {
    ++(*runs)["vault_touch"];
    return {};
  });
  handlers->add<"sign_out">([runs](host::AppHost, const host::Invocation&) -> runtime::Task<Answered<void>> {
    ++(*runs)["sign_out"];
    co_return Answered<void>{};
  });
  return handlers;
}

// One row of the payload tests. first_key is put between the backticks of the expected refusal
// text, so it must be the argument the dispatcher names first.
struct Command {
  const char* name;
  const char* first_key;  // "" for a command without arguments
  const char* good_args;  // an object it accepts
};

// Each name needs a handler in counting_handlers, because the tests look up its run count by that
// name.
constexpr Command kCommands[] = {
    {"clear_history", "", "{}"},
    {"toggle_split_view", "tabId", R"({"tabId":null})"},
    {"create_window", "", "{}"},
    {"close_tab", "tabId", R"({"tabId":"tab-9"})"},
    {"end_tab_drag", "", "{}"},
    {"pick_bookmarks_file", "", "{}"},
    {"vault_default_auto_lock", "", "{}"},
    {"vault_touch", "", "{}"},
    {"sign_out", "", "{}"},
};

// Four payloads for nine commands make 36 calls on one app, so a refusal must also leave the
// dispatcher able to answer the next call.
TEST(DispatcherPayload, ANonObjectPayloadIsRefusedForEveryKindOfCommandAndNothingRuns) {
  auto runs = std::make_shared<Runs>();
  SwappedApp app(counting_handlers(runs));
  ASSERT_TRUE(app.session->start());
  const struct {
    const char* json;
    const char* kind;
  } payloads[] = {{"[]", "an array"}, {R"("x")", "a string"}, {"5", "a number"}, {"true", "a boolean"}};
  for (const auto& command : kCommands) {
    for (const auto& payload : payloads) {
      SCOPED_TRACE(std::string(command.name) + " " + payload.json);
      auto call = app.session->invoke("main", command.name, *json::parse(payload.json));
      // The next check dereferences the answer, so a call without one has to end the test here.
      ASSERT_TRUE(call.result);
      // For close_tab and [] this builds: invalid args `tabId` for command `close_tab`: command
      // close_tab expected its arguments as an object, not an array. A command without arguments
      // leaves the backticks empty.
      EXPECT_EQ(*call.result, host::CommandResult(std::unexpected(
                                  "invalid args `" + std::string(command.first_key) + "` for command `" +
                                  command.name + "`: command " + command.name +
                                  " expected its arguments as an object, not " + payload.kind)));
    }
    // Checked once after all four payloads. A handler that never ran has no entry yet, and
    // operator[] then creates one holding 0.
    EXPECT_EQ((*runs)[command.name], 0) << command.name << " ran on a payload that is not an object";
  }
}

TEST(DispatcherPayload, NoPayloadNullAndAnEmptyObjectAreNoArguments) {
  auto runs = std::make_shared<Runs>();
  SwappedApp app(counting_handlers(runs));
  ASSERT_TRUE(app.session->start());
  for (const auto& command : kCommands) {
    // close_tab needs its key: null there is the missing-key text.
    const bool takes_null = std::string_view(command.name) != "close_tab";
    for (const char* payload : {"null", command.good_args}) {
      if (!takes_null && std::string_view(payload) == "null") continue;
      SCOPED_TRACE(std::string(command.name) + " " + payload);
      auto call = app.session->invoke("main", command.name, *json::parse(payload));
      ASSERT_TRUE(call.result);
      EXPECT_TRUE(*call.result) << call.result->error();
    }
    // Two accepted payloads give 2 runs; close_tab skips null and gives 1. The exact count also
    // catches a handler that runs twice for one call.
    EXPECT_EQ((*runs)[command.name], takes_null ? 2 : 1) << command.name;
  }
}

TEST(DispatcherAnswer, AnErrorTextEchoesNoControlCharacters) {
  auto handlers = std::make_shared<CommandHandlers>();
  // A failure that names what the caller sent, as "no tab <id>" does.
  handlers->add<"close_tab">([](host::AppHost, const host::Invocation&, std::string tab) -> runtime::Task<Answered<void>> {
    // The id goes into the text exactly as decoded, so the escaping the test expects has to happen
    // after the handler returns.
    co_return std::unexpected("no tab " + tab);
  });
  SwappedApp app(handlers);
  ASSERT_TRUE(app.session->start());
  auto call = app.session->invoke("main", "close_tab", *json::parse(R"({"tabId":"\u001b[2J\u001b]0;owned\u0007\ntab"})"));
  ASSERT_TRUE(call.result);
  EXPECT_EQ(*call.result, host::CommandResult(std::unexpected("no tab \\x1b[2J\\x1b]0;owned\\x07\\ntab")));
}

host::Invocation bytes_call(std::string command) {
  host::Invocation invocation;
  invocation.webview_label = "main";
  invocation.window_label = "main";
  invocation.command = std::move(command);
  invocation.payload = std::vector<std::uint8_t>{1, 2, 3};
  return invocation;
}

// Calls decode_args directly, so no app or handler takes part. The wording depends on the command:
// clear_history has no key to name and the text speaks of an object, while close_tab's names its
// key tabId.
TEST(DispatcherPayload, ABytesPayloadIsRefusedWithOrWithoutArguments) {
  EXPECT_EQ(decode_args<"clear_history">(bytes_call("clear_history")).error(),
            "invalid args `` for command `clear_history`: command clear_history expected its arguments as an "
            "object but the IPC call used a bytes payload");
  EXPECT_EQ(decode_args<"close_tab">(bytes_call("close_tab")).error(),
            "invalid args `tabId` for command `close_tab`: command close_tab expected a value for key tabId but "
            "the IPC call used a bytes payload");
}

}  // namespace
}  // namespace parvello
