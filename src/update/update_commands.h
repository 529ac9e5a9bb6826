// The update and What's New commands, registered under their table names by
// `add_update_commands`; the dispatcher hands in the decoded arguments and
// sends the answer each returns. None is guarded. The synchronous ones run
// inside the dispatcher's call on the main thread, `check_for_updates` and
// `install_update` as tasks.
#pragma once

#include <string>

#include "contract/records/update.h"
#include "platform/host/app_host.h"
#include "src/dispatch/dispatcher.h"

namespace parvello {

void add_update_commands(CommandHandlers& handlers);

Answered<UpdateState> get_update_state_command(const host::AppHost& app, const host::Invocation& invocation);
runtime::Task<Answered<UpdateState>> check_for_updates_command(host::AppHost app, const host::Invocation& invocation);
Answered<UpdateState> set_update_auto_check_command(const host::AppHost& app, const host::Invocation& invocation,
                                                    bool enabled);
Answered<UpdateState> skip_update_version_command(const host::AppHost& app, const host::Invocation& invocation,
                                                  std::string version);
Answered<UpdateState> forget_skipped_update_command(const host::AppHost& app, const host::Invocation& invocation);
// install_update_command: install.h
ReleaseNotes whats_new_release_command(const host::AppHost& app, const host::Invocation& invocation);
Answered<WhatsNewState> whats_new_state_command(const host::AppHost& app, const host::Invocation& invocation);
Answered<WhatsNewState> mark_whats_new_seen_command(const host::AppHost& app, const host::Invocation& invocation);

}  // namespace parvello
