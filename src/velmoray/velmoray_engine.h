// The ad blocker's filter engine: the list files it is built from, the text
// they make, and the managed `Velmoray` state that holds the engine in use.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "platform/filter/filter.h"

namespace parvello::velmoray {

// One public filter list: its name (which names the cached file too) and
// its path on the filter-list host.
struct ListSource {
  std::string_view name;
  std::string_view path;
};

inline constexpr std::array<ListSource, 2> kListSources{{
    {"easylist", "/easylist/easylist.txt"},
    {"easyprivacy", "/easylist/easyprivacy.txt"},
}};

// The feature's folder inside the data directory, and the local list in it
// that the program only reads.
inline constexpr std::string_view kDirectoryName = "velmoray";
inline constexpr std::string_view kLocalListFile = "tabrinhold.txt";

// "<name>.txt" and "<name>.tmp" in the folder.
std::filesystem::path cached_list_path(const std::filesystem::path& dir, std::string_view name);
std::filesystem::path temporary_list_path(const std::filesystem::path& dir, std::string_view name);

// Rules built into every engine, ahead of the local list: CRLF line ends,
// the last line included.
std::string_view builtin_additions();

// A text that can be a filter list: UTF-8, beginning with "[Adblock" or "!".
// Every download is held to it, so a cached copy that fails it is damaged.
bool looks_like_filter_list(std::string_view text);

// The whole list text: each cached list that reads as UTF-8 with one LF
// after it (also when empty), the built-in additions, then LF and the local
// list as it is. Unreadable or non-UTF-8 files add nothing. With
// `lists_loaded`, also the number of cached lists in it that look like
// filter lists.
std::string velmoray_engine_text(const std::filesystem::path& dir, std::size_t* lists_loaded = nullptr);

// The engine built from that text. Never fails: every file is optional.
filter::Engine build_velmoray_engine(const std::filesystem::path& dir, std::size_t* lists_loaded = nullptr);

// The engine in use, behind a reader-writer lock. The engine is never
// changed in place: a refresh exchanges it whole under the write lock.
struct Velmoray {
  explicit Velmoray(filter::Engine engine, std::size_t lists_loaded = 0)
      : engine_(std::make_shared<filter::Engine>(std::move(engine))), lists_loaded_(lists_loaded) {}
  // Moved once into the managed state, before anyone can hold its lock.
  Velmoray(Velmoray&& other) noexcept
      : engine_(std::move(other.engine_)),
        lists_loaded_(other.lists_loaded_.load()),
        next_refresh_unix_ms_(other.next_refresh_unix_ms_.load()) {}

  // Runs `query` with the engine under the read lock.
  template <class F>
  decltype(auto) read(F&& query) const {
    std::shared_lock lock(mutex_);
    return std::forward<F>(query)(static_cast<const filter::Engine&>(*engine_));
  }
  // Puts `next` in place under the write lock and hands back the replaced
  // engine, which the caller drops away from the lock.
  std::shared_ptr<filter::Engine> exchange(std::shared_ptr<filter::Engine> next) {
    std::unique_lock lock(mutex_);
    engine_.swap(next);
    return next;
  }

  // How many public lists the engine in use was built from: 0 while only the
  // built-in rules (and the local list) are loaded.
  std::size_t lists_loaded() const { return lists_loaded_.load(); }
  void set_lists_loaded(std::size_t count) { lists_loaded_.store(count); }
  // When the refresh task tries next (Unix ms; now while a pass runs, 0
  // before its first pass), so the interface can tell the user.
  std::int64_t next_refresh_unix_ms() const { return next_refresh_unix_ms_.load(); }
  void set_next_refresh_unix_ms(std::int64_t at) { next_refresh_unix_ms_.store(at); }

 private:
  mutable std::shared_mutex mutex_;
  std::shared_ptr<filter::Engine> engine_;
  std::atomic<std::size_t> lists_loaded_;
  std::atomic<std::int64_t> next_refresh_unix_ms_{0};
};

}  // namespace parvello::velmoray
