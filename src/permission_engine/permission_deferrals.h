// The engine's deferred permission requests by request id. Only the main
// thread touches the table, so it has no lock; other threads hand their
// completions over with `post_permission_completion`.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/host/app_host.h"

namespace parvello {

class PermissionDeferrals {
 public:
  // Keeps a deferral at the end of the id's list.
  void keep(std::uint64_t id, std::shared_ptr<host::PermissionDeferral> deferral);
  // Removes and answers the id's deferrals in arrival order; nothing when
  // the id has none (never deferred, or completed already).
  void complete(std::uint64_t id, host::PermissionState state);
  std::size_t waiting() const { return table_.size(); }

 private:
  std::map<std::uint64_t, std::vector<std::shared_ptr<host::PermissionDeferral>>> table_;
};

// The managed state holds the table through this handle.
struct PermissionDeferralsState {
  std::shared_ptr<PermissionDeferrals> table = std::make_shared<PermissionDeferrals>();
};

// Main thread only.
void complete_permission_deferrals(const host::AppHost& app, std::uint64_t id, host::PermissionState state);
// From any thread: the completion runs on the main thread (at once when
// called there). A failure to post is ignored.
void post_permission_completion(const host::AppHost& app, std::uint64_t id, host::PermissionState state);

}  // namespace parvello
