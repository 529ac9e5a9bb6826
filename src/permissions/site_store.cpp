/*
 * Keeps site decisions in a map and, for a store with a directory, writes the whole map to disk
 * after a change that asks for it. Changers pass a function to SiteStore::change, which takes the
 * save lock and then the map lock and calls save_locked when the function sets its save flag. A
 * failed write puts back the last saved map, and note_write reports only a changed outcome. Reads
 * go through with_sites and take the map lock alone.
 */
#include "src/permissions/site_store.h"

#include "platform/fs/write_json_atomic.h"
#include "platform/log/log.h"
#include "src/permissions/permission_file.h"

namespace parvello {

// on_disk_ copies the member sites_, since the parameter has been moved from by then; this depends
// on sites_ being declared before on_disk_.
SiteStore::SiteStore(std::optional<std::filesystem::path> directory, SiteMap sites, bool keep_damaged_file)
    : directory_(std::move(directory)), sites_(std::move(sites)), on_disk_(sites_) {
  if (!directory_) return;
  file_ = std::make_unique<fs::UnusableFile>(*directory_ / kPermissionFileName);
  if (keep_damaged_file) file_->mark_unusable();
}

std::expected<void, std::string> SiteStore::save_locked(std::unique_lock<std::mutex>& lock) {
  if (!directory_) {
    lock.unlock();
    return {};
  }
  SiteMap copy = sites_;
  fs::WriteTicket ticket = fs::take_write_ticket(*directory_ / kPermissionFileName);
  // From here readers can use the map while the slow write runs; other changes still wait on the
  // save lock.
  lock.unlock();
  // The first save after a damaged file was found keeps a copy of it first,
  // and fails while that copy cannot be made.
  auto written = fs::write_json_atomic(std::move(ticket), serialize_permission_file(copy), *file_);
  if (written) {
    on_disk_ = std::move(copy);
    note_write(std::nullopt);
    return {};
  }
  // The save lock kept every other change out: put the file's content back.
  lock.lock();
  // Replaces the whole map, not just the changed entry: a camera allow on disk is back after a
  // block that could not be saved.
  sites_ = on_disk_;
  lock.unlock();
  const std::string message = "could not save " + file_->path().string() + ": " + written.error().message();
  log::log_line("parvello: " + message);
  note_write(message);
  return std::unexpected(message);
}

void SiteStore::note_write(std::optional<std::string> failure) {
  // Two successes in a row, or two failures with the same text, report once at most. A failure
  // with another text is reported again.
  if (failure_ == failure) return;
  failure_ = std::move(failure);
  std::lock_guard lock(watch_mutex_);
  if (watch_) watch_(failure_);
}

void SiteStore::watch_saves(SiteSaveWatch watch) {
  std::lock_guard lock(watch_mutex_);
  // Nothing is replayed: a watch set while saves are failing hears nothing until the outcome
  // changes.
  watch_ = std::move(watch);
}

PermissionState effective_state(const SiteMap& sites, const std::string& key, PermissionKind kind) {
  if (auto site = sites.find(key); site != sites.end()) {
    if (auto stored = site->second.find(kind); stored != site->second.end()) return stored->second;
  }
  return default_permission_state(kind);
}

std::expected<bool, std::string> set_site_permission_state(SiteStore& store, const SiteOrigin& origin,
                                                           PermissionKind kind, PermissionState state) {
  if (kind == PermissionKind::Unknown) return false;
  const std::string key = site_key(origin);
  return store.change([&](SiteMap& sites, bool& save) {
    const PermissionState before = effective_state(sites, key, kind);
    if (state == PermissionState::Ask) {
      // Looks the site up with find, because the index operator would create an empty origin just
      // to remove a kind from it.
      if (auto site = sites.find(key); site != sites.end()) {
        site->second.erase(kind);
        if (site->second.empty()) sites.erase(site);
      }
    } else {
      sites[key][kind] = state;
    }
    // Compares effective states, not entries. Allow stored for autoplay with nothing there before
    // gives allow on both sides, so the entry stays in memory and no write happens.
    save = effective_state(sites, key, kind) != before;
    return save;
  });
}

std::expected<void, std::string> forget_site(SiteStore& store, const SiteOrigin& origin) {
  const std::string key = site_key(origin);
  auto removed = store.change([&](SiteMap& sites, bool& save) {
    save = sites.erase(key) > 0;
    return save;
  });
  if (!removed) return std::unexpected(std::move(removed.error()));
  return {};
}

std::vector<std::string> site_origins(SiteStore& store) {
  return store.with_sites([](const SiteMap& sites) {
    std::vector<std::string> keys;
    keys.reserve(sites.size());
    for (const auto& [key, decisions] : sites) keys.push_back(key);
    return keys;
  });
}

std::expected<std::vector<std::string>, std::string> clear_site_permissions(SiteStore& store) {
  return store.change([](SiteMap& sites, bool& save) {
    // Empties the live map in one step; the keys are then read from the old one.
    SiteMap old = std::exchange(sites, SiteMap{});
    std::vector<std::string> keys;
    keys.reserve(old.size());
    for (const auto& [key, decisions] : old) keys.push_back(key);
    save = !keys.empty();
    return keys;
  });
}

PermissionState stored_effective_state(SiteStore& store, const std::string& key, PermissionKind kind) {
  return store.with_sites([&](const SiteMap& sites) { return effective_state(sites, key, kind); });
}

}  // namespace parvello
