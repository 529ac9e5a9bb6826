#include "platform/host/qt/navigation_tracker.h"

#include "platform/host/qt/qt_strings.h"

namespace parvello::host::qt {

NavigationKind NavigationTracker::kind_of(QWebEnginePage::NavigationType type) {
  return type == QWebEnginePage::NavigationTypeTyped ? NavigationKind::AddressLoad : NavigationKind::Other;
}

LoadEnd NavigationTracker::end_of(QWebEngineLoadingInfo::LoadStatus status,
                                  QWebEngineLoadingInfo::ErrorDomain domain) {
  switch (status) {
    case QWebEngineLoadingInfo::LoadStoppedStatus: return LoadEnd::Stopped;
    case QWebEngineLoadingInfo::LoadFailedStatus:
      return domain == QWebEngineLoadingInfo::HttpStatusCodeDomain ? LoadEnd::Loaded : LoadEnd::Failed;
    default: return LoadEnd::Loaded;
  }
}

bool NavigationTracker::redirects(QWebEnginePage::NavigationType type) const {
  return type == QWebEnginePage::NavigationTypeRedirect && in_flight_.has_value();
}

void NavigationTracker::going_ahead(const QUrl& url, QWebEnginePage::NavigationType type) {
  // However many redirects there are, the navigation is the one asked for.
  if (!redirects(type)) {
    asked_for_ = url;
    named_ahead_ = false;
  }
  in_flight_ = url;
}

void NavigationTracker::loading_changed(QWebEngineLoadingInfo::LoadStatus status, const QUrl& url) {
  if (status != QWebEngineLoadingInfo::LoadStartedStatus) {
    // The navigation in flight stays at a load's end: the engine reports a
    // load that a new navigation cut short under the new one's address,
    // before that one commits.
    return;
  }
  // A load under another address than the navigation in flight's is a
  // navigation that passed no request (about:blank's).
  if (url != in_flight_ && url != asked_for_) {
    asked_for_ = url;
    named_ahead_ = false;
  }
  in_flight_ = url;
}

std::optional<DocumentCommitted> NavigationTracker::committed(const QUrl& url, const QUrl& current_entry) {
  const bool navigation = in_flight_ == url;
  if (navigation && current_entry != url) {
    named_ahead_ = true;
    return std::nullopt;
  }
  if (navigation) {
    in_flight_.reset();
    asked_for_.reset();
    named_ahead_ = false;
  }
  document_ = url;
  return DocumentCommitted{ss(url.toString()), !navigation};
}

std::optional<DocumentCommitted> NavigationTracker::caught_up(const QUrl& current_entry) {
  if (!named_ahead_ || in_flight_ != current_entry) return std::nullopt;
  return committed(current_entry, current_entry);
}

bool NavigationTracker::answered_by_download(const QUrl& url) {
  if (in_flight_ != url) return false;
  in_flight_.reset();
  named_ahead_ = false;
  return true;
}

}  // namespace parvello::host::qt
