// Bookmarks in and out: the export document, the bookmarks files of
// Chromium-based browsers and Netscape bookmark files as read, the merge
// into the Store's bookmarks, and the export.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/json.h"
#include "src/store/store_types.h"

namespace parvello {

class Store;

// One bookmark in transit, as read from a file or built for the export.
struct ImportEntry {
  std::string url;
  std::string title;
  std::optional<std::string> folder;  // folder names from the top, joined with "/"; none: top level
  std::uint64_t added_at = 0;         // Unix ms; 0: unknown

  friend bool operator==(const ImportEntry&, const ImportEntry&) = default;

  static constexpr auto json_record() {
    return json::record<ImportEntry>("ImportEntry", json::required("url", &ImportEntry::url),
                                     json::field("title", &ImportEntry::title),
                                     json::field("folder", &ImportEntry::folder),
                                     json::field("added_at", &ImportEntry::added_at))
        .objects_only();
  }
};

struct ImportDocument {
  std::vector<ImportEntry> entries;

  static constexpr auto json_record() {
    return json::record<ImportDocument>("ImportDocument", json::required("entries", &ImportDocument::entries))
        .objects_only();
  }
};

// What an import reads and an export writes: the bookmarks, and the paths
// of the folders that hold none (directly or below), which the entries
// alone would lose. An export lists those as "folders", after "entries".
struct ExportDocument {
  std::vector<ImportEntry> entries;
  std::vector<std::string> empty_folders;
};

inline constexpr std::string_view kNoBookmarksFound = "no bookmarks found in this file";
inline constexpr std::string_view kNotABookmarksFile = "not a bookmarks file: ";

// The entries of an export document, of a Chromium "Bookmarks" file or of a
// Netscape bookmark file: never empty, or the error text.
std::expected<std::vector<ImportEntry>, std::string> parse_import_document(std::string_view text);
// The same with an export's empty folders; an export of no bookmarks but
// empty folders is a document too.
std::expected<ExportDocument, std::string> parse_bookmarks_document(std::string_view text);

// Appends the http and https bookmarks below `node`, each with the folder
// names on `path` above it.
void walk_chromium_bookmarks(const json::Value& node, std::vector<std::string>& path, std::vector<ImportEntry>& list);

// A Chromium "date_added" (microseconds since 1601) as Unix ms; 0 when it is
// not a text of digits with one optional "+", overflows or lies before 1970.
std::uint64_t chromium_time_to_unix_ms(const json::Value* date_added);

// The folder names from the top level down to `id`, joined with "/", as
// stored; none for a missing id or a loop of parents.
std::optional<std::string> bookmark_folder_path(const std::vector<BookmarkFolder>& folders, std::uint64_t id);

// Merges under one hold of the bookmarks lock: creates the folders the
// entries need, skips addresses already bookmarked, then creates the listed
// empty folders, renumbers positions and saves when bookmarks or listed
// folders were added. Gives the number added, or the failed save.
std::expected<std::size_t, std::string> import_bookmark_entries(Store& store, const std::vector<ImportEntry>& entries,
                                                               std::uint64_t now_ms,
                                                               const std::vector<std::string>& empty_folders = {});

// Every bookmark, in the order of the bookmark array, with its folder path,
// and the paths of the folders that hold no bookmark, in folder order.
ExportDocument build_export_document(Store& store);
// The pretty document; `{\n  "entries": []\n}` when there is nothing, and a
// "folders" member only when there are empty folders.
std::string serialize_import_document(const ExportDocument& document);

}  // namespace parvello
