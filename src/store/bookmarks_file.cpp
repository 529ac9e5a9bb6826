// bookmarks.json: {"next_id":..,"items":[...],"folders":[...]}, compact.
#include "src/store/bookmarks.h"
#include "src/store/store.h"

namespace parvello {

std::string serialize_bookmarks_file(const BookmarksFile& file) { return json::write(file); }

std::expected<BookmarksFile, std::string> parse_bookmarks_file(std::string_view text) {
  auto file = json::read<BookmarksFile>(text);
  if (!file) return std::unexpected(file.error().to_string());
  // Moves the parsed file out of the local result instead of copying its lists.
  return std::move(*file);
}

std::expected<void, std::string> save_bookmarks(Store& store) {
  // The callback leaves the bookmarks as they are and only asks for a save, so the write takes the
  // same route through change_bookmarks as an edit.
  return answer_of(store.change_bookmarks([](BookmarksFile&, StoreEdit& edit) { edit.save = true; }));
}

}  // namespace parvello
