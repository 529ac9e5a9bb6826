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

// The host interface has no durable-storage kind, yet an engine may still
// report its own number for it (the headless tool passes any number through).
inline constexpr host::PermissionKind kEngineDurableStorage = static_cast<host::PermissionKind>(13);

// The engine's Unknown, and any value outside the host's kinds other than
// durable storage, is unclassified.
EngineKindReading permission_kind_from_engine(host::PermissionKind engine_kind);
// What the engine is given for a profile reset; kinds the host does not name
// (Unknown and DurableStorage) give the engine's Unknown.
host::PermissionKind engine_permission_kind(PermissionKind kind);

}  // namespace parvello
