// The setup step: everything that needs the running loop, in one fixed
// order, once, on the main thread when the loop is ready.
#pragma once

#include <filesystem>
#include <string_view>

#include "platform/host/app_host.h"

namespace parvello {

// The launch's data folder when a test tool chose one, else the per-user
// folder of the application ("." when it cannot be resolved).
std::filesystem::path resolve_data_dir(const host::AppHost& app);

host::Result<> setup_app(host::AppHost& app);

}  // namespace parvello
