#pragma once
// Temporary files a crash left behind in the data folder.

#include <filesystem>
#include <vector>

namespace parvello::fs {

// Removes the regular files named "*.json.tmp" directly in `dir`: the
// temporary files of write_json_atomic and of kept copies (unusable_file.h)
// whose write never finished; a link of that name goes as a link (what it
// leads to is never touched). Gives back the entries of that name that are
// neither (a folder) or could not be removed: each one blocks the saves of
// its file, so the caller says so once.
std::vector<std::filesystem::path> remove_stale_json_temps(const std::filesystem::path& dir);

}  // namespace parvello::fs
