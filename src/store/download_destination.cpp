/*
 * Picks a free name for a download inside the folder the user chose, or leaves the proposed place
 * standing. The folder is checked and made first; then names are tried against both the disk and
 * the paths in `taken`. The chosen name is not reserved on disk: finish_download numbers again if
 * something has it by then.
 */
#include "src/store/download_destination.h"

#include <algorithm>
#include <system_error>

namespace parvello {

namespace {

bool is_taken(const std::filesystem::path& candidate, const std::vector<std::string>& taken) {
  std::error_code ec;
  // The link itself is looked at, not its target, so a dangling link also holds its name.
  if (std::filesystem::exists(std::filesystem::symlink_status(candidate, ec))) return true;
  return std::ranges::find(taken, candidate.string()) != taken.end();
}

}  // namespace

std::filesystem::path numbered_name(const std::filesystem::path& destination, int n) {
  const std::filesystem::path name = destination.filename();
  // "archive.tar.gz" with 1 becomes "archive.tar (1).gz"; ".profile" has no extension and becomes
  // ".profile (1)".
  return destination.parent_path() /
         (name.stem().string() + " (" + std::to_string(n) + ")" + name.extension().string());
}

PlacedDownload place_in_download_folder(const std::string& folder, const std::filesystem::path& proposed,
                                        const std::vector<std::string>& taken) {
  const std::filesystem::path dir(folder);
  if (!dir.is_absolute()) return {std::nullopt, "[DOWNLOAD] ignoring a download folder that is not absolute: " + folder};
  if (!proposed.has_filename()) return {};
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec || !std::filesystem::is_directory(dir, ec)) {
    return {std::nullopt, "[DOWNLOAD] could not use the download folder " + folder + "; saving to the default"};
  }
  const std::filesystem::path name = proposed.filename();
  std::filesystem::path candidate = dir / name;
  if (!is_taken(candidate, taken)) return {candidate, std::nullopt};
  for (int n = 1; n <= 100; ++n) {
    // Numbered from the original name each time, so the second try is "a (2).txt" and not "a (1)
    // (2).txt".
    candidate = numbered_name(dir / name, n);
    if (!is_taken(candidate, taken)) return {candidate, std::nullopt};
  }
  return {};
}

}  // namespace parvello
