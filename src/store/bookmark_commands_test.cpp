/*
 * Runs the bookmark commands against a real store on a bookmarks.json file and checks three things
 * together: the answer, the saved file and the events. Each test gets a freshly loaded store and a
 * recorder for events, which a test empties with take() before the part it wants to judge. Two
 * tests write the file by hand and load a second store from it, to check the sort order and the
 * handling of damaged folder trees. Ids come from one counter shared by bookmarks and folders, so
 * the order of the create calls decides the ids that later lines use.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "src/store/bookmark_commands.h"
#include "src/store/store_test_support.h"

namespace parvello {
namespace {

using testing::put;
using testing::read;

class BookmarkCommands : public ::testing::Test, public testing::StoreFixture {
 protected:
  // load() belongs to the StoreFixture base, which is fully constructed before this member
  // initializer runs.
  BookmarkCommands() : store(load()) {}
  std::string file() { return read(path("bookmarks.json")); }
  std::unique_ptr<Store> store;
  testing::RecordingEvents events;
};

TEST_F(BookmarkCommands, FirstItemGetsIdOneAndTheFileFollows) {
  const Bookmark b = add_bookmark(*store, events, StoredAddress::kept("https://a/"), "A", std::nullopt).value();
  EXPECT_EQ(b, (Bookmark{1, StoredAddress::kept("https://a/"), "A", static_cast<std::uint64_t>(kNow), std::nullopt, 0}));
  // next_id holds the last id given out, not the next free one, because an id is taken by
  // incrementing first.
  EXPECT_EQ(parse_bookmarks_file(file())->next_id, 1u);
  EXPECT_EQ(events.take(), std::vector<std::string>{"bookmarks-changed"});

  // The same address again: answered, announced, not saved.
  std::filesystem::remove(path("bookmarks.json"));
  // The new title and the unknown folder 42 are ignored, since a match on the address returns the
  // stored bookmark as it is. With the file removed beforehand, any save would show up as a file
  // that exists again.
  const Bookmark again = add_bookmark(*store, events, StoredAddress::kept("https://a/"), "other", 42).value();
  EXPECT_EQ(again, b);
  EXPECT_EQ(file(), "<missing>");
  EXPECT_EQ(events.take(), std::vector<std::string>{"bookmarks-changed"});
}

TEST_F(BookmarkCommands, RefusalsAnswerFalseWithoutSaveOrEvent) {
  add_bookmark(*store, events, StoredAddress::kept("https://a/"), "A", std::nullopt);
  // The bookmark above took id 1, so this folder has id 2.
  const auto folder = create_bookmark_folder(*store, events, "F", std::nullopt).value();
  events.take();
  const std::string before = file();
  EXPECT_FALSE(remove_bookmark(*store, events, 99).value());
  EXPECT_FALSE(rename_bookmark(*store, events, 1, "   ").value());
  EXPECT_FALSE(rename_bookmark(*store, events, 1, " A ").value());
  EXPECT_FALSE(set_bookmark_url(*store, events, 1, StoredAddress::kept(" https://a/ ")).value());
  // No folder has id 777, so the target becomes the top level, where the bookmark already is.
  EXPECT_FALSE(move_bookmark(*store, events, 1, 777).value());
  // The bookmark is alone among its siblings at place 0, so index 0 leaves it where it stands.
  EXPECT_FALSE(reorder_bookmark(*store, events, 1, 0).value());
  // A no-break space counts as blank when the name is trimmed.
  EXPECT_FALSE(rename_bookmark_folder(*store, events, folder.id, "\u00a0").value());
  // Id 1 exists but belongs to the bookmark; folder edits look among the folders alone.
  EXPECT_FALSE(delete_bookmark_folder(*store, events, 1).value());
  EXPECT_FALSE(move_bookmark_folder(*store, events, folder.id, folder.id).value());
  EXPECT_EQ(file(), before);
  EXPECT_TRUE(events.log.empty());
}

TEST_F(BookmarkCommands, EditsSaveAndAnnounce) {
  const auto folder = create_bookmark_folder(*store, events, "F", std::nullopt).value();
  const auto b = add_bookmark(*store, events, StoredAddress::kept("https://a/"), "A", std::nullopt).value();
  events.take();
  // Moves the clock so that the new address gets a time different from the one set when the
  // bookmark was added.
  clock_->advance(std::chrono::milliseconds(10));
  EXPECT_TRUE(rename_bookmark(*store, events, b.id, "  New  ").value());
  EXPECT_TRUE(set_bookmark_url(*store, events, b.id, StoredAddress::kept(" https://b/ ")).value());
  EXPECT_TRUE(move_bookmark(*store, events, b.id, folder.id).value());
  EXPECT_TRUE(rename_bookmark_folder(*store, events, folder.id, " G ").value());
  EXPECT_TRUE(delete_bookmark_folder(*store, events, folder.id).value());
  // One event for each of the five edits above, with no merging.
  EXPECT_EQ(events.take(), std::vector<std::string>(5, "bookmarks-changed"));
  const auto saved = parse_bookmarks_file(file());
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->items.size(), 1u);
  // added_at is 10 ms later because set_url renews it. The folder is empty again because deleting
  // it handed the bookmark to the top level.
  EXPECT_EQ(saved->items[0], (Bookmark{b.id, StoredAddress::kept("https://b/"), "New", static_cast<std::uint64_t>(kNow) + 10,
                                       std::nullopt, 0}));
  EXPECT_TRUE(saved->folders.empty());
  EXPECT_EQ(get_bookmarks(*store), saved->items);
}

TEST_F(BookmarkCommands, FolderNames) {
  const std::string long_name(200, 'n');
  EXPECT_EQ(create_bookmark_folder(*store, events, "   ", std::nullopt).value().name, "New folder");
  // Parent 999 names no folder, so the folder lands at the top level instead of being refused.
  const auto f = create_bookmark_folder(*store, events, long_name, 999).value();
  EXPECT_EQ(f.name, std::string(120, 'n'));
  EXPECT_EQ(f.parent, std::nullopt);
  std::string wide;
  // Each round adds one two-byte letter, 260 bytes in all; the cut after 120 letters leaves 240
  // bytes and splits no letter.
  for (int i = 0; i < 130; ++i) wide += "\xC3\xA9";
  EXPECT_EQ(create_bookmark_folder(*store, events, wide, f.id).value().name, wide.substr(0, 240));
  EXPECT_TRUE(rename_bookmark_folder(*store, events, f.id, long_name).value());
  EXPECT_EQ(get_bookmark_folders(*store)[1].name, long_name);
}

TEST_F(BookmarkCommands, ReadersAnswerSortedCopies) {
  put(path("bookmarks.json"),
      R"({"next_id":9,"items":[{"id":5,"url":"c","title":"","added_at":0,"folder":10,"position":0},)"
      R"({"id":4,"url":"b","title":"","added_at":0,"folder":3,"position":1},)"
      R"({"id":3,"url":"a","title":"","added_at":0,"position":7}],)"
      R"("folders":[{"id":10,"name":"x","added_at":0,"parent":3},{"id":3,"name":"y","added_at":0}]})");
  auto s = load();
  std::vector<std::uint64_t> ids;
  for (const auto& b : get_bookmarks(*s)) ids.push_back(b.id);
  // Positions alone would give 5, 4, 3. The bookmark without a folder comes first despite its
  // position 7, then the one in folder 3, then the one in folder 10.
  EXPECT_EQ(ids, (std::vector<std::uint64_t>{3, 4, 5}));
  // Folder 3 is stored second but has no parent, so it comes before folder 10, which lies inside
  // it.
  EXPECT_EQ(get_bookmark_folders(*s)[0].id, 3u);
}

// Damaged trees load as they are and the first normalising edit repairs
// them in bounded time.
TEST_F(BookmarkCommands, DamagedTreesNormaliseInBoundedTime) {
  std::string folders;
  const int n = 3000;
  for (int i = 1; i <= n; ++i)  // a cycle through every folder, and every id twice
    folders += (i > 1 ? "," : "") + std::string(R"({"id":)") + std::to_string(i) + R"(,"name":"f","parent":)" +
               std::to_string(i % n + 1) + R"(,"added_at":0},{"id":)" + std::to_string(i) +
               R"(,"name":"dup","parent":)" + std::to_string(i) + R"(,"added_at":0})";
  put(path("bookmarks.json"), R"({"next_id":)" + std::to_string(n) +
                                  R"(,"items":[{"id":1,"url":"u","title":"","added_at":0,"folder":1}],"folders":[)" +
                                  folders + "]}");
  auto s = load();
  // Loading repairs nothing: all 6000 entries are still there, the duplicates included.
  ASSERT_EQ(get_bookmark_folders(*s).size(), 2u * n);
  // The walk up from folder 2 meets the cycle, not folder n + 5: refused at the bound.
  const auto f = create_bookmark_folder(*s, events, "new", std::nullopt).value();
  EXPECT_FALSE(move_bookmark_folder(*s, events, f.id, 2).value());
  // This move out of folder 1 succeeds and so reaches the normalising step, which create_folder
  // does not run and the refused folder move never got to.
  EXPECT_TRUE(move_bookmark(*s, events, 1, std::nullopt).value());
  const auto saved = parse_bookmarks_file(read(path("bookmarks.json")));
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->folders.size(), 2u * n + 1);
  // The duplicates stay, but no folder keeps a parent: each entry either lay on the cycle or named
  // itself.
  for (const auto& folder : saved->folders) EXPECT_EQ(folder.parent, std::nullopt);
}

}  // namespace
}  // namespace parvello
