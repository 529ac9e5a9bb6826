// Where a requested download is saved when the user chose a download folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace parvello {

struct PlacedDownload {
  std::optional<std::filesystem::path> destination;  // none: keep the proposed one
  std::optional<std::string> log;                     // the line to write, if any
};

// The folder must be absolute and creatable. The proposed file name is kept
// unless a file of that name exists there or a running or paused download
// (`taken`) is saving to it; then the first free "name (1).ext" up to
// "name (100).ext" is taken, and when none is free the proposed destination
// stays. A destination without a file name stays as proposed, silently.
// "name (n).ext" beside `destination`: the number goes before the last
// extension, as file managers and browsers number copies.
std::filesystem::path numbered_name(const std::filesystem::path& destination, int n);

PlacedDownload place_in_download_folder(const std::string& folder, const std::filesystem::path& proposed,
                                        const std::vector<std::string>& taken);

}  // namespace parvello
