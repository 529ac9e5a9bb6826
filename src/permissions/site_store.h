// The site stores: per origin key text, the stored decision of each kind.
// The persistent store is saved to permissions.json in the data directory;
// the private store (every private window together) lives in memory only.
//
// Each store has one mutex around its map, held only to read, copy or change
// it: never while the file is written, an engine is called, an event is sent
// or another lock is taken. A change whose save fails is undone: the map goes
// back to what the file holds, one line is logged, and the change answers
// "could not save <path>: <reason>". Every write reports to the store's one
// save watch (`watch_saves`): once when the file stops being saved (or its
// reason changes), and once when a save goes through again.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/fs/unusable_file.h"
#include "src/permissions/permission_kind.h"
#include "src/permissions/site_origin.h"

namespace parvello {

using SiteDecisions = std::map<PermissionKind, PermissionState>;
// Sorted by key text in byte order, decisions by kind value. What a file
// held is kept as it was: ask entries, Unknown and keys that are not
// canonical key texts included.
using SiteMap = std::map<std::string, SiteDecisions>;

inline constexpr std::string_view kPermissionFileName = "permissions.json";

// Told that permissions.json stopped being saved (`failure`: the text the
// change answers) or its reason changed, and that it is saved again
// (`failure` empty). Called under the store's save lock, so the reports come
// in the order of the writes; it must not call into the store.
using SiteSaveWatch = std::function<void(const std::optional<std::string>& failure)>;

class SiteStore {
 public:
  // `directory`: where permissions.json is written; none for the private
  // store. `keep_damaged_file`: the file there exists but was not loaded, so
  // a copy of it is kept before the first save replaces it.
  explicit SiteStore(std::optional<std::filesystem::path> directory, SiteMap sites = {},
                     bool keep_damaged_file = false);
  SiteStore(const SiteStore&) = delete;
  SiteStore& operator=(const SiteStore&) = delete;

  const std::optional<std::filesystem::path>& directory() const { return directory_; }

  // Sets the one watch every write reports to.
  void watch_saves(SiteSaveWatch watch);

  // Runs f(const SiteMap&) under the store's mutex.
  template <class F>
  auto with_sites(F&& f) {
    std::lock_guard lock(mutex_);
    return f(std::as_const(sites_));
  }

  // Runs f(SiteMap&, bool& save) under the store's mutex; when f sets `save`
  // the whole map is written to permissions.json (when the store has a
  // directory). The copy and its place in the order of writes are taken
  // under the mutex, the write happens after it is released, so an older copy
  // never lands after a newer one. Changes and their saves run one after the
  // other, so a failed save puts back exactly what the file holds.
  template <class F>
  auto change(F&& f) -> std::expected<decltype(f(std::declval<SiteMap&>(), std::declval<bool&>())), std::string> {
    std::lock_guard save_lock(save_mutex_);
    std::unique_lock lock(mutex_);
    bool save = false;
    auto result = f(sites_, save);
    if (!save) return result;
    if (auto saved = save_locked(lock); !saved) return std::unexpected(std::move(saved.error()));
    return result;
  }

 private:
  // With the save lock and the map lock held; releases the map lock.
  std::expected<void, std::string> save_locked(std::unique_lock<std::mutex>& lock);
  // Tells the watch when the outcome differs from the last write's. Under the save lock.
  void note_write(std::optional<std::string> failure);

  std::optional<std::filesystem::path> directory_;
  std::mutex save_mutex_;  // taken before `mutex_`, by changes only
  std::mutex mutex_;
  SiteMap sites_;
  SiteMap on_disk_;  // what the file holds; under save_mutex_
  std::optional<std::string> failure_;  // why the last write failed, while writes fail; under save_mutex_
  std::mutex watch_mutex_;              // guards watch_, taken under save_mutex_
  SiteSaveWatch watch_;
  // permissions.json in `directory_`; none for the private store.
  std::unique_ptr<fs::UnusableFile> file_;
};

// The two managed states; each holds its store.
struct SitePermissionStore {
  std::shared_ptr<SiteStore> store;
};
struct PrivateSitePermissions {
  std::shared_ptr<SiteStore> store;
};

// The stored state, or the kind's default when nothing is stored.
PermissionState effective_state(const SiteMap& sites, const std::string& key, PermissionKind kind);

// Each changer answers the text of a failed save, after which nothing changed.

// Stores allow or block, or removes the decision for ask (and the origin
// when it has none left). Unknown is never stored. Saves when the effective
// state changed; answers whether it did.
std::expected<bool, std::string> set_site_permission_state(SiteStore& store, const SiteOrigin& origin,
                                                           PermissionKind kind, PermissionState state);
// Removes the origin with all its decisions; saves when it was there.
std::expected<void, std::string> forget_site(SiteStore& store, const SiteOrigin& origin);
// Copies of all key texts, in map order.
std::vector<std::string> site_origins(SiteStore& store);
// Empties the store; saves when it held an origin. The key texts it held.
std::expected<std::vector<std::string>, std::string> clear_site_permissions(SiteStore& store);
// The effective state of one origin text and kind, under the mutex.
PermissionState stored_effective_state(SiteStore& store, const std::string& key, PermissionKind kind);

}  // namespace parvello
