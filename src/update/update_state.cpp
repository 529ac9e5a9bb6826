/*
 * Assembles the state that commands and finished checks answer, from the settings, the runtime's
 * flag and its last status. They are read one after another, so a change in between can show in
 * one part and not in another.
 */
#include "src/update/update_state.h"

#include "src/store/settings.h"
#include "src/update/selection.h"
#include "src/update/update_runtime.h"
#include "src/update/update_server.h"

namespace parvello {

Answered<UpdateState> update_state_snapshot(const host::AppHost& app) {
  auto store = update_store(app);
  if (!store) return std::unexpected(host::state_not_managed_text("store", "update"));
  auto runtime = managed_update_runtime(app);
  if (!runtime) return std::unexpected(host::state_not_managed_text("update", "update"));
  const UpdatePolicy policy = read_setting(*store, &SettingsFile::update);
  UpdateState state;
  const auto running = parse_version(kRunningVersion);
  UpdateChannel channel = UpdateChannel::Stable;
  // The installed version decides the channel, then the running one; if neither is known it stays
  // Stable.
  if (policy.installed_version) {
    channel = implied_channel(*policy.installed_version);
  } else if (running) {
    channel = implied_channel(*running);
  }
  state.channel = std::string(update_channel_text(channel));
  // A running version that does not parse is shown as its raw text.
  state.current_version = running ? serialize_version(*running) : std::string(kRunningVersion);
  state.checking = runtime->checking.load();
  {
    // Held just for the conversion of the status; the settings were read before it.
    std::lock_guard lock(runtime->mutex);
    state.status = update_status_view(runtime->last_status);
  }
  state.auto_check = policy.auto_check;
  state.last_checked = policy.last_checked;
  return state;
}

}  // namespace parvello
