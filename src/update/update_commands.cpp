/*
 * Answers the update and What's New commands by passing them to the Store, the update check and
 * the notes. Commands that write change one setting, save it and then answer a state read
 * afterwards, so the caller sees the result without asking again. `with_store` turns a missing
 * Store into an error text before a handler's work begins. `add_update_commands` ties the handlers
 * to their command names.
 */
#include "src/update/update_commands.h"

#include <type_traits>

#include "src/run_state/run_record.h"
#include "src/store/store.h"
#include "src/update/install.h"
#include "src/update/update_check.h"
#include "src/update/update_runtime.h"
#include "src/update/update_state.h"
#include "src/update/whats_new.h"

namespace parvello {

namespace {

// Replaces the skipped version, then saves the settings; a failed save is
// undone and answers its text.
std::expected<void, std::string> set_skipped_version(Store& store, std::optional<Version> version) {
  // Skipping and forgetting share this write: a version sets the skip, `nullopt` clears it.
  return answer_of(store.change_settings([&](SettingsFile& settings, StoreEdit& edit) {
    settings.update.skipped_version = std::move(version);
    edit.save = true;
  }));
}

// The answer of `f(store)` with the Store, or that it is missing.
template <class F>
std::invoke_result_t<F&, Store&> with_store(const host::AppHost& app, std::string_view command, F&& f) {
  // The local shared pointer keeps the Store alive while `f` runs. `command` serves the error text
  // alone, and the result type of `f` must accept an unexpected string.
  auto store = update_store(app);
  if (!store) return std::unexpected(host::state_not_managed_text("store", command));
  return f(*store);
}

// None when no run state is managed or when the record has no version. `whats_new_state_of` treats
// both as not updated.
std::optional<std::string> previous_version(const host::AppHost& app) {
  auto handle = app.try_state<RunStateHandle>();
  return handle ? previous_run_record(*handle).version : std::nullopt;
}

// The state a check ended with; none: a check was running, and the answer
// shows it running, with the status of the one before.
Answered<UpdateState> checked_state(const host::AppHost& app, std::optional<UpdateState> state) {
  if (state) return std::move(*state);
  return update_state_snapshot(app);
}

}  // namespace

Answered<UpdateState> get_update_state_command(const host::AppHost& app, const host::Invocation&) {
  // Needs no `with_store`, since the snapshot tests for the Store and the runtime itself.
  return update_state_snapshot(app);
}

// The host is copied into the coroutine's frame and so outlasts the wait. The invocation is a mere
// reference and is left unread.
runtime::Task<Answered<UpdateState>> check_for_updates_command(host::AppHost app, const host::Invocation&) {
  auto state = co_await run_update_check(app);
  co_return checked_state(app, std::move(state));
}

Answered<UpdateState> set_update_auto_check_command(const host::AppHost& app, const host::Invocation&, bool enabled) {
  return with_store(app, "set_update_auto_check", [&](Store& store) -> Answered<UpdateState> {
    // Writes the setting and nothing more: switching it on starts no check.
    auto saved = answer_of(store.change_settings([&](SettingsFile& settings, StoreEdit& edit) {
      settings.update.auto_check = enabled;
      edit.save = true;
    }));
    // A failed save answers its error here, so the caller is never shown a state as if the switch
    // had worked.
    if (!saved) return std::unexpected(std::move(saved.error()));
    return update_state_snapshot(app);
  });
}

Answered<UpdateState> skip_update_version_command(const host::AppHost& app, const host::Invocation&,
                                                  std::string version) {
  // Parsed before the Store is looked up, so a bad text is reported as such even without a Store,
  // and nothing is written for it.
  auto parsed = parse_version(version);
  // The text as received, untrimmed.
  if (!parsed) return std::unexpected(unknown_version_error(version));
  return with_store(app, "skip_update_version", [&](Store& store) -> Answered<UpdateState> {
    // Whatever parses is stored; it is not compared with the version on offer.
    if (auto saved = set_skipped_version(store, std::move(*parsed)); !saved) return std::unexpected(saved.error());
    return update_state_snapshot(app);
  });
}

Answered<UpdateState> forget_skipped_update_command(const host::AppHost& app, const host::Invocation&) {
  return with_store(app, "forget_skipped_update", [&](Store& store) -> Answered<UpdateState> {
    // With nothing skipped this still succeeds: the empty value is written and saved again.
    if (auto saved = set_skipped_version(store, std::nullopt); !saved) return std::unexpected(saved.error());
    return update_state_snapshot(app);
  });
}

// The notes are built in and need no Store, so the answer is plain and has no error case.
ReleaseNotes whats_new_release_command(const host::AppHost&, const host::Invocation&) {
  return release_notes();
}

Answered<WhatsNewState> whats_new_state_command(const host::AppHost& app, const host::Invocation&) {
  return with_store(app, "whats_new_state", [&](Store& store) -> Answered<WhatsNewState> {
    // Two sources meet here: the previous version comes from the run record, the seen version from
    // the settings.
    return whats_new_state_of(store, previous_version(app));
  });
}

Answered<WhatsNewState> mark_whats_new_seen_command(const host::AppHost& app, const host::Invocation&) {
  return with_store(app, "mark_whats_new_seen", [&](Store& store) -> Answered<WhatsNewState> {
    return mark_whats_new_seen(store, previous_version(app));
  });
}

void add_update_commands(CommandHandlers& handlers) {
  // The names given to `with_store` above repeat these by hand for the error texts, so a renamed
  // command has to change in both places.
  handlers.add<"get_update_state">(&get_update_state_command);
  handlers.add<"check_for_updates">(&check_for_updates_command);
  handlers.add<"set_update_auto_check">(&set_update_auto_check_command);
  handlers.add<"skip_update_version">(&skip_update_version_command);
  handlers.add<"forget_skipped_update">(&forget_skipped_update_command);
  handlers.add<"install_update">(&install_update_command);
  handlers.add<"whats_new_release">(&whats_new_release_command);
  handlers.add<"whats_new_state">(&whats_new_state_command);
  handlers.add<"mark_whats_new_seen">(&mark_whats_new_seen_command);
}

}  // namespace parvello
