/*
 * Builds small BookmarksFile values in memory and checks the sort orders, the repair pass in
 * normalize_bookmark_positions and the edits in bookmark_edit. The helpers derive texts from ids,
 * so lists can be compared by id alone and whole records by equality. Several cases feed in
 * damaged trees, with cycles, missing parents and repeated ids, to pin down that the walk ends and
 * no folder is lost. The edit cases check both what an accepted change does to positions and that
 * refused ones report false.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "src/store/bookmark_commands.h"
#include "src/store/bookmarks.h"

namespace parvello {
namespace {

Bookmark bm(std::uint64_t id, std::optional<std::uint64_t> folder, std::uint64_t position) {
  return Bookmark{id, StoredAddress::kept("https://b" + std::to_string(id) + "/"), "", 0, folder, position};
}
// The fixed name and zero time let a test compare a whole folder with a fresh fd(...) call.
BookmarkFolder fd(std::uint64_t id, std::optional<std::uint64_t> parent, std::uint64_t position) {
  return BookmarkFolder{id, "f" + std::to_string(id), parent, 0, position};
}

std::vector<std::uint64_t> ids(const auto& list) {
  std::vector<std::uint64_t> out;
  for (const auto& x : list) out.push_back(x.id);
  return out;
}

TEST(BookmarkOrder, TopLevelFirstThenFolderIdPositionId) {
  std::vector<Bookmark> list{bm(1, 10, 0), bm(2, 3, 5), bm(3, std::nullopt, 9), bm(4, 3, 1),
                             bm(6, std::nullopt, 2), bm(5, std::nullopt, 2)};
  sort_bookmarks(list);
  // Bookmarks 5 and 6 tie on container and position 2, so the id decides although 6 was listed
  // first. In folder 3, position 1 puts 4 ahead of 2, and folder 10 comes last.
  EXPECT_EQ(ids(list), (std::vector<std::uint64_t>{5, 6, 3, 4, 2, 1}));
}

TEST(BookmarkNormalize, WalksDepthFirstAndRenumbers) {
  BookmarksFile f;
  f.folders = {fd(2, std::nullopt, 7), fd(3, 2, 4), fd(1, std::nullopt, 3), fd(4, 2, 1)};
  f.items = {bm(10, 2, 5), bm(11, 2, 5), bm(12, std::nullopt, 9), bm(13, 99, 4)};
  normalize_bookmark_positions(f);
  // The group is appended last member first; the walk itself goes depth first.
  EXPECT_EQ(ids(f.folders), (std::vector<std::uint64_t>{2, 1, 3, 4}));
  // The walk's list order is not sibling order, so a copy is sorted to read the positions. Top
  // level 1 and 2 had positions 3 and 7 and now have 0 and 1; below folder 2, 4 and 3 had 1 and 4.
  std::vector<BookmarkFolder> sorted = f.folders;
  sort_bookmark_folders(sorted);
  EXPECT_EQ(ids(sorted), (std::vector<std::uint64_t>{1, 2, 4, 3}));
  for (const auto& x : sorted) {
    if (x.id == 1 || x.id == 4) EXPECT_EQ(x.position, 0u);
    else EXPECT_EQ(x.position, 1u);
  }
  // Bookmarks 10 and 11 tie at position 5 in folder 2, so the smaller id takes 0 and the other 1.
  // Each folder value starts again from 0.
  EXPECT_EQ(ids(f.items), (std::vector<std::uint64_t>{12, 10, 11, 13}));
  EXPECT_EQ(f.items[0].position, 0u);
  EXPECT_EQ(f.items[1].position, 0u);
  EXPECT_EQ(f.items[2].position, 1u);
  EXPECT_EQ(f.items[3].position, 0u);  // missing folder keeps its value
  EXPECT_EQ(f.items[3].folder, 99u);
}

TEST(BookmarkNormalize, UnreachableFoldersBecomeTopLevelAfterReachedOnes) {
  BookmarksFile f;
  // 5 and 6 are each other's parent; 7 hangs off a missing folder; 8 below 7.
  f.folders = {fd(5, 6, 0), fd(1, std::nullopt, 0), fd(6, 5, 0), fd(7, 42, 0), fd(8, 7, 0)};
  // Only folder 1 is reached from the top level. The others are appended in their old order, and 8
  // loses its parent 7 too, because the walk never got to 7.
  normalize_bookmark_positions(f);
  ASSERT_EQ(ids(f.folders), (std::vector<std::uint64_t>{1, 5, 6, 7, 8}));
  // Starts at 1 because folder 1 was placed by the walk. Each later folder takes the list size at
  // its insertion as position, which here equals its index.
  for (std::size_t i = 1; i < f.folders.size(); ++i) {
    EXPECT_EQ(f.folders[i].parent, std::nullopt);
    EXPECT_EQ(f.folders[i].position, i);
  }
}

TEST(BookmarkNormalize, DuplicateFolderIdsEndInBoundedTime) {
  BookmarksFile f;
  // A second folder 5 whose parent is 5 would be found below itself forever.
  f.folders = {fd(5, std::nullopt, 0), fd(5, 5, 0), fd(6, 5, 0)};
  f.items = {bm(1, 5, 3)};
  normalize_bookmark_positions(f);
  ASSERT_EQ(f.folders.size(), 3u);
  EXPECT_EQ(f.folders[0], fd(5, std::nullopt, 0));
  // The repeated 5 is dropped from the group before numbering, so 6 gets position 0 and not 1.
  EXPECT_EQ(f.folders[1], fd(6, 5, 0));
  EXPECT_EQ(f.folders[2].id, 5u);  // the later duplicate goes to the top level
  EXPECT_EQ(f.folders[2].parent, std::nullopt);
  EXPECT_EQ(f.folders[2].position, 2u);
  EXPECT_EQ(f.items[0].position, 0u);
}

TEST(BookmarkNormalize, LargeCycleAndDuplicatesStayFast) {
  BookmarksFile f;
  const std::uint64_t n = 20000;
  // Folder i has parent i + 1, and folder 20000 wraps round to parent 1, since 20000 % 20000 + 1
  // is 1.
  for (std::uint64_t i = 1; i <= n; ++i) f.folders.push_back(fd(i, i % n + 1, 0));  // one big cycle
  for (std::uint64_t i = 1; i <= n; ++i) f.folders.push_back(fd(1, i, 0));         // id 1 everywhere
  // The only top-level folder, and so the walk's sole way in. From 1 it reaches 20000, then 19999
  // and so on down to 2, whose children all carry the id 1 again and are not walked.
  f.folders.push_back(fd(1, std::nullopt, 0));
  normalize_bookmark_positions(f);
  // Repeated ids are kept, not discarded: 20000 in the cycle, 20000 copies of id 1 and the
  // top-level one make 40001.
  EXPECT_EQ(f.folders.size(), 2 * n + 1);
  EXPECT_EQ(f.folders[0].id, 1u);
}

// A, B, C = ids 1, 2, 3 in one container.
BookmarksFile three() {
  BookmarksFile f;
  // Equals the largest id in use, so an id handed out later cannot collide with these three.
  f.next_id = 3;
  f.items = {bm(1, std::nullopt, 0), bm(2, std::nullopt, 1), bm(3, std::nullopt, 2)};
  return f;
}

TEST(BookmarkEdit, ReorderFollowsInsertionPoints) {
  struct Case {
    std::uint64_t id, index;
    std::optional<std::vector<std::uint64_t>> order;  // none: refused
  };
  // The index names a gap in the list as it stands before the move, from 0 to 3. Bookmark 1 sits
  // between gaps 0 and 1, so both are refused as no change; gap 2 lies before bookmark 3 and gives
  // 2, 1, 3. Gap 4 is past the end, and id 9 does not exist.
  const Case cases[] = {
      {1, 0, std::nullopt}, {1, 1, std::nullopt}, {1, 2, {{2, 1, 3}}}, {1, 3, {{2, 3, 1}}}, {1, 4, std::nullopt},
      {3, 0, {{3, 1, 2}}},  {3, 1, {{1, 3, 2}}},  {3, 2, std::nullopt}, {3, 3, std::nullopt}, {9, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    BookmarksFile f = three();
    const bool changed = bookmark_edit::reorder(f, c.id, c.index);
    EXPECT_EQ(changed, c.order.has_value()) << c.id << " to " << c.index;
    if (c.order) {
      EXPECT_EQ(ids(f.items), *c.order) << c.id << " to " << c.index;
      for (std::uint64_t p = 0; p < 3; ++p) EXPECT_EQ(f.items[p].position, p);
    } else {
      // Compares the whole file, so a refused move may not renumber or alter anything else either.
      EXPECT_EQ(f, three());
    }
  }
}

TEST(BookmarkEdit, AddSharesCounterAndFindsExistingAddress) {
  BookmarksFile f;
  const auto folder = bookmark_edit::create_folder(f, "F", std::nullopt, 5);
  EXPECT_EQ(folder.id, 1u);
  const auto a = bookmark_edit::add(f, StoredAddress::kept("a"), "A", folder.id, 6);
  EXPECT_TRUE(a.created);
  EXPECT_EQ(a.bookmark, (Bookmark{2, StoredAddress::kept("a"), "A", 6, 1, 0}));
  // The address alone decides: the different title, folder and time are ignored and the stored
  // bookmark comes back unchanged.
  const auto again = bookmark_edit::add(f, StoredAddress::kept("a"), "other", std::nullopt, 7);
  EXPECT_FALSE(again.created);
  EXPECT_EQ(again.bookmark, a.bookmark);
  const auto spaced = bookmark_edit::add(f, StoredAddress::kept(" a "), "", 42, 8);  // byte-for-byte test; missing folder: top level
  EXPECT_TRUE(spaced.created);
  EXPECT_EQ(spaced.bookmark, (Bookmark{3, StoredAddress::kept(" a "), "", 8, std::nullopt, 0}));
  EXPECT_TRUE(bookmark_edit::delete_folder(f, 1));
  // Folders and bookmarks draw on one counter: folder 1, bookmarks 2 and 3, then 4 here even
  // though folder 1 is gone.
  EXPECT_EQ(bookmark_edit::create_folder(f, "G", std::nullopt, 9).id, 4u);  // ids are never reused
}

TEST(BookmarkEdit, SetUrlRefusesAnotherBookmarksAddress) {
  BookmarksFile f = three();
  EXPECT_FALSE(bookmark_edit::set_url(f, 1, StoredAddress::kept("https://b2/"), 50));
  // This is bookmark 1's own current address, so setting it again also counts as no change.
  EXPECT_FALSE(bookmark_edit::set_url(f, 1, StoredAddress::kept("https://b1/"), 50));
  EXPECT_TRUE(bookmark_edit::set_url(f, 1, StoredAddress::kept("x"), 50));
  EXPECT_EQ(f.items[0].url, "x");
  EXPECT_EQ(f.items[0].added_at, 50u);
}

TEST(BookmarkEdit, DeleteFolderMovesContentUpAndMergesByPosition) {
  BookmarksFile f;
  f.next_id = 6;
  f.folders = {fd(1, std::nullopt, 0), fd(2, 1, 0), fd(3, 2, 0)};
  f.items = {bm(4, 1, 0), bm(5, 2, 0), bm(6, 3, 0)};
  // Folder 3 and bookmark 5 move up into folder 1, the deleted folder's parent. Bookmark 6 stays
  // in folder 3, which only gets a new parent.
  ASSERT_TRUE(bookmark_edit::delete_folder(f, 2));
  EXPECT_FALSE(bookmark_edit::delete_folder(f, 2));
  ASSERT_EQ(ids(f.folders), (std::vector<std::uint64_t>{1, 3}));
  EXPECT_EQ(f.folders[1].parent, 1u);
  EXPECT_EQ(ids(f.items), (std::vector<std::uint64_t>{4, 5, 6}));
  EXPECT_EQ(f.items[1].folder, 1u);
  EXPECT_EQ(f.items[1].position, 1u);  // tie at 0 with bookmark 4: smaller id first
  EXPECT_EQ(f.items[2].folder, 3u);
}

TEST(BookmarkEdit, MoveFolderRefusals) {
  BookmarksFile f;
  f.folders = {fd(1, std::nullopt, 0), fd(2, 1, 0), fd(3, 2, 0), fd(4, std::nullopt, 1)};
  EXPECT_FALSE(bookmark_edit::move_folder(f, 1, 1));             // into itself
  EXPECT_FALSE(bookmark_edit::move_folder(f, 1, 3));             // below itself
  EXPECT_FALSE(bookmark_edit::move_folder(f, 2, 1));             // already there
  EXPECT_FALSE(bookmark_edit::move_folder(f, 4, 77));            // target names no folder
  EXPECT_FALSE(bookmark_edit::move_folder(f, 4, std::nullopt));  // already top level
  // Folder 3 has no subfolders yet, so the moved one lands at position 0.
  EXPECT_TRUE(bookmark_edit::move_folder(f, 4, 3));
  const auto it = std::ranges::find(f.folders, 4u, &BookmarkFolder::id);
  EXPECT_EQ(it->parent, 3u);
  EXPECT_EQ(it->position, 0u);
}

TEST(BookmarkEdit, MoveFolderWalkStopsOnACycleAboveTheTarget) {
  BookmarksFile f;
  // 2 and 3 form a cycle that does not hold folder 1.
  f.folders = {fd(1, std::nullopt, 0), fd(2, 3, 0), fd(3, 2, 0)};
  // Going up from 2 gives 3, 2, 3 and so on, meeting neither folder 1 nor the top level. The move
  // has to end in a refusal, with folder 1 left where it was.
  EXPECT_FALSE(bookmark_edit::move_folder(f, 1, 2));
  EXPECT_EQ(f.folders[0].parent, std::nullopt);
}

TEST(BookmarkEdit, MoveBookmarkGoesLastAndRenumbersOldContainer) {
  BookmarksFile f = three();
  f.folders = {fd(9, std::nullopt, 0)};
  f.items.push_back(bm(4, 9, 0));
  EXPECT_FALSE(bookmark_edit::move(f, 1, std::nullopt));
  EXPECT_FALSE(bookmark_edit::move(f, 1, 55));  // missing folder is the top level
  ASSERT_TRUE(bookmark_edit::move(f, 1, 9));
  // Bookmark 1 lands behind 4 in folder 9 at position 1, while 2 and 3 close the gap at the top
  // level and become 0 and 1.
  EXPECT_EQ(ids(f.items), (std::vector<std::uint64_t>{2, 3, 4, 1}));
  EXPECT_EQ(f.items[0].position, 0u);
  EXPECT_EQ(f.items[1].position, 1u);
  EXPECT_EQ(f.items[3].position, 1u);
}

}  // namespace
}  // namespace parvello
