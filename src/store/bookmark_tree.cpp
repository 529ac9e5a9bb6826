// Sort orders and normalisation of the bookmark tree.
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "src/store/bookmarks.h"

namespace parvello {
namespace {

// Top level (none) sorts before every folder id.
bool container_less(const std::optional<std::uint64_t>& a, const std::optional<std::uint64_t>& b) {
  if (!a || !b) return !a && b;
  return *a < *b;
}

template <class T, class Container>
bool item_less(const T& a, const T& b, Container container) {
  const auto& ca = a.*container;
  const auto& cb = b.*container;
  if (ca != cb) return container_less(ca, cb);
  if (a.position != b.position) return a.position < b.position;
  return a.id < b.id;
}

}  // namespace

void sort_bookmarks(std::vector<Bookmark>& bookmarks) {
  std::ranges::stable_sort(bookmarks, [](const Bookmark& a, const Bookmark& b) {
    return item_less(a, b, &Bookmark::folder);
  });
}

void sort_bookmark_folders(std::vector<BookmarkFolder>& folders) {
  std::ranges::stable_sort(folders, [](const BookmarkFolder& a, const BookmarkFolder& b) {
    return item_less(a, b, &BookmarkFolder::parent);
  });
}

std::uint64_t bookmark_end_position(const BookmarksFile& file, std::optional<std::uint64_t> folder) {
  std::optional<std::uint64_t> largest;
  for (const auto& b : file.items)
    if (b.folder == folder && (!largest || b.position > *largest)) largest = b.position;
  return largest ? *largest + 1 : 0;
}

std::uint64_t folder_end_position(const BookmarksFile& file, std::optional<std::uint64_t> parent) {
  std::optional<std::uint64_t> largest;
  for (const auto& f : file.folders)
    if (f.parent == parent && (!largest || f.position > *largest)) largest = f.position;
  return largest ? *largest + 1 : 0;
}

void normalize_bookmark_positions(BookmarksFile& file) {
  const std::vector<BookmarkFolder> old = std::move(file.folders);
  std::vector<BookmarkFolder> placed_list;
  placed_list.reserve(old.size());
  std::vector<bool> placed(old.size(), false);
  // Each folder id is walked into once; a damaged file may repeat an id and
  // would otherwise have the walk find the same folders below themselves forever.
  std::unordered_set<std::uint64_t> walked;
  std::vector<std::optional<std::uint64_t>> stack{std::nullopt};
  // Children of each container, in old-list order.
  std::vector<std::size_t> top_children;
  std::unordered_map<std::uint64_t, std::vector<std::size_t>> children;
  for (std::size_t i = 0; i < old.size(); ++i) {
    if (old[i].parent) children[*old[i].parent].push_back(i);
    else top_children.push_back(i);
  }

  struct Member {
    std::size_t index;
    BookmarkFolder folder;
  };
  while (!stack.empty()) {
    const auto entry = stack.back();
    stack.pop_back();
    std::vector<Member> group;
    const std::vector<std::size_t>* indices = &top_children;
    if (entry) {
      const auto it = children.find(*entry);
      if (it == children.end()) continue;
      indices = &it->second;
    }
    for (const std::size_t i : *indices)
      if (!placed[i]) group.push_back({i, old[i]});
    if (group.empty()) continue;
    std::ranges::stable_sort(group, [](const Member& a, const Member& b) {
      return item_less(a.folder, b.folder, &BookmarkFolder::parent);
    });
    // Later carriers of an id already walked stay unplaced and go to the top level below.
    std::vector<Member> kept;
    for (auto& m : group)
      if (walked.insert(m.folder.id).second) kept.push_back(std::move(m));
    for (std::size_t i = kept.size(); i-- > 0;) {
      auto& m = kept[i];
      placed[m.index] = true;
      stack.push_back(m.folder.id);
      m.folder.position = i;
      placed_list.push_back(std::move(m.folder));
    }
  }
  for (std::size_t i = 0; i < old.size(); ++i) {
    if (placed[i]) continue;
    BookmarkFolder f = old[i];
    f.parent = std::nullopt;
    f.position = placed_list.size();
    placed_list.push_back(std::move(f));
  }
  file.folders = std::move(placed_list);

  sort_bookmarks(file.items);
  // Sorted by container, so each folder value is one contiguous run.
  std::uint64_t next = 0;
  for (std::size_t i = 0; i < file.items.size(); ++i) {
    if (i == 0 || file.items[i].folder != file.items[i - 1].folder) next = 0;
    file.items[i].position = next++;
  }
}

}  // namespace parvello
