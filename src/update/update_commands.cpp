#include "src/update/update_commands.h"

#include "src/run_state/run_record.h"
#include "src/store/store.h"
#include "src/update/install.h"
#include "src/update/update_check.h"
#include "src/update/update_runtime.h"
#include "src/update/update_state.h"
#include "src/update/whats_new.h"

namespace parvello {

namespace {

void answer(host::Invocation& invocation, host::CommandResult result) {
  host::answer_command(invocation.resolver, std::move(result));
}

// Replaces the skipped version, then saves the settings; a failed save is
// undone and answers its text.
std::expected<void, std::string> set_skipped_version(Store& store, std::optional<Version> version) {
  return answer_of(store.change_settings([&](SettingsFile& settings, StoreEdit& edit) {
    settings.update.skipped_version = std::move(version);
    edit.save = true;
  }));
}

// Runs `f(store)` with the Store, or answers that it is missing.
template <class F>
void with_store(const host::AppHost& app, host::Invocation& invocation, std::string_view command, F&& f) {
  auto store = update_store(app);
  if (!store) return answer(invocation, std::unexpected(host::state_not_managed_text("store", command)));
  answer(invocation, f(*store));
}

std::optional<std::string> previous_version(const host::AppHost& app) {
  auto handle = app.try_state<RunStateHandle>();
  return handle ? previous_run_record(*handle).version : std::nullopt;
}

}  // namespace

void get_update_state_command(const host::AppHost& app, host::Invocation invocation) {
  answer(invocation, answer_update_state(update_state_snapshot(app)));
}

runtime::Task<void> check_for_updates_command(host::AppHost app, host::Invocation invocation) {
  auto state = co_await run_update_check(app);
  // None: a check was running; the answer shows it running, with the
  // status of the one before.
  answer(invocation, state ? answer_update_state(*state) : answer_update_state(update_state_snapshot(app)));
}

void set_update_auto_check_command(const host::AppHost& app, host::Invocation invocation, bool enabled) {
  with_store(app, invocation, "set_update_auto_check", [&](Store& store) -> host::CommandResult {
    auto saved = answer_of(store.change_settings([&](SettingsFile& settings, StoreEdit& edit) {
      settings.update.auto_check = enabled;
      edit.save = true;
    }));
    if (!saved) return std::unexpected(std::move(saved.error()));
    return answer_update_state(update_state_snapshot(app));
  });
}

void skip_update_version_command(const host::AppHost& app, host::Invocation invocation, std::string version) {
  auto parsed = parse_version(version);
  // The text as received, untrimmed.
  if (!parsed) return answer(invocation, std::unexpected(unknown_version_error(version)));
  with_store(app, invocation, "skip_update_version", [&](Store& store) -> host::CommandResult {
    if (auto saved = set_skipped_version(store, std::move(*parsed)); !saved) return std::unexpected(saved.error());
    return answer_update_state(update_state_snapshot(app));
  });
}

void forget_skipped_update_command(const host::AppHost& app, host::Invocation invocation) {
  with_store(app, invocation, "forget_skipped_update", [&](Store& store) -> host::CommandResult {
    if (auto saved = set_skipped_version(store, std::nullopt); !saved) return std::unexpected(saved.error());
    return answer_update_state(update_state_snapshot(app));
  });
}

void whats_new_release_command(const host::AppHost&, host::Invocation invocation) {
  answer(invocation, release_notes());
}

void whats_new_state_command(const host::AppHost& app, host::Invocation invocation) {
  with_store(app, invocation, "whats_new_state",
             [&](Store& store) -> host::CommandResult { return whats_new_state_of(store, previous_version(app)); });
}

void mark_whats_new_seen_command(const host::AppHost& app, host::Invocation invocation) {
  with_store(app, invocation, "mark_whats_new_seen",
             [&](Store& store) -> host::CommandResult { return mark_whats_new_seen(store, previous_version(app)); });
}

}  // namespace parvello
