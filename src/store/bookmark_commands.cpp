// Bookmark commands: the edit under the bookmarks lock, the write and the
// event after it is released.
#include "src/store/bookmark_commands.h"

#include "platform/clock/clock.h"
#include "platform/text/text.h"
#include "src/store/store.h"
#include "src/store/store_events.h"

namespace parvello {
namespace {

// Counted in characters, not bytes: a name of 130 two-byte letters is cut to 120 letters, which
// take 240 bytes.
inline constexpr std::size_t kFolderNameMax = 120;

// Runs a true/false editor; a change is saved and announced.
template <class Edit>
std::expected<bool, std::string> edit_bookmarks(Store& store, StoreEvents& events, Edit edit_fn) {
  // The editor's answer is used twice: inside the callback it becomes edit.save, so a refused edit
  // writes no file, and as the callback's result it tells the code below whether there is
  // something to announce.
  auto changed = answer_of(store.change_bookmarks([&](BookmarksFile& file, StoreEdit& edit) {
    edit.save = edit_fn(file);
    return edit.save;
  }));
  // Both tests are needed: the first fails when the change ended in an error, the second when the
  // editor found nothing to do.
  if (changed && *changed) events.emit(kBookmarksChanged);
  return changed;
}

}  // namespace

std::vector<Bookmark> get_bookmarks(Store& store) {
  // The lambda returns by value, so the items are copied while the document is read. The sort
  // below works on that copy and leaves the stored order alone.
  auto items = store.read_bookmarks([](const BookmarksFile& f) { return f.items; });
  sort_bookmarks(items);
  return items;
}

std::vector<BookmarkFolder> get_bookmark_folders(Store& store) {
  auto folders = store.read_bookmarks([](const BookmarksFile& f) { return f.folders; });
  sort_bookmark_folders(folders);
  return folders;
}

std::expected<Bookmark, std::string> add_bookmark(Store& store, StoreEvents& events, const StoredAddress& url,
                                                  std::string_view title, std::optional<std::uint64_t> folder) {
  const std::uint64_t now = clock::now_unix_ms();
  auto added = answer_of(store.change_bookmarks([&](BookmarksFile& file, StoreEdit& edit) {
    auto result = bookmark_edit::add(file, url, title, folder, now);
    // False when the url was already bookmarked: the document is unchanged then, yet the existing
    // bookmark is still the answer.
    edit.save = result.created;
    return result;
  }));
  if (!added) return std::unexpected(std::move(added.error()));
  // Also for an address already bookmarked: the interface reads the lists again.
  events.emit(kBookmarksChanged);
  return std::move(added->bookmark);
}

std::expected<bool, std::string> remove_bookmark(Store& store, StoreEvents& events, std::uint64_t id) {
  return edit_bookmarks(store, events, [&](BookmarksFile& f) { return bookmark_edit::remove(f, id); });
}

std::expected<bool, std::string> rename_bookmark(Store& store, StoreEvents& events, std::uint64_t id, std::string_view title) {
  // bookmark_edit::rename compares and stores the title as it gets it, so the blanks must go
  // first: " A " for a bookmark titled "A" becomes "A" and answers false. A blank title ends here,
  // before the store is touched.
  const auto trimmed = text::trim(title);
  if (trimmed.empty()) return false;
  return edit_bookmarks(store, events, [&](BookmarksFile& f) { return bookmark_edit::rename(f, id, trimmed); });
}

std::expected<bool, std::string> set_bookmark_url(Store& store, StoreEvents& events, std::uint64_t id,
                                                  const StoredAddress& url) {
  const auto trimmed_text = text::trim(url.text());
  if (trimmed_text.empty()) return false;
  const StoredAddress trimmed = StoredAddress::from_interface(std::string(trimmed_text));
  const std::uint64_t now = clock::now_unix_ms();
  return edit_bookmarks(store, events,
                        [&](BookmarksFile& f) { return bookmark_edit::set_url(f, id, trimmed, now); });
}

std::expected<bool, std::string> move_bookmark(Store& store, StoreEvents& events, std::uint64_t id, std::optional<std::uint64_t> folder) {
  // A folder id that no folder has means the top level, so the answer is false only if the
  // bookmark is unknown or already in the resulting place.
  return edit_bookmarks(store, events, [&](BookmarksFile& f) { return bookmark_edit::move(f, id, folder); });
}

std::expected<bool, std::string> reorder_bookmark(Store& store, StoreEvents& events, std::uint64_t id, std::uint64_t index) {
  // The index names a gap in the sibling list as it stands before the move, from 0 to the number
  // of siblings.
  return edit_bookmarks(store, events, [&](BookmarksFile& f) { return bookmark_edit::reorder(f, id, index); });
}

std::expected<BookmarkFolder, std::string> create_bookmark_folder(Store& store, StoreEvents& events,
                                                                  std::string_view name,
                                                                  std::optional<std::uint64_t> parent) {
  const auto trimmed = text::trim(name);
  // Unlike a rename, a blank name is not refused here but replaced by a default.
  const std::string folder_name =
      trimmed.empty() ? std::string("New folder") : std::string(text::truncate_chars(trimmed, kFolderNameMax));
  const std::uint64_t now = clock::now_unix_ms();
  auto folder = answer_of(store.change_bookmarks([&](BookmarksFile& file, StoreEdit& edit) {
    // Creating always adds a folder, so there is no unchanged case and the event below depends on
    // success alone.
    edit.save = true;
    return bookmark_edit::create_folder(file, folder_name, parent, now);
  }));
  if (folder) events.emit(kBookmarksChanged);
  return folder;
}

std::expected<bool, std::string> rename_bookmark_folder(Store& store, StoreEvents& events, std::uint64_t id, std::string_view name) {
  const auto trimmed = text::trim(name);
  if (trimmed.empty()) return false;
  return edit_bookmarks(store, events,
                        [&](BookmarksFile& f) { return bookmark_edit::rename_folder(f, id, trimmed); });
}

std::expected<bool, std::string> delete_bookmark_folder(Store& store, StoreEvents& events, std::uint64_t id) {
  // What the folder holds is not deleted with it but moves up to the folder's own parent.
  return edit_bookmarks(store, events, [&](BookmarksFile& f) { return bookmark_edit::delete_folder(f, id); });
}

std::expected<bool, std::string> move_bookmark_folder(Store& store, StoreEvents& events, std::uint64_t id, std::optional<std::uint64_t> parent) {
  // An unknown parent is refused here, whereas move_bookmark falls back to the top level. An empty
  // parent moves the folder to the top level.
  return edit_bookmarks(store, events,
                        [&](BookmarksFile& f) { return bookmark_edit::move_folder(f, id, parent); });
}

}  // namespace parvello
