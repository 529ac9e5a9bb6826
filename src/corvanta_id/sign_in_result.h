// The `corvanta-id-auth-result` event: the interface's only news of how a
// sign-in ended.
#pragma once

#include <optional>
#include <string>

#include "contract/records/corvanta_id.h"
#include "platform/host/app_host.h"
#include "platform/json/json.h"

namespace parvello::corvanta_id {

void emit_sign_in_result(const host::AppHost& app, const SignInResult& result);
// Sends the outcome (none: success) to every interface and native listener,
// then shows and focuses `main` when it exists.
void report_sign_in_result(const host::AppHost& app, std::optional<std::string> failure);

}  // namespace parvello::corvanta_id
