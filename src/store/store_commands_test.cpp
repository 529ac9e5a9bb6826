#include <gtest/gtest.h>

#include <set>

#include "src/store/history.h"
#include "src/store/settings_commands.h"
#include "src/store/store_commands.h"
#include "src/store/store_test_support.h"

namespace parvello {
namespace {

using testing::read;

// Arguments taken from a JSON object, with short failure texts of its own;
// the shell's implementation carries the framework's texts.
class ObjectArgs final : public CommandArgs {
 public:
  explicit ObjectArgs(json::Value v) : v_(std::move(v)) {}
  std::expected<std::string, std::string> text(std::string_view k) override {
    if (const auto* s = v_[k].as_string()) return *s;
    return fail(k);
  }
  std::expected<bool, std::string> boolean(std::string_view k) override {
    if (const auto b = v_[k].as_bool()) return *b;
    return fail(k);
  }
  std::expected<std::uint64_t, std::string> u64(std::string_view k) override {
    if (const auto u = v_[k].as_u64(); u && v_[k].is_u64()) return *u;
    return fail(k);
  }
  std::expected<std::uint64_t, std::string> index(std::string_view k) override { return u64(k); }
  std::expected<double, std::string> number(std::string_view k) override {
    if (const auto d = v_[k].as_f64()) return *d;
    return fail(k);
  }
  std::expected<std::optional<std::string>, std::string> optional_text(std::string_view k) override {
    if (v_[k].is_null()) return std::nullopt;
    return text(k);
  }
  std::expected<std::optional<std::uint64_t>, std::string> optional_u64(std::string_view k) override {
    if (v_[k].is_null()) return std::nullopt;
    return u64(k);
  }

 private:
  static std::unexpected<std::string> fail(std::string_view k) { return std::unexpected("bad " + std::string(k)); }
  json::Value v_;
};

class StoreCommands : public ::testing::Test, public testing::StoreFixture {
 protected:
  StoreCommands() : store(load()) {}
  CommandAnswer call(std::string_view name, std::string_view args = "{}") {
    const StoreCommand* c = find_store_command(name);
    if (!c) return std::unexpected("no command " + std::string(name));
    ObjectArgs a(*json::parse(args));
    return c->run(*store, events, a);
  }
  std::string compact(const CommandAnswer& a) { return a ? json::write(*a) : "error: " + a.error(); }
  std::unique_ptr<Store> store;
  testing::RecordingEvents events;
};

TEST_F(StoreCommands, TheThirtyThreeNames) {
  std::set<std::string_view> names;
  for (const auto& c : store_commands()) names.insert(c.name);
  EXPECT_EQ(names.size(), 33u);
  EXPECT_EQ(store_commands().size(), 33u);
  EXPECT_EQ(find_store_command("Get_history"), nullptr);
}

TEST_F(StoreCommands, SettingsAnswerTheView) {
  EXPECT_NE(compact(call("set_default_zoom", R"({"zoom":7})")).find(R"("defaultZoom":5.0,)"), std::string::npos);
  EXPECT_EQ(compact(call("set_search_engine", R"({"engine":"duckduckgo"})")),
            "error: unknown search engine `duckduckgo`");
  EXPECT_EQ(compact(call("set_search_engine", R"({"engine":7})")), "error: bad engine");
  EXPECT_NE(compact(call("set_homepage", R"({"homepage":null})")).find(R"("homepage":null)"), std::string::npos);
  EXPECT_NE(compact(call("set_homepage", R"({"homepage":"h"})")).find(R"("homepage":"h")"), std::string::npos);
  EXPECT_EQ(compact(call("set_velmoray", R"({"enabled":"yes"})")), "error: bad enabled");
  EXPECT_EQ(events.take(), (std::vector<std::string>{"settings-changed", "settings-changed", "settings-changed"}));
}

TEST_F(StoreCommands, DownloadFolderIsNoneUntilChosenAndForgottenAgain) {
  EXPECT_EQ(compact(call("get_download_dir")), "null");
  choose_download_dir(*store, "/home/ada/Incoming");
  EXPECT_EQ(compact(call("get_download_dir")), R"("/home/ada/Incoming")");
  EXPECT_NE(read(path("settings.json")).find(R"("download_dir": "/home/ada/Incoming")"), std::string::npos);
  EXPECT_EQ(compact(call("clear_download_dir")), "null");
  EXPECT_EQ(compact(call("get_download_dir")), "null");
  EXPECT_NE(read(path("settings.json")).find(R"("download_dir": null)"), std::string::npos);
  // The folder is not part of the settings view, so no settings-changed.
  EXPECT_TRUE(events.take().empty());
}

TEST_F(StoreCommands, HistoryAndBookmarks) {
  record_page_visit(*store, {"https://a/", "main", "tab-1", std::nullopt});
  EXPECT_EQ(compact(call("recent_pages", R"({"limit":5})")),
            R"([{"url":"https://a/","title":"","visited_at":)" + std::to_string(kNow) +
                R"(,"visit_id":1,"journey_id":1,"predecessor_id":null,"window_id":"main","tab_id":"tab-1"}])");
  EXPECT_EQ(compact(call("recent_pages", R"({"limit":-1})")), "error: bad limit");
  EXPECT_EQ(compact(call("remove_visit", R"({"url":"https://a/","visitedAt":"1"})")), "error: bad visitedAt");
  EXPECT_EQ(compact(call("remove_visit", R"({"visitedAt":"1"})")), "error: bad url");  // first in order
  EXPECT_EQ(compact(call("clear_history_since", R"({"since":0})")), "1");
  EXPECT_EQ(compact(call("clear_history")), "null");

  EXPECT_EQ(compact(call("add_bookmark", R"({"url":"u","title":"t"})")),
            R"({"id":1,"url":"u","title":"t","added_at":)" + std::to_string(kNow) + R"(,"folder":null,"position":0})");
  EXPECT_EQ(compact(call("create_bookmark_folder", R"({"name":"f","parent":null})")),
            R"({"id":2,"name":"f","parent":null,"added_at":)" + std::to_string(kNow) + R"(,"position":0})");
  EXPECT_EQ(compact(call("move_bookmark", R"({"id":1,"folder":2})")), "true");
  EXPECT_EQ(compact(call("remove_bookmark", R"({"id":1.5})")), "error: bad id");
  EXPECT_EQ(compact(call("get_bookmarks")).substr(0, 8), R"([{"id":1)");
  EXPECT_EQ(compact(call("delete_bookmark_folder", R"({"id":2})")), "true");
  EXPECT_EQ(compact(call("get_bookmark_folders")), "[]");
  EXPECT_EQ(events.take(), std::vector<std::string>(4, "bookmarks-changed"));
}

}  // namespace
}  // namespace parvello
