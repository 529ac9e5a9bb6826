/*
 * Builds the permission rows for one site: collects the kinds to show, then turns them into rows
 * one at a time until none are left. Both steps run inside one with_sites call, so all rows come
 * from the same view of the store.
 */
#include "src/permissions/permission_entries.h"

#include <algorithm>

namespace parvello {

std::optional<PermissionEntry> next_permission_entry(std::span<const PermissionKind>& kinds, const SiteMap& sites,
                                                     const std::string& key) {
  while (!kinds.empty()) {
    const PermissionKind kind = kinds.front();
    // The caller's span is shortened before the Unknown check, so a skipped kind is consumed too
    // and the loop moves on.
    kinds = kinds.subspan(1);
    if (kind == PermissionKind::Unknown) continue;
    return PermissionEntry{kind, std::string(permission_kind_label(kind)), effective_state(sites, key, kind),
                           default_permission_state(kind)};
  }
  return std::nullopt;
}

std::vector<PermissionEntry> site_permission_entries(SiteStore& store, const SiteOrigin& origin) {
  const std::string key = site_key(origin);
  return store.with_sites([&](const SiteMap& sites) {
    std::vector<PermissionKind> kinds(kListedPermissionKinds.begin(), kListedPermissionKinds.end());
    if (auto site = sites.find(key); site != sites.end()) {
      for (const auto& [kind, state] : site->second) {
        // Stored kinds already listed are not repeated: a site with Camera and LocalFonts stored
        // gets nine rows, LocalFonts last.
        if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) kinds.push_back(kind);
      }
    }
    std::vector<PermissionEntry> entries;
    // The span points into the vector, so nothing may be added to it from here on.
    std::span<const PermissionKind> rest(kinds);
    while (auto entry = next_permission_entry(rest, sites, key)) entries.push_back(std::move(*entry));
    return entries;
  });
}

}  // namespace parvello
