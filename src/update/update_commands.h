// The update and What's New commands. The dispatcher registers each under
// its table name and hands in the decoded arguments; none is guarded. The
// synchronous ones run inside the dispatcher's call on the main thread,
// `check_for_updates` and `install_update` as tasks.
#pragma once

#include <string>

#include "platform/host/app_host.h"

namespace parvello {

void get_update_state_command(const host::AppHost& app, host::Invocation invocation);
runtime::Task<void> check_for_updates_command(host::AppHost app, host::Invocation invocation);
void set_update_auto_check_command(const host::AppHost& app, host::Invocation invocation, bool enabled);
void skip_update_version_command(const host::AppHost& app, host::Invocation invocation, std::string version);
void forget_skipped_update_command(const host::AppHost& app, host::Invocation invocation);
// install_update_command: install.h
void whats_new_release_command(const host::AppHost& app, host::Invocation invocation);
void whats_new_state_command(const host::AppHost& app, host::Invocation invocation);
void mark_whats_new_seen_command(const host::AppHost& app, host::Invocation invocation);

}  // namespace parvello
