/*
 * Sweeps one folder, without going into its subfolders, for leftover temporary files: a matching
 * entry that can be unlinked is gone for good, and one that cannot is collected for the caller to
 * report.
 */
#include "platform/fs/stale_temp_files.h"

#include <unistd.h>

#include <string_view>

namespace parvello::fs {

std::vector<std::filesystem::path> remove_stale_json_temps(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> in_the_way;
  std::error_code ec;
  std::filesystem::directory_iterator it(dir, ec);
  if (ec) return in_the_way;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const auto& path = it->path();
    // The view points into the temporary that filename() returns, so it must not be kept beyond
    // this condition.
    if (!std::string_view(path.filename().native()).ends_with(".json.tmp")) continue;
    std::error_code status_error;
    const auto status = it->symlink_status(status_error);
    // A link at the name goes as a link: what it leads to is never touched.
    const bool ours_to_remove = std::filesystem::is_regular_file(status) || std::filesystem::is_symlink(status);
    if (!status_error && ours_to_remove && ::unlink(path.c_str()) == 0) continue;
    in_the_way.push_back(path);
  }
  return in_the_way;
}

}  // namespace parvello::fs
