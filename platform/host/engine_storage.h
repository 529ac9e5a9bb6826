#pragma once
// Where a web engine keeps a profile's storage. The engine writes there by
// path for the whole run, past every check the browser's own saves go
// through, so the path names the folder through the data folder this process
// holds: moved while the browser runs, the data folder takes the engine's
// files along, and nothing is made again at its old name.

#include <filesystem>

namespace parvello::host {

std::filesystem::path engine_storage_path(const std::filesystem::path& folder);

}  // namespace parvello::host
