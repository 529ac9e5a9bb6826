#include "src/permissions/site_store.h"

#include "platform/fs/write_json_atomic.h"
#include "src/permissions/permission_file.h"

namespace parvello {

SiteStore::SiteStore(std::optional<std::filesystem::path> directory, SiteMap sites, bool keep_damaged_file)
    : directory_(std::move(directory)), sites_(std::move(sites)) {
  if (!directory_) return;
  file_ = std::make_unique<fs::UnusableFile>(*directory_ / kPermissionFileName);
  if (keep_damaged_file) file_->mark_unusable();
}

void SiteStore::save() {
  if (!directory_) return;
  SiteMap copy;
  fs::WriteTicket ticket;
  {
    std::lock_guard lock(mutex_);
    copy = sites_;
    ticket = fs::take_write_ticket(*directory_ / kPermissionFileName);
  }
  // The first save after a damaged file was found keeps a copy of it first,
  // and writes nothing while that copy cannot be made.
  (void)fs::write_json_atomic(std::move(ticket), serialize_permission_file(copy), *file_);
}

PermissionState effective_state(const SiteMap& sites, const std::string& key, PermissionKind kind) {
  if (auto site = sites.find(key); site != sites.end()) {
    if (auto stored = site->second.find(kind); stored != site->second.end()) return stored->second;
  }
  return default_permission_state(kind);
}

bool set_site_permission_state(SiteStore& store, const SiteOrigin& origin, PermissionKind kind,
                               PermissionState state) {
  if (kind == PermissionKind::Unknown) return false;
  const std::string key = site_key(origin);
  const bool changed = store.with_sites([&](SiteMap& sites) {
    const PermissionState before = effective_state(sites, key, kind);
    if (state == PermissionState::Ask) {
      if (auto site = sites.find(key); site != sites.end()) {
        site->second.erase(kind);
        if (site->second.empty()) sites.erase(site);
      }
    } else {
      sites[key][kind] = state;
    }
    return effective_state(sites, key, kind) != before;
  });
  if (changed) store.save();
  return changed;
}

void forget_site(SiteStore& store, const SiteOrigin& origin) {
  const std::string key = site_key(origin);
  const bool removed = store.with_sites([&](SiteMap& sites) { return sites.erase(key) > 0; });
  if (removed) store.save();
}

std::vector<std::string> site_origins(SiteStore& store) {
  return store.with_sites([](const SiteMap& sites) {
    std::vector<std::string> keys;
    keys.reserve(sites.size());
    for (const auto& [key, decisions] : sites) keys.push_back(key);
    return keys;
  });
}

std::vector<std::string> clear_site_permissions(SiteStore& store) {
  SiteMap old = store.with_sites([](SiteMap& sites) { return std::exchange(sites, SiteMap{}); });
  std::vector<std::string> keys;
  keys.reserve(old.size());
  for (const auto& [key, decisions] : old) keys.push_back(key);
  if (!keys.empty()) store.save();
  return keys;
}

PermissionState stored_effective_state(SiteStore& store, const std::string& key, PermissionKind kind) {
  return store.with_sites([&](const SiteMap& sites) { return effective_state(sites, key, kind); });
}

void save_site_permissions(SiteStore& store) { store.save(); }

}  // namespace parvello
