// The dispatcher against the command table: which commands have handlers,
// and the arguments decoded from the table with the framework's texts.
#include "src/lib/dispatcher.h"

#include <gtest/gtest.h>

namespace parvello {
namespace {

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
  for (const char* near : {"Get_tabs", "get_tabs ", "get-tabs", "get_tab", ""}) EXPECT_FALSE(handlers.has(near)) << near;
}

TEST(Dispatcher, DecodesArgumentsInTheTablesOrderAndTypes) {
  auto tab = decode_args<"create_tab">(call_of("create_tab", R"({"url":"https://a.test/","predecessorVisitId":7})"));
  ASSERT_TRUE(tab) << tab.error();
  EXPECT_EQ(*tab, (std::tuple<std::optional<std::string>, std::optional<std::uint64_t>>{"https://a.test/", 7}));
  // Absent and null optional keys are none.
  auto blank = decode_args<"create_tab">(call_of("create_tab", R"({"url":null})"));
  ASSERT_TRUE(blank);
  EXPECT_EQ(*blank, (std::tuple<std::optional<std::string>, std::optional<std::uint64_t>>{}));
  // Keys the command does not read are ignored.
  auto item = decode_args<"vault_add_item">(call_of(
      "vault_add_item", R"({"title":"t","username":"u","password":"p","url":"https://a.test/","tabId":"tab-3"})"));
  ASSERT_TRUE(item);
  EXPECT_EQ(std::get<3>(*item), "https://a.test/");
  auto index = decode_args<"reorder_bookmark">(call_of("reorder_bookmark", R"({"id":4,"index":2})"));
  ASSERT_TRUE(index);
  EXPECT_EQ(*index, (std::tuple<std::uint64_t, std::size_t>{4, 2}));
}

TEST(Dispatcher, AnswersTheFirstArgumentFailureWithTheFrameworksText) {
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
  for (const char* choice : {"in", "out", "reset"}) {
    EXPECT_NE(zoom.find(std::string("`") + choice + "`"), std::string::npos) << zoom;
  }
}

}  // namespace
}  // namespace parvello
