// The rows of one site's decisions as the interface lists them
// (PermissionEntry, contract/records/permissions.h): eight fixed kinds
// first, then any other stored kind in kind order, never Unknown.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "contract/records/permissions.h"
#include "src/permissions/site_store.h"

namespace parvello {

// The kinds every site lists, in this order.
inline constexpr std::array<PermissionKind, 8> kListedPermissionKinds = {
    PermissionKind::Camera,        PermissionKind::Microphone, PermissionKind::Geolocation,
    PermissionKind::Notifications, PermissionKind::ClipboardRead, PermissionKind::Midi,
    PermissionKind::Autoplay,      PermissionKind::DurableStorage};

// The row of the first kind of `kinds` that is not Unknown, and the kinds
// after it; none when they run out. The caller holds the store's lock.
std::optional<PermissionEntry> next_permission_entry(std::span<const PermissionKind>& kinds, const SiteMap& sites,
                                                     const std::string& key);

std::vector<PermissionEntry> site_permission_entries(SiteStore& store, const SiteOrigin& origin);

}  // namespace parvello
