// The commands that answer prompts and change decisions (answer_permission,
// set_site_permission, reset_site_permission) and the caller window's list
// of waiting prompts (permission_prompts).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/host/app_host.h"

namespace parvello {

inline constexpr std::string_view kRequestNoLongerWaiting = "that request is no longer waiting";

// Handlers; the dispatcher hands each its arguments decoded.
runtime::Task<void> answer_permission_command(host::AppHost app, host::Invocation inv, std::uint64_t id,
                                              std::string answer);
runtime::Task<void> set_site_permission_command(host::AppHost app, host::Invocation inv, std::string origin,
                                                std::string kind, std::string state);
runtime::Task<void> reset_site_permission_command(host::AppHost app, host::Invocation inv, std::string origin,
                                                  std::string kind);
void permission_prompts_command(const host::AppHost& app, host::Invocation inv);

}  // namespace parvello
