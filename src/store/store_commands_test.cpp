/*
 * Runs the Store's commands against a freshly loaded store and compares their answers as JSON
 * text. Each answer goes through compact(), which gives an error text, null or the written value,
 * while a recording StoreEvents collects what was announced. The steps within a test build on each
 * other, since ids, history and the homepage carry over from one call to the next. The event list
 * is taken last, so it covers the whole test.
 */
#include <gtest/gtest.h>

#include <type_traits>

#include "src/store/history.h"
#include "src/store/store_commands.h"
#include "src/store/store_test_support.h"

namespace parvello {
namespace {

// The commands as the dispatcher calls them, arguments already decoded; the
// decoding itself (and its texts) is the dispatcher's, tested in src/lib.
class StoreCommands : public ::testing::Test, public testing::StoreFixture {
 protected:
  // StoreFixture is a base class and therefore ready before the members, so load() can be used
  // here.
  StoreCommands() : store(load()) {}
  // The answer as the dispatcher writes it.
  template <class A>
  std::string compact(const Answered<A>& a) {
    if (!a) return "error: " + a.error();
    // An Answered<void> has no value to pass to to_value, so that branch must be discarded at
    // compile time.
    if constexpr (std::is_void_v<A>) {
      return "null";
    } else {
      return json::write(json::to_value(*a));
    }
  }
  std::unique_ptr<Store> store;
  testing::RecordingEvents events;
};

TEST_F(StoreCommands, SettingsAnswerTheView) {
  using namespace store_command;
  // A zoom of 7 is stored as the upper limit 5.0 and is not refused.
  EXPECT_NE(compact(set_setting<"default_zoom">(*store, events, 7)).find(R"("defaultZoom":5.0,)"), std::string::npos);
  EXPECT_EQ(compact(set_setting<"search_engine">(*store, events, "duckduckgo")), "error: unknown search engine `duckduckgo`");
  EXPECT_NE(compact(set_setting<"homepage">(*store, events, std::nullopt)).find(R"("homepage":null)"), std::string::npos);
  EXPECT_NE(compact(set_setting<"homepage">(*store, events, "h")).find(R"("homepage":"h")"), std::string::npos);
  EXPECT_NE(compact(get_browser_settings(*store, events)).find(R"("homepage":"h")"), std::string::npos);
  // Four setters ran but only three events came: the refused search engine announced nothing.
  EXPECT_EQ(events.take(), (std::vector<std::string>{"settings-changed", "settings-changed", "settings-changed"}));
}

TEST_F(StoreCommands, HistoryAndBookmarks) {
  using namespace store_command;
  record_page_visit(*store, {"https://a/", "main", "tab-1", std::nullopt});
  EXPECT_EQ(compact(recent_pages(*store, events, 5)),
            R"([{"url":"https://a/","title":"","visited_at":)" + std::to_string(kNow) +
                R"(,"visit_id":1,"journey_id":1,"predecessor_id":null,"window_id":"main","tab_id":"tab-1"}])");
  EXPECT_EQ(compact(remove_visit(*store, events, "https://a/", 1)), "false");
  EXPECT_EQ(compact(clear_history_since(*store, events, 0)), "1");
  EXPECT_EQ(compact(clear_history(*store, events)), "null");

  EXPECT_EQ(compact(add_bookmark(*store, events, StoredAddress::kept("u"), "t", std::nullopt)),
            R"({"id":1,"url":"u","title":"t","added_at":)" + std::to_string(kNow) + R"(,"folder":null,"position":0})");
  // The folder gets id 2 after bookmark 1, yet position 0, as positions of folders and bookmarks
  // are counted apart.
  EXPECT_EQ(compact(create_bookmark_folder(*store, events, "f", std::nullopt)),
            R"({"id":2,"name":"f","parent":null,"added_at":)" + std::to_string(kNow) + R"(,"position":0})");
  EXPECT_EQ(compact(move_bookmark(*store, events, 1, 2)), "true");
  EXPECT_EQ(compact(remove_bookmark(*store, events, 9)), "false");
  // Eight characters reach just past the first id, so the rest of the record is not compared.
  EXPECT_EQ(compact(get_bookmarks(*store, events)).substr(0, 8), R"([{"id":1)");
  EXPECT_EQ(compact(delete_bookmark_folder(*store, events, 2)), "true");
  EXPECT_EQ(compact(get_bookmark_folders(*store, events)), "[]");
  // Add, create, move and delete announce one event each; removing the unknown id 9 announces
  // none.
  EXPECT_EQ(events.take(), std::vector<std::string>(4, "bookmarks-changed"));
}

}  // namespace
}  // namespace parvello
