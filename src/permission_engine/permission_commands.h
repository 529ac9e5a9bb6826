// The commands that answer prompts and change decisions (answer_permission,
// set_site_permission, reset_site_permission) and the caller window's list
// of waiting prompts (permission_prompts).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "contract/records/permissions.h"
#include "platform/host/app_host.h"
#include "src/dispatch/dispatcher.h"

namespace parvello {

inline constexpr std::string_view kRequestNoLongerWaiting = "that request is no longer waiting";

// Registers the four commands below.
void add_permission_commands(CommandHandlers& handlers);

// Handlers; the dispatcher hands each its arguments decoded and sends the
// answer each returns.
runtime::Task<Answered<void>> answer_permission_command(host::AppHost app, const host::Invocation& inv,
                                                        std::uint64_t id, std::string answer);
runtime::Task<Answered<std::vector<PermissionEntry>>> set_site_permission_command(host::AppHost app,
                                                                                  const host::Invocation& inv,
                                                                                  std::string origin,
                                                                                  std::string kind,
                                                                                  std::string state);
runtime::Task<Answered<std::vector<PermissionEntry>>> reset_site_permission_command(host::AppHost app,
                                                                                    const host::Invocation& inv,
                                                                                    std::string origin,
                                                                                    std::string kind);
Answered<std::vector<PermissionPrompt>> permission_prompts_command(const host::AppHost& app, const host::Invocation& inv);

}  // namespace parvello
