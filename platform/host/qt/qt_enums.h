#pragma once
// Qt's own enums as the host interface's: the one place they are mapped.

#include <QWebEnginePage>
#include <QWebEngineUrlRequestInfo>
#include <optional>
#include <vector>

#include "platform/host/engine.h"

namespace parvello::host::qt {

// What Qt asks for, as permission kinds: a joint audio and video request
// is two kinds.
std::vector<PermissionKind> permission_kinds_of(QWebEnginePage::Feature feature);
// The feature a stored permission of this kind sets; none for the kinds
// Qt never asks about.
std::optional<QWebEnginePage::Feature> feature_of(PermissionKind kind);
ResourceContext resource_context_of(QWebEngineUrlRequestInfo::ResourceType type);

}  // namespace parvello::host::qt
