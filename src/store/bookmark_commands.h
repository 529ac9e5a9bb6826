// The interface's bookmark commands. Editors answer false and change nothing
// when there is nothing to do; every change is saved and announced with
// bookmarks-changed after the bookmarks lock is released. A change whose save
// fails is undone, not announced, and answers the failure's text.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <optional>
#include <string_view>
#include <vector>

#include "src/store/bookmarks.h"
#include "src/store/store_types.h"

namespace parvello {

class Store;
class StoreEvents;

std::vector<Bookmark> get_bookmarks(Store& store);
std::vector<BookmarkFolder> get_bookmark_folders(Store& store);
// Answers the new bookmark, or the one that already has this url (nothing saved then).
std::expected<Bookmark, std::string> add_bookmark(Store& store, StoreEvents& events, const StoredAddress& url, std::string_view title,
                      std::optional<std::uint64_t> folder);
std::expected<bool, std::string> remove_bookmark(Store& store, StoreEvents& events, std::uint64_t id);
std::expected<bool, std::string> rename_bookmark(Store& store, StoreEvents& events, std::uint64_t id, std::string_view title);
std::expected<bool, std::string> set_bookmark_url(Store& store, StoreEvents& events, std::uint64_t id,
                                                  const StoredAddress& url);
std::expected<bool, std::string> move_bookmark(Store& store, StoreEvents& events, std::uint64_t id, std::optional<std::uint64_t> folder);
std::expected<bool, std::string> reorder_bookmark(Store& store, StoreEvents& events, std::uint64_t id, std::uint64_t index);
std::expected<BookmarkFolder, std::string> create_bookmark_folder(Store& store, StoreEvents& events, std::string_view name,
                                      std::optional<std::uint64_t> parent);
std::expected<bool, std::string> rename_bookmark_folder(Store& store, StoreEvents& events, std::uint64_t id, std::string_view name);
std::expected<bool, std::string> delete_bookmark_folder(Store& store, StoreEvents& events, std::uint64_t id);
std::expected<bool, std::string> move_bookmark_folder(Store& store, StoreEvents& events, std::uint64_t id, std::optional<std::uint64_t> parent);

// The same edits on a document the caller holds; each answers whether it changed it.
namespace bookmark_edit {
struct AddedBookmark {
  Bookmark bookmark;
  bool created = false;
};
AddedBookmark add(BookmarksFile& file, const StoredAddress& url, std::string_view title,
                  std::optional<std::uint64_t> folder, std::uint64_t now_ms);
bool remove(BookmarksFile& file, std::uint64_t id);
bool rename(BookmarksFile& file, std::uint64_t id, std::string_view trimmed_title);
bool set_url(BookmarksFile& file, std::uint64_t id, const StoredAddress& trimmed_url, std::uint64_t now_ms);
bool move(BookmarksFile& file, std::uint64_t id, std::optional<std::uint64_t> folder);
bool reorder(BookmarksFile& file, std::uint64_t id, std::uint64_t index);
BookmarkFolder create_folder(BookmarksFile& file, std::string_view name, std::optional<std::uint64_t> parent,
                             std::uint64_t now_ms);
bool rename_folder(BookmarksFile& file, std::uint64_t id, std::string_view trimmed_name);
bool delete_folder(BookmarksFile& file, std::uint64_t id);
// Refuses a parent that names no folder, the folder itself, anything below it,
// and (damaged files) a parent chain longer than the number of folders.
bool move_folder(BookmarksFile& file, std::uint64_t id, std::optional<std::uint64_t> parent);
}  // namespace bookmark_edit

}  // namespace parvello
