// The one place that knows how the host's web engine names a permission
// kind: its kind to ours and back.
#pragma once

#include "platform/host/engine.h"
#include "src/permissions/permission_kind.h"

namespace parvello {

// What the engine reported: the kind, and whether the engine's value named
// none of ours (it is then Unknown and always asked).
struct EngineKindReading {
  PermissionKind kind = PermissionKind::Unknown;
  bool unclassified = false;
};

// The engine's Unknown, and any value outside the host's kinds, is unclassified.
EngineKindReading permission_kind_from_engine(host::PermissionKind engine_kind);
// What the engine is given for a profile reset; our Unknown gives the engine's.
host::PermissionKind engine_permission_kind(PermissionKind kind);

}  // namespace parvello
