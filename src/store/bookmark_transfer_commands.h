// The interface's commands that bring bookmarks in and write them out.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>
#include <string>
#include <vector>

#include "contract/records/store.h"
#include "src/store/store_commands.h"

namespace parvello {

class StoreBroadcast;

inline constexpr std::string_view kNotAmongFound = "that bookmarks file was not among the ones found";

// The whole file as UTF-8 text, or the system's or the reader's failure.
std::expected<std::string, std::string> read_text_file(const std::filesystem::path& path);

// Reads, parses and merges one file; sends bookmarks-changed once the merge
// ran. Gives the number added.
std::expected<std::size_t, std::string> import_bookmarks_file(Store& store, StoreBroadcast& events,
                                                              const std::filesystem::path& path);

// Writes the export through a temporary file, so a failed write leaves an
// earlier file at `path` whole. Gives the number of entries written.
std::expected<std::size_t, std::string> export_bookmarks(Store& store, const std::filesystem::path& path);

// Why a path given to the export command is refused, or none: it must be
// absolute and hold no NUL character.
std::optional<std::string_view> export_path_problem(std::string_view path);

namespace store_command {
// The files found, and the number of bookmarks each import or export read or wrote.
Answered<std::vector<FoundBookmarkFile>> find_browser_bookmarks(Store& store, StoreEvents& events);
Answered<std::size_t> import_found_bookmarks(Store& store, StoreEvents& events, std::string path);
Answered<std::size_t> import_bookmarks_from_file(Store& store, StoreEvents& events, std::string path);
Answered<std::size_t> export_bookmarks_to_file(Store& store, StoreEvents& events, std::string path);
}  // namespace store_command

}  // namespace parvello
