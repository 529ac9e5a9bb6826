#include "platform/host/qt/chrome_page.h"

#include "platform/host/content_policy.h"

#include "platform/host/qt/qt_backend.h"
#include "platform/host/qt/qt_strings.h"

namespace parvello::host::qt {

bool ChromePage::acceptNavigationRequest(const QUrl& url, NavigationType, bool main_frame) {
  return chrome_page_accepts(origin_of(ss(url.toString())), app_origin_, main_frame);
}

}  // namespace parvello::host::qt
