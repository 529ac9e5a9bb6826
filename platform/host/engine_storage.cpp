#include "platform/host/engine_storage.h"

#include "platform/fs/held_folder.h"

namespace parvello::host {

std::filesystem::path engine_storage_path(const std::filesystem::path& folder) {
  return fs::path_through_held_folder(folder);
}

}  // namespace parvello::host
