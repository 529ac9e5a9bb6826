// The `corvanta-id-auth-result` event: the interface's only news of how a
// sign-in ended.
#pragma once

#include <optional>
#include <string>

#include "platform/host/app_host.h"
#include "platform/json/json.h"

namespace parvello::corvanta_id {

struct SignInResult {
  bool success = false;
  std::optional<std::string> message;  // the sentence of a failure
  static constexpr auto json_record() {
    return json::record<SignInResult>("SignInResult", json::required("success", &SignInResult::success),
                                      json::field("message", &SignInResult::message));
  }
};

void emit_sign_in_result(const host::AppHost& app, const SignInResult& result);
// Sends the outcome (none: success) to every interface and native listener,
// then shows and focuses `main` when it exists.
void report_sign_in_result(const host::AppHost& app, std::optional<std::string> failure);

}  // namespace parvello::corvanta_id
