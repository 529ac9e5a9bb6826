// What every update command answers (contract/records/update.h): the
// running version, the implied channel, the automatic-check setting, whether
// a check runs, when a check last read a manifest, and the last status.
#pragma once

#include "contract/command_table.h"
#include "contract/records/update.h"
#include "platform/host/app_host.h"

namespace parvello {

// Copies the policy and, separately, the status: never both locks at once.
// The error is the text of missing managed state.
Answered<UpdateState> update_state_snapshot(const host::AppHost& app);

}  // namespace parvello
