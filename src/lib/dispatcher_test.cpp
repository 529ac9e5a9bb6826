// The dispatcher against the command table: which commands have handlers,
// the arguments decoded from the table with the framework's texts, and the
// handler forms answered once on the headless backend.
#include "src/dispatch/dispatcher.h"

#include <gtest/gtest.h>

#include <memory>

#include "contract/records/run_state.h"
#include "tests/support/swapped_dispatcher_app.h"

namespace parvello {
namespace {

// Builds a call from main in its own window. The parse result is dereferenced unchecked, so args
// must be valid JSON.
host::Invocation call_of(std::string command, std::string_view args) {
  host::Invocation invocation;
  invocation.webview_label = "main";
  invocation.window_label = "main";
  invocation.command = std::move(command);
  invocation.payload = *json::parse(args);
  return invocation;
}

// Every command of the table has a handler; a handler for a name the table
// does not know does not compile.
TEST(Dispatcher, EveryCommandOfTheTableHasAHandler) {
  const CommandHandlers handlers = program_command_handlers();
  for (const auto& spec : command_table()) EXPECT_TRUE(handlers.has(spec.name)) << spec.name << " has no handler";
  // The near misses differ by case, a trailing blank, dashes or a missing letter, and the last is
  // empty; the lookup must match the whole name exactly.
  for (const char* near : {"Get_tabs", "get_tabs ", "get-tabs", "get_tab", ""}) EXPECT_FALSE(handlers.has(near)) << near;
}

TEST(Dispatcher, DecodesArgumentsInTheTablesOrderAndTypes) {
  using CreateTabArgs = std::tuple<std::optional<TypedText>, std::optional<std::uint64_t>, std::optional<bool>>;
  // The keys land by the table's order: url first, the visit id 7 second, background third.
  auto tab = decode_args<"create_tab">(
      call_of("create_tab", R"({"url":"https://a.test/","predecessorVisitId":7,"background":true})"));
  ASSERT_TRUE(tab) << tab.error();
  EXPECT_EQ(*tab, (CreateTabArgs{TypedText::typed_in_interface("https://a.test/"), 7, true}));
  // A stored address's text is taken as a stored address, a typed one as typed text.
  auto stored = decode_args<"open_stored_address">(call_of("open_stored_address", R"({"url":"file:///a b"})"));
  ASSERT_TRUE(stored) << stored.error();
  // The address text, blank included, must arrive in the type made for stored addresses, so the
  // two kinds of text cannot be mixed up by a handler.
  EXPECT_EQ(std::get<0>(*stored), StoredAddress::from_interface("file:///a b"));
  auto typed = decode_args<"navigate_tab">(call_of("navigate_tab", R"({"tabId":"tab-1","url":"a b"})"));
  ASSERT_TRUE(typed) << typed.error();
  EXPECT_EQ(std::get<1>(*typed), TypedText::typed_in_interface("a b"));
  // A number is not converted to text, so the url 7 fails to decode.
  EXPECT_FALSE(decode_args<"open_stored_address">(call_of("open_stored_address", R"({"url":7})")));
  // Absent and null optional keys are none.
  auto blank = decode_args<"create_tab">(call_of("create_tab", R"({"url":null,"background":null})"));
  ASSERT_TRUE(blank);
  // Three empty optionals: url and background were null, and predecessorVisitId was absent.
  EXPECT_EQ(*blank, CreateTabArgs{});
  // Optional allows a key to be absent or null, but a value that is present must still have the
  // right type.
  EXPECT_FALSE(decode_args<"create_tab">(call_of("create_tab", R"({"background":"yes"})")));
  // Keys the command does not read are ignored.
  auto item = decode_args<"vault_add_item">(call_of(
      "vault_add_item", R"({"title":"t","username":"u","password":"p","url":"https://a.test/","tabId":"tab-3"})"));
  ASSERT_TRUE(item);
  // Position 3 is the url, after title, username and password; the extra tabId in the payload
  // shifts nothing.
  EXPECT_EQ(std::get<3>(*item), "https://a.test/");
  auto index = decode_args<"reorder_bookmark">(call_of("reorder_bookmark", R"({"id":4,"index":2})"));
  ASSERT_TRUE(index);
  // The id and the index get different values, 4 and 2, so a swap of the two would show.
  EXPECT_EQ(*index, (std::tuple<std::uint64_t, std::size_t>{4, 2}));
}

TEST(Dispatcher, AnswersTheFirstArgumentFailureWithTheFrameworksText) {
  // Only the start of each error is compared. Where the rest is the decoder's own description of
  // the bad value, the case stops after the colon, so its wording may change without breaking the
  // test. For the limits, 4294967296 is 2 to the power of 32, one more than a 32-bit unsigned
  // value holds, and -1 does not fit an unsigned index.
  struct Case {
    std::string command;
    std::string args;
    std::string error_start;
  } cases[] = {
      {"remove_download", "{}",
       "invalid args `id` for command `remove_download`: command remove_download missing required key id"},
      {"remove_download", R"({"id":"1"})", "invalid args `id` for command `remove_download`: "},
      {"remove_visit", R"({"visitedAt":"1"})",
       "invalid args `url` for command `remove_visit`: command remove_visit missing required key url"},
      {"set_tab_muted", R"({"tabId":"tab-1","muted":"yes"})", "invalid args `muted` for command `set_tab_muted`: "},
      {"vault_set_auto_lock", R"({"minutes":4294967296})", "invalid args `minutes` for command `vault_set_auto_lock`: "},
      {"reorder_bookmark", R"({"id":1,"index":-1})", "invalid args `index` for command `reorder_bookmark`: "},
      {"zoom_window", R"({"direction":"sideways"})", "invalid args `direction` for command `zoom_window`: "},
  };
  // The command name is a template argument of decode_args, so a name known only at run time has
  // to be matched by hand. A name without a branch falls through to zoom_window, so a case for a
  // new command needs its own branch here.
  auto error_of = [](const std::string& command, const std::string& args) -> std::string {
    auto invocation = call_of(command, args);
    if (command == "remove_download") return decode_args<"remove_download">(invocation).error();
    if (command == "remove_visit") return decode_args<"remove_visit">(invocation).error();
    if (command == "set_tab_muted") return decode_args<"set_tab_muted">(invocation).error();
    if (command == "vault_set_auto_lock") return decode_args<"vault_set_auto_lock">(invocation).error();
    if (command == "reorder_bookmark") return decode_args<"reorder_bookmark">(invocation).error();
    return decode_args<"zoom_window">(invocation).error();
  };
  for (const auto& c : cases) {
    const std::string error = error_of(c.command, c.args);
    EXPECT_TRUE(error.starts_with(c.error_start)) << c.command << ": " << error;
  }
  // The accepted texts are named.
  const std::string zoom = error_of("zoom_window", R"({"direction":"sideways"})");
  // A caller that sends an unknown direction must be able to read the valid ones from the error,
  // each in backticks.
  for (const char* choice : {"in", "out", "reset"}) {
    EXPECT_NE(zoom.find(std::string("`") + choice + "`"), std::string::npos) << zoom;
  }
}

using testing::SwappedApp;

host::CommandResult failure(std::string text) { return std::unexpected(std::move(text)); }

// Registers one handler for each way of answering, then checks both the answer and when it
// arrives: at once, after a sleep, when the test sends it, or when the handler drops it.
TEST(Dispatcher, SendsTheAnswerEachHandlerFormGives) {
  auto handlers = std::make_shared<CommandHandlers>();
  auto runs = std::make_shared<std::map<std::string, int>>();
  // The outer optional is empty until the pick_bookmarks_file handler has run; the test then
  // answers through it from outside the handler. The shared pointer lets the handler and the test
  // reach the same object.
  auto later = std::make_shared<std::optional<LaterAnswer<std::optional<std::uint64_t>>>>();
  // Sync, returning: a value, a failure, and the decoded argument.
  handlers->add<"bui_complete">([runs](const host::AppHost&, const host::Invocation& inv) -> Answered<bool> {
    ++(*runs)["bui_complete"];
    // The answer is true only if the invocation reaches the handler with its window label intact.
    return inv.window_label == "main";
  });
  handlers->add<"previous_run">([](const host::AppHost&, const host::Invocation&) -> Answered<PreviousRun> {
    return std::unexpected(std::string("no record"));
  });
  handlers->add<"remove_download">(
      [](const host::AppHost&, const host::Invocation&, std::uint64_t id) -> Answered<bool> { return id == 7; });
  // Guarded: the handler does not run for a refused caller.
  handlers->add<"vault_default_auto_lock">([runs](const host::AppHost&, const host::Invocation&) -> Answered<int> {
    // This count is what proves the guard works: a refused call must leave it at 0.
    ++(*runs)["vault_default_auto_lock"];
    return 5;
  });
  // Async, returning after a suspension.
  handlers->add<"create_window">(
      [](host::AppHost app, const host::Invocation& inv) -> runtime::Task<Answered<std::string>> {
        // The task suspends here, so the call has no answer until the session's time has moved on
        // by 10 ms.
        const bool slept = co_await app.async_sleep(std::chrono::milliseconds(10));
        co_return slept ? inv.webview_label : std::string("woken");
      });
  // Later: held until the test sends, or dropped unsent.
  handlers->add<"pick_bookmarks_file">(
      [later](host::AppHost, const host::Invocation&, LaterAnswer<std::optional<std::uint64_t>> answer) {
        // Moving the answer out keeps it alive after the handler returns, which leaves the call
        // open.
        later->emplace(std::move(answer));
      });
  // The answer is destroyed unsent when this handler returns, and the caller must still get a
  // reply.
  handlers->add<"end_tab_drag">([](const host::AppHost&, const host::Invocation&, LaterAnswer<void>) {});
  // Later, as a task that goes on after it has answered.
  auto went_on = std::make_shared<bool>(false);
  handlers->add<"create_private_window">(
      [went_on](host::AppHost app, const host::Invocation& inv, LaterAnswer<std::string> answer) -> runtime::Task<void> {
        // Answers before the sleep, so the test can see the reply while the rest of the task is
        // still waiting.
        answer.send(inv.command);
        (void)co_await app.async_sleep(std::chrono::milliseconds(10));
        *went_on = true;
      });

  SwappedApp app(handlers);
  ASSERT_TRUE(app.session->start());
  EXPECT_EQ(app.call("main", "bui_complete").result, host::CommandResult(json::Value(true)));
  EXPECT_EQ((*runs)["bui_complete"], 1);
  EXPECT_EQ(app.call("main", "previous_run").result, failure("no record"));
  EXPECT_EQ(app.call("main", "remove_download", R"({"id":7})").result, host::CommandResult(json::Value(true)));
  // An argument failure is answered before the handler.
  auto bad = app.call("main", "remove_download", R"({"id":"7"})").result;
  // Two checks in one: an answer is there, and it is a failure, which the error() below needs.
  ASSERT_TRUE(bad && !*bad);
  EXPECT_TRUE(bad->error().starts_with("invalid args `id` for command `remove_download`: ")) << bad->error();

  // The same command is called from setup and then from main. The first gets the guard's text and
  // the count stays 0; the second gets 5 and the count becomes 1.
  EXPECT_EQ(app.call("setup", "vault_default_auto_lock").result, failure(std::string(kOwnInterfaceOnly)));
  EXPECT_EQ((*runs)["vault_default_auto_lock"], 0);
  EXPECT_EQ(app.call("main", "vault_default_auto_lock").result, host::CommandResult(json::Value(5)));
  EXPECT_EQ((*runs)["vault_default_auto_lock"], 1);

  auto window = app.call("main", "create_window");
  // No answer yet, as the handler is still asleep; the call's id is kept to ask again after the
  // time has advanced.
  EXPECT_FALSE(window.result);
  app.session->advance(std::chrono::milliseconds(10));
  EXPECT_EQ(app.session->answer(window.id), host::CommandResult(json::Value("main")));

  auto picked = app.call("main", "pick_bookmarks_file");
  EXPECT_FALSE(picked.result);
  ASSERT_TRUE(later->has_value());
  // Holding the answer object alone must not answer the call; only the send below does.
  EXPECT_FALSE(app.session->answer(picked.id));
  (*later)->send(std::optional<std::uint64_t>(3));
  (*later)->send(std::optional<std::uint64_t>(4));  // the first answer stands
  // Lets the sent answer get through before it is read. The first value, 3, must be the one that
  // arrives, not the 4 sent after it.
  app.session->settle();
  EXPECT_EQ(app.session->answer(picked.id), host::CommandResult(json::Value(3)));

  // Dropping the answer gives the caller a failure with the host's text for an unanswered command,
  // so the call does not stay open forever.
  EXPECT_EQ(app.call("main", "end_tab_drag").result, failure(host::unanswered_text("end_tab_drag")));

  EXPECT_EQ(app.call("main", "create_private_window").result,
            host::CommandResult(json::Value("create_private_window")));
  // The answer has arrived but the task is still in its 10 ms sleep. After the advance the flag
  // turns true, which shows that answering does not end the task.
  EXPECT_FALSE(*went_on);
  app.session->advance(std::chrono::milliseconds(10));
  EXPECT_TRUE(*went_on);
}

}  // namespace
}  // namespace parvello
