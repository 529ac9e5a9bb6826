#pragma once
// A small application for the headless tests: a hidden `main` window, a few
// commands of every kind, a background ticker and a content tab.

#include "platform/host/headless/headless_session.h"

namespace parvello::host::headless::sample {

Result<AppBuilder> sample_app(const LaunchContext& launch);

}  // namespace parvello::host::headless::sample
