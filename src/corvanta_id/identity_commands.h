// The commands of the account page: sign-in start and cancel, the account
// status, sign-out and the identity service's pages.
#pragma once

#include <expected>
#include <string>

#include "contract/command_table.h"
#include "contract/records/corvanta_id.h"
#include "platform/host/app_host.h"
#include "platform/runtime/runtime.h"
#include "src/dispatch/dispatcher.h"

namespace parvello::corvanta_id {

// Registers the five account commands below.
void add_identity_commands(CommandHandlers& handlers);

runtime::Task<Answered<void>> begin_login_command(host::AppHost app, const host::Invocation& inv);
runtime::Task<Answered<void>> cancel_login_command(host::AppHost app, const host::Invocation& inv);
runtime::Task<Answered<AccountStatus>> account_status_command(host::AppHost app, const host::Invocation& inv);
runtime::Task<Answered<void>> sign_out_command(host::AppHost app, const host::Invocation& inv);
runtime::Task<Answered<void>> open_corvanta_id_home_command(host::AppHost app, const host::Invocation& inv);

// Opens an identity-service page (a path such as "/id/home") as a new tab of
// the window; the vault's home page shares it. Done or the failure.
runtime::Task<Answered<void>> open_identity_page(host::AppHost app, std::string window_label, std::string path);

// Opens `url` as a new tab of `window_label` (blocking).
std::expected<void, std::string> open_sign_in_tab(const host::AppHost& app, const std::string& window_label,
                                                 const std::string& url);

// The setup step's part: the deep-link listener, this launch's links, and
// the hand-over from content pages.
void wire_sign_in(const host::AppHost& app);

}  // namespace parvello::corvanta_id
