#include "src/corvanta_id/sign_in_result.h"

#include "src/dispatch/event_emit.h"

namespace parvello::corvanta_id {

void emit_sign_in_result(const host::AppHost& app, const SignInResult& result) {
  send_event<"corvanta-id-auth-result">(app, result);
}

void report_sign_in_result(const host::AppHost& app, std::optional<std::string> failure) {
  SignInResult result;
  result.success = !failure;
  result.message = std::move(failure);
  // Every window hears the outcome, also when `main` is gone.
  emit_sign_in_result(app, result);
  if (auto main = app.find_window("main")) {
    (void)main->show();
    (void)main->set_focus();
  }
}

}  // namespace parvello::corvanta_id
