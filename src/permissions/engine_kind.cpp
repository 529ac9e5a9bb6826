/*
 * Translates permission kinds between the host engine and this program by scanning one table of
 * pairs, in either direction. A kind appears at most once on each side, so translating there and
 * back returns the same kind. A new kind needs one row here to work both ways.
 */
#include "src/permissions/engine_kind.h"

#include <utility>

namespace parvello {

namespace {

using EngineKind = host::PermissionKind;

// Every kind the host names, with ours; the one table both directions read.
constexpr std::pair<PermissionKind, EngineKind> kEngineKinds[] = {
    {PermissionKind::Camera, EngineKind::Camera},
    {PermissionKind::Microphone, EngineKind::Microphone},
    {PermissionKind::Geolocation, EngineKind::Geolocation},
    {PermissionKind::Notifications, EngineKind::Notifications},
    {PermissionKind::ClipboardRead, EngineKind::ClipboardRead},
    {PermissionKind::LocalFonts, EngineKind::LocalFonts},
    {PermissionKind::OtherSensors, EngineKind::OtherSensors},
    {PermissionKind::Midi, EngineKind::MidiSystemExclusiveMessages},
    {PermissionKind::Autoplay, EngineKind::Autoplay},
    {PermissionKind::WindowManagement, EngineKind::WindowManagement},
    {PermissionKind::FileReadWrite, EngineKind::FileReadWrite},
    {PermissionKind::AutomaticDownloads, EngineKind::MultipleAutomaticDownloads},
    {PermissionKind::DurableStorage, EngineKind::DurableStorage},
};

}  // namespace

// A match returns the paired kind with the flag off, so MidiSystemExclusiveMessages gives Midi and
// false. Falling off the end gives Unknown and true.
EngineKindReading permission_kind_from_engine(EngineKind engine_kind) {
  for (const auto& [kind, engine] : kEngineKinds) {
    if (engine == engine_kind) return {kind, false};
  }
  return {PermissionKind::Unknown, true};
}

// Our Unknown has no row, so it reaches the final return like any other unmatched value.
EngineKind engine_permission_kind(PermissionKind kind) {
  for (const auto& [ours, engine] : kEngineKinds) {
    if (ours == kind) return engine;
  }
  return EngineKind::Unknown;
}

}  // namespace parvello
