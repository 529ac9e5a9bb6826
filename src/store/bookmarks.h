// The bookmark tree: sort orders, end positions, the repair-and-renumber pass
// and the bookmarks.json document.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/store/store_types.h"

namespace parvello {

class Store;

// Top level first, then by container id, position, id. Both sorts are stable.
void sort_bookmarks(std::vector<Bookmark>& bookmarks);
void sort_bookmark_folders(std::vector<BookmarkFolder>& folders);

std::uint64_t bookmark_end_position(const BookmarksFile& file, std::optional<std::uint64_t> folder);
std::uint64_t folder_end_position(const BookmarksFile& file, std::optional<std::uint64_t> parent);

// Rebuilds the folder list depth first from the top level, renumbering each
// group 0..n-1; folders the walk cannot reach (broken or cyclic parent links,
// a second folder carrying an id already walked) become top level after the
// reached ones. Then renumbers bookmarks per folder value. Never changes ids,
// texts, times or next_id, and visits each folder at most once.
void normalize_bookmark_positions(BookmarksFile& file);

std::string serialize_bookmarks_file(const BookmarksFile& file);
std::expected<BookmarksFile, std::string> parse_bookmarks_file(std::string_view text);

// Writes bookmarks.json from the current bookmarks. The caller must not hold
// the bookmarks lock.
std::expected<void, std::string> save_bookmarks(Store& store);

}  // namespace parvello
