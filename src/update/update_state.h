// What every update command answers: the running version, the implied
// channel, the automatic-check setting, whether a check runs, when a check
// last read a manifest, and the last status.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "platform/host/app_host.h"
#include "src/update/selection.h"

namespace parvello {

struct UpdateState {
  std::string current_version;
  UpdateChannel channel = UpdateChannel::Stable;
  bool auto_check = true;
  bool checking = false;
  std::optional<std::uint64_t> last_checked;
  UpdateStatus status;
};

// Copies the policy and, separately, the status: never both locks at once.
std::expected<UpdateState, std::string> update_state_snapshot(const host::AppHost& app);

// {"currentVersion","channel","autoCheck","checking","lastChecked","status"}
json::Value update_state_json(const UpdateState& state);

// The command's answer: an error text unchanged, otherwise the state's JSON.
host::CommandResult answer_update_state(const std::expected<UpdateState, std::string>& state);

}  // namespace parvello
