// The Store: settings, history, bookmarks and recently closed tabs, each in a
// JSON file of its own in the data directory and behind a lock of its own.
//
// Lock rule: a lock guards only its own part, is held only to copy, read or
// change that part, and no code holds two of them at once. Files are written
// and events sent with no lock held; a snapshot takes a write ticket in the
// same hold as its copy, so an older copy never replaces a newer file.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/fs/write_json_atomic.h"
#include "src/store/store_types.h"

namespace parvello {

enum class StoreFile : std::uint8_t { Settings, History, Bookmarks, ClosedTabs };

std::string_view store_file_name(StoreFile file);

// Passed to a change: set `save` when the part was changed and must be written.
struct StoreEdit {
  bool save = false;
};

class Store {
 public:
  Store(std::filesystem::path data_dir, SettingsFile settings, std::vector<HistoryEntry> history,
        BookmarksFile bookmarks, std::vector<ClosedTab> closed_tabs);
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  const std::filesystem::path& data_dir() const noexcept { return data_dir_; }
  std::filesystem::path file_path(StoreFile file) const;

  // Runs f(const Part&) under the part's lock. f must not call into the Store.
  template <class F> decltype(auto) read_settings(F&& f) { return read(settings_, std::forward<F>(f)); }
  template <class F> decltype(auto) read_history(F&& f) { return read(history_, std::forward<F>(f)); }
  template <class F> decltype(auto) read_bookmarks(F&& f) { return read(bookmarks_, std::forward<F>(f)); }
  template <class F> decltype(auto) read_closed_tabs(F&& f) { return read(closed_tabs_, std::forward<F>(f)); }

  // Runs f(Part&, StoreEdit&) under the part's lock. When f sets edit.save,
  // the part is copied in the same hold and its file written after release.
  template <class F> decltype(auto) change_settings(F&& f) { return change(settings_, std::forward<F>(f)); }
  template <class F> decltype(auto) change_history(F&& f) { return change(history_, std::forward<F>(f)); }
  template <class F> decltype(auto) change_bookmarks(F&& f) { return change(bookmarks_, std::forward<F>(f)); }
  template <class F> decltype(auto) change_closed_tabs(F&& f) { return change(closed_tabs_, std::forward<F>(f)); }

  // Load bookkeeping: the file exists but could not be used, so its bytes are
  // copied aside (<name>.json.corrupt-<unix ms>) before it is first replaced.
  void mark_unusable(StoreFile file);
  bool has_pending_copy(StoreFile file) const;

 private:
  template <class T>
  struct Part {
    Part(StoreFile f, T v) : file(f), value(std::move(v)) {}
    const StoreFile file;
    std::mutex mutex;
    T value;
  };

  template <class T, class F>
  decltype(auto) read(Part<T>& part, F&& f) {
    std::lock_guard lock(part.mutex);
    return std::forward<F>(f)(std::as_const(part.value));
  }

  template <class T, class F>
  decltype(auto) change(Part<T>& part, F&& f) {
    std::unique_lock lock(part.mutex);
    StoreEdit edit;
    using R = decltype(std::forward<F>(f)(part.value, edit));
    if constexpr (std::is_void_v<R>) {
      std::forward<F>(f)(part.value, edit);
      finish(part, lock, edit);
    } else {
      R result = std::forward<F>(f)(part.value, edit);
      finish(part, lock, edit);
      return result;
    }
  }

  template <class T>
  void finish(Part<T>& part, std::unique_lock<std::mutex>& lock, const StoreEdit& edit) {
    if (!edit.save) return;
    T copy = part.value;
    auto ticket = fs::take_write_ticket(file_path(part.file));
    lock.unlock();
    write(part.file, serialize_part(copy), std::move(ticket));
  }

  static std::string serialize_part(const SettingsFile& v);
  static std::string serialize_part(const std::vector<HistoryEntry>& v);
  static std::string serialize_part(const BookmarksFile& v);
  static std::string serialize_part(const std::vector<ClosedTab>& v);

  // Keeps a pending copy of an unusable file, then writes; failures are dropped.
  void write(StoreFile file, std::string bytes, fs::WriteTicket ticket);
  bool keep_unusable_copy(StoreFile file);

  const std::filesystem::path data_dir_;
  Part<std::vector<HistoryEntry>> history_;
  Part<BookmarksFile> bookmarks_;
  Part<std::vector<ClosedTab>> closed_tabs_;
  Part<SettingsFile> settings_;

  std::array<std::atomic<bool>, 4> pending_copy_{};
  std::mutex copy_mutex_;  // leaf lock: only around the copy-aside of an unusable file
};

// Reads the files of the data directory; never fails. A file that is missing
// or unusable gives its part's defaults.
std::unique_ptr<Store> load_store(const std::filesystem::path& data_dir);

}  // namespace parvello
