/*
 * Chooses between the caller's text and a fixed marker by privacy alone.
 */
#include "src/tab_model/page_privacy.h"

namespace parvello {

std::string page_address_for_log(PagePrivacy privacy, std::string shown) {
  if (privacy == PagePrivacy::Private) return std::string(kPrivatePageInLog);
  return shown;
}

}  // namespace parvello
