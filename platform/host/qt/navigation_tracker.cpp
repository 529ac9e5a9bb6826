#include "platform/host/qt/navigation_tracker.h"

#include "platform/host/qt/qt_strings.h"

namespace parvello::host::qt {

NavigationInitiator NavigationTracker::initiator_of(QWebEnginePage::NavigationType type) {
  if (type == QWebEnginePage::NavigationTypeTyped) return NavigationInitiator::Browser;
  const bool step = type == QWebEnginePage::NavigationTypeBackForward || type == QWebEnginePage::NavigationTypeReload;
  if (step && asked_steps_ > 0) {
    --asked_steps_;
    return NavigationInitiator::Browser;
  }
  return NavigationInitiator::Page;
}

void NavigationTracker::loading_changed(QWebEngineLoadingInfo::LoadStatus status, const QUrl& url) {
  if (status == QWebEngineLoadingInfo::LoadStartedStatus) {
    in_flight_ = url;
    return;
  }
  // A step the browser asked for and no navigation took by the end of a load
  // is not the browser's any more. The navigation in flight stays: the engine
  // reports a load that a new navigation cut short under the new one's
  // address, before that one commits.
  asked_steps_ = 0;
}

DocumentCommitted NavigationTracker::committed(const QUrl& url) {
  const bool navigation = in_flight_ == url;
  if (navigation) in_flight_.reset();
  return DocumentCommitted{ss(url.toString()), !navigation};
}

}  // namespace parvello::host::qt
