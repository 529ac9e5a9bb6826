#include "platform/host/qt/content_page.h"

#include "platform/host/qt/qt_engine.h"
#include "platform/host/qt/qt_strings.h"

namespace parvello::host::qt {

bool ContentPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool main_frame) {
  if (!engine_) return false;
  if (!main_frame) return true;
  engine_->nav_starting_id();
  return engine_->raise_navigation_starting(ss(url.toString())) == NavigationDecision::Proceed;
}

}  // namespace parvello::host::qt
