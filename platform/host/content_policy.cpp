/*
 * Accepts an address only when main-frame and origin conditions hold together.
 */
#include "platform/host/content_policy.h"

namespace parvello::host {

bool chrome_page_accepts(std::string_view url_origin, std::string_view app_origin, bool main_frame) {
  return main_frame && url_origin == app_origin;
}

}  // namespace parvello::host
