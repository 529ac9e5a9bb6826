#include "src/tab_model/page_ports.h"

namespace parvello {

std::shared_ptr<ContentWebviews> content_webviews_of(const host::AppHost& app) {
  return app.try_state<ContentWebviews>();
}

std::shared_ptr<TabActions> tab_actions_of(const host::AppHost& app) { return app.try_state<TabActions>(); }

}  // namespace parvello
