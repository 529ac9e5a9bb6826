#pragma once
// The application's own files, which the application origin answers with.
// The application fills the source in; a backend that serves the origin
// itself (the desktop one) asks it once for every request.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/types.h"

namespace parvello::host {

// One answer of the application origin.
struct AppAsset {
  std::string content_type;
  std::vector<std::uint8_t> body;
};

// The file for a request path ("/", "/index.html", "/settings"), or why
// there is none. Called on the main thread.
using AppAssetSource = std::function<Result<AppAsset>(std::string_view path)>;

}  // namespace parvello::host
