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

void NavigationTracker::going_ahead(const QUrl& url, QWebEnginePage::NavigationType type) {
  // However many redirects there are, the navigation is the one asked for.
  if (type != QWebEnginePage::NavigationTypeRedirect || !in_flight_) asked_for_ = url;
  in_flight_ = url;
}

void NavigationTracker::loading_changed(QWebEngineLoadingInfo::LoadStatus status, const QUrl& url) {
  if (status == QWebEngineLoadingInfo::LoadStartedStatus) {
    // A load under another address than the navigation in flight's is a
    // navigation that passed no request (about:blank's).
    if (url != in_flight_ && url != asked_for_) asked_for_ = url;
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
  if (navigation) {
    in_flight_.reset();
    asked_for_.reset();
  }
  return DocumentCommitted{ss(url.toString()), !navigation};
}

}  // namespace parvello::host::qt
