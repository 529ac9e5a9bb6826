// Start-up of the ad blocker: the feature's folder, the first engine, then
// the page sweep and the filter-list refresh.
#pragma once

#include <filesystem>

#include "platform/host/app_host.h"

namespace parvello::velmoray {

// On the main thread, after the Store is loaded.
void setup_velmoray(const host::AppHost& app, const std::filesystem::path& data_dir);

}  // namespace parvello::velmoray
