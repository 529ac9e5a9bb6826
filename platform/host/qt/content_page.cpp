#include "platform/host/qt/content_page.h"

#include "platform/host/qt/qt_engine.h"
#include "platform/host/qt/qt_mappings.h"
#include "platform/host/qt/qt_strings.h"

namespace parvello::host::qt {

bool ContentPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool main_frame) {
  if (!engine_) return false;
  // Unknown schemes reach this page without a user gesture too (see
  // create_content_webview); one accepted here would be opened on the desktop.
  const bool engine_loads = engine_loads_scheme(ss(url.scheme()));
  if (!main_frame) return engine_loads;
  engine_->nav_starting_id();
  const NavigationInitiator initiator = engine_->navigation().initiator_of(type);
  // An address the engine does not load may be handed to another program:
  // one input to the page hands over one address at most.
  const UserGesture gesture = engine_->user_gesture(!engine_loads);
  const bool proceeds =
      engine_->raise_navigation_starting(ss(url.toString()), initiator, gesture) == NavigationDecision::Proceed;
  // The hook may have closed the webview, which detaches this page.
  if (proceeds && engine_) engine_->navigation().going_ahead(url);
  return proceeds;
}

}  // namespace parvello::host::qt
