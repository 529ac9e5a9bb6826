// The one place that knows how the host's web engine names a permission
// kind: its number to our kind and back.
#pragma once

#include "src/permissions/permission_kind.h"

namespace parvello {

// What the engine reported: the kind, and whether the engine's value named
// none of ours (it is then Unknown and always asked).
struct EngineKindReading {
  PermissionKind kind = PermissionKind::Unknown;
  bool unclassified = false;
};

EngineKindReading permission_kind_from_engine(int engine_kind);
// What the engine is given for a profile reset; Unknown gives the engine's "unknown".
int engine_permission_kind(PermissionKind kind);

}  // namespace parvello
