/*
 * Translates Qt WebEngine's permission features and resource types to the host interface's enums,
 * and permission kinds back to features. Each function is a stateless switch with a fallback for
 * values it does not list. QtEngine uses the two permission mappings in opposite directions, for
 * asking and for storing decisions.
 */
#include "platform/host/qt/qt_enums.h"

namespace parvello::host::qt {

// The list is never empty, which callers that count down its answers rely on; an unlisted feature
// is still asked about, as Unknown.
std::vector<PermissionKind> permission_kinds_of(QWebEnginePage::Feature feature) {
  switch (feature) {
    case QWebEnginePage::Notifications: return {PermissionKind::Notifications};
    case QWebEnginePage::Geolocation: return {PermissionKind::Geolocation};
    case QWebEnginePage::MediaAudioCapture: return {PermissionKind::Microphone};
    case QWebEnginePage::MediaVideoCapture: return {PermissionKind::Camera};
    case QWebEnginePage::MediaAudioVideoCapture: return {PermissionKind::Camera, PermissionKind::Microphone};
    default: return {PermissionKind::Unknown};
  }
}

// Not a full inverse: Camera gives video capture alone, and no kind gives the joint audio and
// video feature.
std::optional<QWebEnginePage::Feature> feature_of(PermissionKind kind) {
  switch (kind) {
    case PermissionKind::Microphone: return QWebEnginePage::MediaAudioCapture;
    case PermissionKind::Camera: return QWebEnginePage::MediaVideoCapture;
    case PermissionKind::Geolocation: return QWebEnginePage::Geolocation;
    case PermissionKind::Notifications: return QWebEnginePage::Notifications;
    default: return std::nullopt;
  }
}

// Several engine types share one context, so a frame inside a page counts as a Document just as
// the main frame does.
ResourceContext resource_context_of(QWebEngineUrlRequestInfo::ResourceType type) {
  using R = QWebEngineUrlRequestInfo;
  switch (type) {
    case R::ResourceTypeMainFrame:
    case R::ResourceTypeSubFrame: return ResourceContext::Document;
    case R::ResourceTypeStylesheet: return ResourceContext::Stylesheet;
    case R::ResourceTypeImage:
    case R::ResourceTypeFavicon: return ResourceContext::Image;
    case R::ResourceTypeMedia: return ResourceContext::Media;
    case R::ResourceTypeFontResource: return ResourceContext::Font;
    case R::ResourceTypeScript:
    case R::ResourceTypeWorker:
    case R::ResourceTypeSharedWorker:
    case R::ResourceTypeServiceWorker: return ResourceContext::Script;
    case R::ResourceTypeXhr: return ResourceContext::XmlHttpRequest;
    case R::ResourceTypePing:
    case R::ResourceTypeCspReport: return ResourceContext::Ping;
    default: return ResourceContext::Other;
  }
}

}  // namespace parvello::host::qt
