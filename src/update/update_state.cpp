#include "src/update/update_state.h"

#include "src/store/settings.h"
#include "src/update/update_runtime.h"
#include "src/update/update_server.h"

namespace parvello {

std::expected<UpdateState, std::string> update_state_snapshot(const host::AppHost& app) {
  auto store = update_store(app);
  if (!store) return std::unexpected(host::state_not_managed_text("store", "update"));
  auto runtime = managed_update_runtime(app);
  if (!runtime) return std::unexpected(host::state_not_managed_text("update", "update"));
  const UpdatePolicy policy = read_setting(*store, &SettingsFile::update);
  UpdateState state;
  const auto running = parse_version(kRunningVersion);
  if (policy.installed_version) {
    state.channel = implied_channel(*policy.installed_version);
  } else {
    state.channel = running ? implied_channel(*running) : UpdateChannel::Stable;
  }
  state.current_version = running ? serialize_version(*running) : std::string(kRunningVersion);
  state.checking = runtime->checking.load();
  {
    std::lock_guard lock(runtime->mutex);
    state.status = runtime->last_status;
  }
  state.auto_check = policy.auto_check;
  state.last_checked = policy.last_checked;
  return state;
}

json::Value update_state_json(const UpdateState& state) {
  json::Object o;
  o.set("currentVersion", state.current_version);
  o.set("channel", update_channel_text(state.channel));
  o.set("autoCheck", state.auto_check);
  o.set("checking", state.checking);
  o.set("lastChecked", state.last_checked ? json::Value(*state.last_checked) : json::Value());
  o.set("status", update_status_json(state.status));
  return json::Value(std::move(o));
}

host::CommandResult answer_update_state(const std::expected<UpdateState, std::string>& state) {
  if (!state) return std::unexpected(state.error());
  return update_state_json(*state);
}

}  // namespace parvello
