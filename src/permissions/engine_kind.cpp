#include "src/permissions/engine_kind.h"

namespace parvello {

EngineKindReading permission_kind_from_engine(int engine_kind) {
  const PermissionKind kind = permission_kind_from_engine_number(engine_kind);
  return {kind, kind == PermissionKind::Unknown};
}

int engine_permission_kind(PermissionKind kind) { return engine_permission_number(kind); }

}  // namespace parvello
