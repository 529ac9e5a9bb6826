// The hooks' hand-offs to services outside the content webview: the sign-in
// service (through its managed handler) and the page context menu (a stand-in
// until the menu lands).
#include "src/browser/content_webview.h"

namespace parvello {

void handle_sign_in_callback_url(const host::AppHost& app, const std::string& callback_url) {
  if (auto handler = app.try_state<SignInCallbackHandler>(); handler && handler->handle) {
    handler->handle(app, callback_url);
  }
}

void show_page_context_menu(const host::AppHost&, const ContextMenuRequest&) {}

}  // namespace parvello
