// Stand-ins for the two services the hooks hand work to. The sign-in service
// and the page context menu replace these bodies when they land; until then
// the hand-off ends here and the page's navigation stays cancelled.
#include "src/browser/content_webview.h"

namespace parvello {

void handle_sign_in_callback_url(const host::AppHost&, const std::string&) {}

void show_page_context_menu(const host::AppHost&, const ContextMenuRequest&) {}

}  // namespace parvello
