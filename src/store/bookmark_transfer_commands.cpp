#include "src/store/bookmark_transfer_commands.h"

#include <algorithm>
#include <atomic>
#include <system_error>

#include "platform/clock/clock.h"
#include "platform/fs/fs.h"
#include "src/store/bookmark_import.h"
#include "src/store/browser_bookmark_files.h"
#include "src/store/store.h"
#include "src/store/store_events.h"

namespace parvello {

std::expected<std::string, std::string> read_text_file(const std::filesystem::path& path) {
  auto bytes = fs::read_file(path);
  if (!bytes) return std::unexpected(bytes.error().message());
  if (auto utf8 = json::validate_utf8(*bytes); !utf8) return std::unexpected(utf8.error().to_string());
  return std::move(*bytes);
}

std::expected<std::size_t, std::string> import_bookmarks_file(Store& store, StoreBroadcast& events,
                                                              const std::filesystem::path& path) {
  // Read and parsed before the bookmarks are touched: a bad file changes nothing.
  auto text = read_text_file(path);
  if (!text) return std::unexpected(std::move(text.error()));
  auto document = parse_bookmarks_document(*text);
  if (!document) return std::unexpected(std::move(document.error()));
  auto added = import_bookmark_entries(store, document->entries, clock::now_unix_ms(), document->empty_folders);
  if (!added) return added;
  events.emit(kBookmarksChanged);
  return added;
}

std::expected<std::size_t, std::string> export_bookmarks(Store& store, const std::filesystem::path& path) {
  const auto document = build_export_document(store);
  const std::string bytes = serialize_import_document(document);
  // A name of its own per write, beside the file written so the rename
  // stays on one file system. A link is written through, never replaced;
  // a folder, device, pipe or socket is refused with its own sentence.
  static std::atomic<std::uint64_t> serial{0};
  const std::string suffix = ".export-" + std::to_string(clock::now_unix_ms()) + "-" + std::to_string(++serial);
  if (auto written = fs::replace_file_contents(path, bytes, suffix); !written) {
    return std::unexpected(written.error().message());
  }
  return document.entries.size();
}

std::optional<std::string_view> export_path_problem(std::string_view path) {
  // The system would cut the path at a NUL and write somewhere else; a
  // relative path would land wherever the program happens to run.
  if (path.find('\0') != std::string_view::npos) return "the path holds a NUL character";
  if (!std::filesystem::path(path).is_absolute()) return "the path is not absolute";
  return std::nullopt;
}

namespace store_command {

Answered<std::vector<FoundBookmarkFile>> find_browser_bookmarks(Store&, StoreEvents&) {
  return find_browser_bookmark_files(BookmarkSearchEnvironment::from_process());
}

Answered<std::size_t> import_found_bookmarks(Store& store, StoreEvents& events, std::string path) {
  const auto found = find_browser_bookmark_files(BookmarkSearchEnvironment::from_process());
  // Exact text: a path that differs only in letter case is not the one found.
  auto it = std::ranges::find(found, path, &FoundBookmarkFile::path);
  if (it == found.end()) return std::unexpected(std::string(kNotAmongFound));
  return import_bookmarks_file(store, events, it->path);
}

Answered<std::size_t> import_bookmarks_from_file(Store& store, StoreEvents& events, std::string path) {
  return import_bookmarks_file(store, events, path);
}

Answered<std::size_t> export_bookmarks_to_file(Store& store, StoreEvents&, std::string path) {
  if (auto problem = export_path_problem(path)) {
    return std::unexpected("invalid args `path` for command `export_bookmarks_to_file`: " + std::string(*problem));
  }
  return export_bookmarks(store, path);
}

}  // namespace store_command

}  // namespace parvello
