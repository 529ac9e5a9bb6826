// The Store's commands as the dispatcher calls them.
#include "src/store/store_commands.h"

#include "src/store/bookmark_commands.h"
#include "src/store/history.h"
#include "src/store/settings_commands.h"
#include "src/store/store.h"

namespace parvello {
namespace store_command {

// Worker and command share a name, so the parvello:: qualifier keeps this namespace's own function
// out of overload resolution. The unnamed StoreEvents gives a command whose worker takes no events
// the same two leading parameters as the others.
Answered<SettingsView> get_browser_settings(Store& s, StoreEvents&) { return parvello::get_browser_settings(s); }

Answered<std::optional<std::string>> get_download_dir(Store& s, StoreEvents&) { return parvello::get_download_dir(s); }
// This can fail although it has no value to answer: when settings.json cannot be written, the
// worker's error text is passed on.
Answered<void> clear_download_dir(Store& s, StoreEvents&) { return parvello::clear_download_dir(s); }

Answered<std::vector<HistoryEntry>> get_history(Store& s, StoreEvents&) { return parvello::get_history(s); }
Answered<std::vector<HistoryEntry>> recent_pages(Store& s, StoreEvents&, std::size_t limit) {
  return parvello::recent_pages(s, limit);
}
Answered<bool> remove_visit(Store& s, StoreEvents&, std::string url, std::uint64_t visited_at) {
  return parvello::remove_visit(s, url, visited_at);
}
// Answers how many visits were removed: with one visit recorded, a since of 0 answers 1.
Answered<std::uint64_t> clear_history_since(Store& s, StoreEvents&, std::uint64_t since) {
  return parvello::clear_history_since(s, since);
}
Answered<void> clear_history(Store& s, StoreEvents&) { return parvello::clear_history(s); }

// The worker answers a plain vector, which the return turns into a successful Answered.
Answered<std::vector<Bookmark>> get_bookmarks(Store& s, StoreEvents&) { return parvello::get_bookmarks(s); }
Answered<std::vector<BookmarkFolder>> get_bookmark_folders(Store& s, StoreEvents&) {
  return parvello::get_bookmark_folders(s);
}
// Without a folder the bookmark is stored with folder null. The events go along because the worker
// announces the change itself.
Answered<Bookmark> add_bookmark(Store& s, StoreEvents& e, StoredAddress url, std::string title,
                                std::optional<std::uint64_t> folder) {
  return parvello::add_bookmark(s, e, url, title, folder);
}
// An unknown id is the answer false, not an error. The error is kept for a save that failed, so
// callers must tell the two apart.
Answered<bool> remove_bookmark(Store& s, StoreEvents& e, std::uint64_t id) { return parvello::remove_bookmark(s, e, id); }
Answered<bool> rename_bookmark(Store& s, StoreEvents& e, std::uint64_t id, std::string title) {
  return parvello::rename_bookmark(s, e, id, title);
}
Answered<bool> set_bookmark_url(Store& s, StoreEvents& e, std::uint64_t id, StoredAddress url) {
  return parvello::set_bookmark_url(s, e, id, url);
}
Answered<bool> move_bookmark(Store& s, StoreEvents& e, std::uint64_t id, std::optional<std::uint64_t> folder) {
  return parvello::move_bookmark(s, e, id, folder);
}
Answered<bool> reorder_bookmark(Store& s, StoreEvents& e, std::uint64_t id, std::size_t index) {
  return parvello::reorder_bookmark(s, e, id, index);
}
// Folders draw their ids from the same sequence as bookmarks: after bookmark 1 the next folder is
// 2.
Answered<BookmarkFolder> create_bookmark_folder(Store& s, StoreEvents& e, std::string name,
                                                std::optional<std::uint64_t> parent) {
  return parvello::create_bookmark_folder(s, e, name, parent);
}
Answered<bool> rename_bookmark_folder(Store& s, StoreEvents& e, std::uint64_t id, std::string name) {
  return parvello::rename_bookmark_folder(s, e, id, name);
}
// The folder need not be empty: one that still holds a bookmark is deleted and answers true.
Answered<bool> delete_bookmark_folder(Store& s, StoreEvents& e, std::uint64_t id) {
  return parvello::delete_bookmark_folder(s, e, id);
}
Answered<bool> move_bookmark_folder(Store& s, StoreEvents& e, std::uint64_t id, std::optional<std::uint64_t> parent) {
  return parvello::move_bookmark_folder(s, e, id, parent);
}

}  // namespace store_command

}  // namespace parvello
