#pragma once
// A permission answer given after the request's handler returned; the page
// hears it on the main thread.

#include <atomic>
#include <functional>

#include "platform/host/engine.h"

namespace parvello::host::qt {

class QtPermissionDeferral final : public PermissionDeferral {
 public:
  explicit QtPermissionDeferral(std::function<void(PermissionState)> apply) : apply_(std::move(apply)) {}
  void complete(PermissionState state) override;

 private:
  std::function<void(PermissionState)> apply_;
  std::atomic<bool> done_{false};
};

}  // namespace parvello::host::qt
