#include "src/store/bookmark_import.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "platform/text/text.h"
#include "src/store/bookmarks.h"
#include "src/store/netscape_bookmarks.h"
#include "src/store/store.h"

namespace parvello {

namespace {

// Microseconds from 1601-01-01 to 1970-01-01.
constexpr std::uint64_t kWindowsEpochOffsetMicros = 11'644'473'600'000'000ULL;
constexpr std::size_t kFolderNameMaxChars = 120;

std::string join_path(const std::vector<std::string>& path) {
  std::string joined;
  for (const auto& name : path) {
    if (!joined.empty()) joined += '/';
    joined += name;
  }
  return joined;
}

bool is_web_address(std::string_view url) { return url.starts_with("http://") || url.starts_with("https://"); }

// The usable "entries" of an export document, when there are any.
std::optional<std::vector<ImportEntry>> own_entries(const json::Value& document) {
  const json::Value* entries = document.find("entries");
  if (!entries || !entries->is_array()) return std::nullopt;
  auto read = json::from_value<std::vector<ImportEntry>>(*entries);
  if (!read || read->empty()) return std::nullopt;
  return std::move(*read);
}

// An export's "entries" member is there as an array, if perhaps empty.
bool own_entries_present(const json::Value& document) {
  const json::Value* entries = document.find("entries");
  return entries && entries->is_array() && json::from_value<std::vector<ImportEntry>>(*entries).has_value();
}

// The empty folders an export lists; none when the member is absent or not
// a list of texts.
std::vector<std::string> own_empty_folders(const json::Value& document) {
  const json::Value* folders = document.find("folders");
  if (!folders) return {};
  auto read = json::from_value<std::vector<std::string>>(*folders);
  return read ? std::move(*read) : std::vector<std::string>{};
}

}  // namespace

std::uint64_t chromium_time_to_unix_ms(const json::Value* date_added) {
  if (!date_added || !date_added->is_string()) return 0;
  std::string_view digits = *date_added->as_string();
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return 0;
  std::uint64_t micros = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return 0;
    const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    if (micros > (UINT64_MAX - d) / 10) return 0;
    micros = micros * 10 + d;
  }
  if (micros <= kWindowsEpochOffsetMicros) return 0;
  return (micros - kWindowsEpochOffsetMicros) / 1000;
}

void walk_chromium_bookmarks(const json::Value& node, std::vector<std::string>& path, std::vector<ImportEntry>& list) {
  if (!node.is_object()) return;
  std::string name;
  if (const json::Value* n = node.find("name"); n && n->is_string()) name = std::string(text::trim(*n->as_string()));
  if (const json::Value* url = node.find("url"); url && url->is_string()) {
    const std::string& address = *url->as_string();
    // Byte for byte: "HTTP://" and other schemes (javascript:, file:) stay out.
    if (is_web_address(address)) {
      ImportEntry entry;
      entry.url = address;
      entry.title = std::move(name);
      if (!path.empty()) entry.folder = join_path(path);
      entry.added_at = chromium_time_to_unix_ms(node.find("date_added"));
      list.push_back(std::move(entry));
    }
    return;
  }
  const json::Value* children = node.find("children");
  if (!children) return;
  const bool pushed = !name.empty();
  if (pushed) path.push_back(std::move(name));
  if (const json::Array* items = children->as_array()) {
    for (const auto& child : *items) walk_chromium_bookmarks(child, path, list);
  }
  if (pushed) path.pop_back();
}

std::expected<std::vector<ImportEntry>, std::string> parse_import_document(std::string_view text) {
  auto document = parse_bookmarks_document(text);
  if (!document) return std::unexpected(std::move(document.error()));
  if (document->entries.empty()) return std::unexpected(std::string(kNoBookmarksFound));
  return std::move(document->entries);
}

std::expected<ExportDocument, std::string> parse_bookmarks_document(std::string_view text) {
  auto document = json::parse(text);
  if (!document) {
    // An exported bookmarks.html is not JSON; read it as what it says it is.
    if (looks_like_netscape_bookmarks(text)) {
      auto entries = parse_netscape_bookmarks(text);
      if (!entries) return std::unexpected(std::move(entries.error()));
      return ExportDocument{std::move(*entries), {}};
    }
    return std::unexpected(std::string(kNotABookmarksFile) + document.error().to_string());
  }
  if (!document->is_object()) return std::unexpected(std::string(kNoBookmarksFound));
  // Our own export: its entries, and the empty folders it lists.
  std::vector<std::string> folders = own_empty_folders(*document);
  if (auto entries = own_entries(*document)) return ExportDocument{std::move(*entries), std::move(folders)};
  if (!folders.empty() && own_entries_present(*document)) return ExportDocument{{}, std::move(folders)};
  std::vector<ImportEntry> list;
  if (const json::Value* roots = document->find("roots"); roots && roots->is_object()) {
    std::vector<std::string> path;
    for (const char* key : {"bookmark_bar", "other", "synced"}) {
      if (const json::Value* root = roots->find(key)) walk_chromium_bookmarks(*root, path, list);
    }
  }
  if (list.empty()) return std::unexpected(std::string(kNoBookmarksFound));
  return ExportDocument{std::move(list), {}};
}

std::optional<std::string> bookmark_folder_path(const std::vector<BookmarkFolder>& folders, std::uint64_t id) {
  std::vector<std::string_view> names;
  std::optional<std::uint64_t> current = id;
  while (current) {
    auto it = std::ranges::find(folders, *current, &BookmarkFolder::id);
    if (it == folders.end()) return std::nullopt;
    names.push_back(it->name);
    if (names.size() > folders.size()) return std::nullopt;  // a loop of parents
    current = it->parent;
  }
  std::string path;
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    if (!path.empty()) path += '/';
    path += *it;
  }
  return path;
}

namespace {

// Paths of every folder, computed once per import with an id index, so a
// large tree costs one walk up per folder.
std::unordered_map<std::string, std::uint64_t> folder_index(const std::vector<BookmarkFolder>& folders) {
  std::unordered_map<std::uint64_t, std::size_t> by_id;
  for (std::size_t i = 0; i < folders.size(); ++i) by_id.emplace(folders[i].id, i);
  std::unordered_map<std::string, std::uint64_t> index;
  std::vector<std::string_view> names;
  for (const auto& folder : folders) {
    names.clear();
    std::optional<std::uint64_t> current = folder.id;
    bool ok = true;
    while (current) {
      auto it = by_id.find(*current);
      // The first folder with an id is the one bookmark_folder_path finds.
      if (it == by_id.end() || names.size() >= folders.size()) {
        ok = false;
        break;
      }
      names.push_back(folders[it->second].name);
      current = folders[it->second].parent;
    }
    if (!ok) continue;
    std::string path;
    for (auto n = names.rbegin(); n != names.rend(); ++n) {
      if (!path.empty()) path += '/';
      path += *n;
    }
    index[std::move(path)] = folder.id;  // a later folder with the same path wins
  }
  return index;
}

}  // namespace

std::expected<std::size_t, std::string> import_bookmark_entries(Store& store, const std::vector<ImportEntry>& entries,
                                                               std::uint64_t now_ms,
                                                               const std::vector<std::string>& empty_folders) {
  auto merged = store.change_bookmarks([&](BookmarksFile& file, StoreEdit& edit) {
    const std::size_t before = file.items.size();
    auto index = folder_index(file.folders);
    std::unordered_set<std::string> addresses;
    addresses.reserve(file.items.size() + entries.size());
    for (const auto& b : file.items) addresses.insert(b.url.text());

    // The folder a path names, made at need level by level; none for the
    // top level. Counts the folders it made.
    std::size_t folders_made = 0;
    auto container_of = [&](std::string_view path) {
      std::optional<std::uint64_t> container;
      const std::string_view trimmed = text::trim(path);
      std::string key;
      std::size_t start = 0;
      while (!trimmed.empty() && start <= trimmed.size()) {
        const std::size_t slash = trimmed.find('/', start);
        const std::string_view raw =
            trimmed.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        start = slash == std::string_view::npos ? trimmed.size() + 1 : slash + 1;
        const std::string_view piece = text::trim(raw);
        if (piece.empty()) continue;
        if (key.empty()) {
          key = std::string(piece);
        } else {
          key += '/';
          key += piece;
        }
        if (auto found = index.find(key); found != index.end()) {
          container = found->second;
          continue;
        }
        BookmarkFolder folder;
        folder.id = ++file.next_id;
        // The name is cut, the key stays whole: a second entry with the
        // same long name finds this folder again.
        folder.name = std::string(text::truncate_chars(piece, kFolderNameMaxChars));
        folder.parent = container;
        folder.added_at = now_ms;
        folder.position = folder_end_position(file, container);
        file.folders.push_back(folder);
        index.emplace(key, folder.id);
        container = folder.id;
        ++folders_made;
      }
      return container;
    };

    for (const auto& entry : entries) {
      std::optional<std::uint64_t> container;
      if (entry.folder) container = container_of(*entry.folder);
      if (!addresses.insert(entry.url).second) continue;
      Bookmark bookmark;
      bookmark.id = ++file.next_id;
      bookmark.url = StoredAddress::imported(entry.url);
      const std::string_view title = text::trim(entry.title);
      bookmark.title = title.empty() ? entry.url : std::string(title);
      bookmark.added_at = entry.added_at != 0 ? entry.added_at : now_ms;
      bookmark.folder = container;
      bookmark.position = 0;
      file.items.push_back(std::move(bookmark));
    }
    // The document's empty folders, after the folders its bookmarks need.
    folders_made = 0;
    for (const auto& path : empty_folders) (void)container_of(path);
    normalize_bookmark_positions(file);
    const std::size_t added = file.items.size() - before;
    // A grown list is written, and so are empty folders the document asked
    // for; folders made only for skipped entries reach the file with the
    // next save.
    edit.save = added > 0 || folders_made > 0;
    return added;
  });
  if (!merged) return std::unexpected(merged.error().message());
  return *merged;
}

ExportDocument build_export_document(Store& store) {
  return store.read_bookmarks([](const BookmarksFile& file) {
    ExportDocument document;
    document.entries.reserve(file.items.size());
    // Folders holding a bookmark, directly or below: the entries' paths
    // bring them back; the others are listed on their own.
    std::unordered_map<std::uint64_t, const BookmarkFolder*> by_id;
    for (const auto& f : file.folders) by_id.emplace(f.id, &f);
    std::unordered_set<std::uint64_t> holding;
    for (const auto& b : file.items) {
      ImportEntry entry;
      entry.url = b.url.text();
      entry.title = b.title;
      entry.added_at = b.added_at;
      if (b.folder) entry.folder = bookmark_folder_path(file.folders, *b.folder);
      document.entries.push_back(std::move(entry));
      std::optional<std::uint64_t> up = b.folder;
      for (std::size_t steps = 0; up && steps <= file.folders.size() && holding.insert(*up).second; ++steps) {
        auto it = by_id.find(*up);
        up = it == by_id.end() ? std::nullopt : it->second->parent;
      }
    }
    for (const auto& f : file.folders) {
      if (holding.contains(f.id)) continue;
      if (auto path = bookmark_folder_path(file.folders, f.id)) document.empty_folders.push_back(std::move(*path));
    }
    return document;
  });
}

namespace {

// The export document when it lists empty folders: a member after the
// entries, which readers that do not know it skip.
struct ImportDocumentWithFolders {
  std::vector<ImportEntry> entries;
  std::vector<std::string> folders;

  static constexpr auto json_record() {
    return json::record<ImportDocumentWithFolders>("ImportDocument",
                                                   json::required("entries", &ImportDocumentWithFolders::entries),
                                                   json::field("folders", &ImportDocumentWithFolders::folders))
        .objects_only();
  }
};

}  // namespace

std::string serialize_import_document(const ExportDocument& document) {
  if (document.empty_folders.empty()) return json::write_pretty(ImportDocument{document.entries});
  return json::write_pretty(ImportDocumentWithFolders{document.entries, document.empty_folders});
}

}  // namespace parvello
