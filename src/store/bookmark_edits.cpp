// The bookmark editors on a BookmarksFile held under the caller's lock.
#include <algorithm>
#include <unordered_map>

#include "src/store/bookmark_commands.h"

namespace parvello {
namespace {

// A given id names a folder only when one has it; otherwise the top level.
std::optional<std::uint64_t> resolve_container(const BookmarksFile& file, std::optional<std::uint64_t> id) {
  // Editors pass ids from outside through here, so a stale folder id cannot be stored as a
  // container that does not exist.
  if (id && std::ranges::any_of(file.folders, [&](const BookmarkFolder& f) { return f.id == *id; })) return id;
  return std::nullopt;
}

// Null when no item has the id; with repeated ids the first one counts. The pointer refers into
// the vector, so sorting, inserting or erasing makes it useless and the item must be looked up
// again.
template <class T>
T* first_with_id(std::vector<T>& items, std::uint64_t id) {
  const auto it = std::ranges::find(items, id, &T::id);
  return it == items.end() ? nullptr : &*it;
}

}  // namespace

namespace bookmark_edit {

AddedBookmark add(BookmarksFile& file, const StoredAddress& url, std::string_view title,
                  std::optional<std::uint64_t> folder, std::uint64_t now_ms) {
  // The address decides alone: the title and folder passed in are not applied to a bookmark that
  // already exists.
  if (const auto it = std::ranges::find(file.items, url, &Bookmark::url); it != file.items.end())
    return {*it, false};
  const auto target = resolve_container(file, folder);
  Bookmark b;
  // Incremented first, so next_id is always the last id handed out; folders draw from the same
  // counter.
  b.id = ++file.next_id;
  b.url = url;
  b.title = std::string(title);
  b.added_at = now_ms;
  b.folder = target;
  // Asked before the push below, so the new bookmark does not count among the items of its own
  // container.
  b.position = bookmark_end_position(file, target);
  file.items.push_back(b);
  return {std::move(b), true};
}

bool remove(BookmarksFile& file, std::uint64_t id) {
  return std::erase_if(file.items, [&](const Bookmark& b) { return b.id == id; }) > 0;
}

bool rename(BookmarksFile& file, std::uint64_t id, std::string_view trimmed_title) {
  Bookmark* b = first_with_id(file.items, id);
  if (!b || b->title == trimmed_title) return false;
  b->title = std::string(trimmed_title);
  return true;
}

bool set_url(BookmarksFile& file, std::uint64_t id, const StoredAddress& trimmed_url, std::uint64_t now_ms) {
  // An address may belong to one bookmark only. The bookmark itself is left out here, and its own
  // unchanged address is caught further down.
  if (std::ranges::any_of(file.items, [&](const Bookmark& b) { return b.id != id && b.url == trimmed_url; }))
    return false;
  Bookmark* b = first_with_id(file.items, id);
  if (!b || b->url == trimmed_url) return false;
  b->url = trimmed_url;
  b->added_at = now_ms;
  return true;
}

bool move(BookmarksFile& file, std::uint64_t id, std::optional<std::uint64_t> folder) {
  const auto target = resolve_container(file, folder);
  // Taken while the bookmark is still in its old container, so its old position cannot affect the
  // end of the new one.
  const std::uint64_t end = bookmark_end_position(file, target);
  Bookmark* b = first_with_id(file.items, id);
  if (!b || b->folder == target) return false;
  b->folder = target;
  b->position = end;
  // Reorders the vector in place, so b may point at another bookmark from here on; it must be
  // fully updated before this.
  sort_bookmarks(file.items);
  normalize_bookmark_positions(file);
  return true;
}

bool reorder(BookmarksFile& file, std::uint64_t id, std::uint64_t index) {
  if (!first_with_id(file.items, id)) return false;
  sort_bookmarks(file.items);
  // Looked up afresh because the sort moved the items. The folder is copied, so it stays valid
  // through the later sort.
  const auto container = first_with_id(file.items, id)->folder;
  std::vector<std::uint64_t> siblings;
  for (const auto& b : file.items)
    if (b.folder == container) siblings.push_back(b.id);
  const std::uint64_t n = siblings.size();
  const std::uint64_t j = static_cast<std::uint64_t>(std::ranges::find(siblings, id) - siblings.begin());
  // The index is a gap in the list before the move, and gaps j and j + 1 both border the bookmark
  // itself. With siblings a, b, c and b at j = 1, indexes 1 and 2 change nothing, 0 puts it first
  // and 3 puts it last.
  if (index > n || index == j || index == j + 1) return false;
  siblings.erase(siblings.begin() + static_cast<std::ptrdiff_t>(j));
  // Erasing shifted everything after j down by one. Moving a to index 3 in a, b, c, d leaves b, c,
  // d, so the insert goes to 2 and gives b, c, a, d.
  if (j < index) --index;
  siblings.insert(siblings.begin() + static_cast<std::ptrdiff_t>(index), id);
  // Positions follow the new sibling order; a repeated id (damaged file) takes its last place.
  std::unordered_map<std::uint64_t, std::uint64_t> place;
  for (std::uint64_t p = 0; p < siblings.size(); ++p) place[siblings[p]] = p;
  for (auto& b : file.items)
    if (b.folder == container) b.position = place[b.id];
  sort_bookmarks(file.items);
  return true;
}

BookmarkFolder create_folder(BookmarksFile& file, std::string_view name, std::optional<std::uint64_t> parent,
                             std::uint64_t now_ms) {
  const auto target = resolve_container(file, parent);
  BookmarkFolder f;
  f.id = ++file.next_id;
  f.name = std::string(name);
  f.parent = target;
  f.added_at = now_ms;
  f.position = folder_end_position(file, target);
  file.folders.push_back(f);
  return f;
}

bool rename_folder(BookmarksFile& file, std::uint64_t id, std::string_view trimmed_name) {
  BookmarkFolder* f = first_with_id(file.folders, id);
  if (!f || f->name == trimmed_name) return false;
  f->name = std::string(trimmed_name);
  return true;
}

bool delete_folder(BookmarksFile& file, std::uint64_t id) {
  const auto it = std::ranges::find(file.folders, id, &BookmarkFolder::id);
  if (it == file.folders.end()) return false;
  // Copied before the erase, which invalidates the iterator.
  const auto parent = it->parent;
  file.folders.erase(it);
  // Children move up one level: with 1 above 2 above 3, deleting 2 gives folder 3 the parent 1, or
  // no parent if 2 had none.
  for (auto& f : file.folders)
    if (f.parent == id) f.parent = parent;
  for (auto& b : file.items)
    if (b.folder == id) b.folder = parent;
  normalize_bookmark_positions(file);
  return true;
}

bool move_folder(BookmarksFile& file, std::uint64_t id, std::optional<std::uint64_t> parent) {
  // The top level can never lie below the folder, so an empty parent needs no walk.
  if (parent) {
    if (!first_with_id(file.folders, *parent) || *parent == id) return false;
    // A damaged file may hold a cycle above the target; a walk longer than
    // the number of folders has met one, and the move is refused.
    std::uint64_t current = *parent;
    std::size_t steps = 0;
    for (;;) {
      // Climbs from the target towards the top: with 1 above 2 above 3, moving 1 under 3 visits 3,
      // 2, 1 and is refused, as it would close a loop.
      if (current == id) return false;
      if (++steps > file.folders.size()) return false;
      const BookmarkFolder* f = first_with_id(file.folders, current);
      // The walk ends well at a top-level folder, or at an id that no folder has.
      if (!f || !f->parent) break;
      current = *f->parent;
    }
  }
  BookmarkFolder* f = first_with_id(file.folders, id);
  // An unknown id is noticed only here, after the walk; a folder already under that parent counts
  // as no change.
  if (!f || f->parent == parent) return false;
  f->parent = parent;
  f->position = folder_end_position(file, parent);
  normalize_bookmark_positions(file);
  return true;
}

}  // namespace bookmark_edit
}  // namespace parvello
