// The hooks' hand-off to the sign-in service, through its managed handler.
#include "src/browser/content_webview.h"

namespace parvello {

void handle_sign_in_callback_url(const host::AppHost& app, const std::string& callback_url) {
  if (auto handler = app.try_state<SignInCallbackHandler>(); handler && handler->handle) {
    handler->handle(app, callback_url);
  }
}

}  // namespace parvello
