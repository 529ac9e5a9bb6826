// The Store: settings, history, bookmarks, recently closed tabs and downloads, each in a
// JSON file of its own in the data directory and behind a lock of its own.
//
// Lock rule: a lock guards only its own part, is held only to copy, read or
// change that part, and no code holds two of them at once. Files are written
// and events sent with no part lock held; a snapshot takes a write ticket in
// the same hold as its copy, so an older copy never replaces a newer file.
//
// Saves: each part also has a save lock, taken by a change before its part
// lock and held until its file is written, so the changes of one part are
// saved one after the other. A change whose save fails is undone: the part
// goes back to what its file holds, one log line says what failed, and the
// change answers a SaveError. The recently closed tabs are the exception:
// their list keeps the change (a closed tab can still be reopened in this
// run) and is written again by the next save; a change that leaves their
// file as it is writes nothing, and a run of failed writes logs one line
// (again only when the reason changes). Readers never wait for a save.
//
// Every write of every part, whatever change asked for it, reports to the
// one save watch (`watch_saves`): a failure when a file stops being saved or
// its reason changes, and the first success after it. That is how the user
// hears of a file that cannot be saved.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/fs/unusable_file.h"
#include "platform/fs/write_json_atomic.h"
#include "src/store/closed_tabs.h"
#include "src/store/downloads.h"
#include "src/store/store_types.h"

namespace parvello {

enum class StoreFile : std::uint8_t { Settings, History, Bookmarks, ClosedTabs, Downloads };

std::string_view store_file_name(StoreFile file);

// Passed to a change: set `save` when the part was changed and must be written.
struct StoreEdit {
  bool save = false;
};

// A change that could not be saved, and was undone.
struct SaveError {
  std::filesystem::path path;
  std::string reason;  // the step and the system's reason
  // "could not save <path>: <reason>": the answer of a command and the log line.
  std::string message() const;
};

// Told that a file stopped being saved (`failure`: the SaveError's message)
// or its reason changed, and that it is saved again (`failure` empty). Called
// on the thread that wrote the file, under that part's save lock, so one
// file's reports come in the order of its writes; it must not call into the
// Store.
using SaveWatch = std::function<void(StoreFile file, const std::optional<std::string>& failure)>;

// What a change gives: f's result, or the failed save.
template <class R>
using Saved = std::expected<R, SaveError>;

// What a command that changes the Store answers: its result, or the text of
// the failed save.
template <class T>
using StoreAnswer = std::expected<T, std::string>;

template <class T>
StoreAnswer<T> answer_of(Saved<T> saved) {
  if (!saved) return std::unexpected(saved.error().message());
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(*saved);
  }
}

class Store {
 public:
  Store(std::filesystem::path data_dir, SettingsFile settings, std::vector<HistoryEntry> history,
        BookmarksFile bookmarks, std::vector<ClosedTab> closed_tabs, DownloadsFile downloads = {});
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  const std::filesystem::path& data_dir() const noexcept { return data_dir_; }
  std::filesystem::path file_path(StoreFile file) const;

  // Runs f(const Part&) under the part's lock. f must not call into the Store.
  template <class F> decltype(auto) read_settings(F&& f) { return read(settings_, std::forward<F>(f)); }
  template <class F> decltype(auto) read_history(F&& f) { return read(history_, std::forward<F>(f)); }
  template <class F> decltype(auto) read_bookmarks(F&& f) { return read(bookmarks_, std::forward<F>(f)); }
  template <class F> decltype(auto) read_closed_tabs(F&& f) { return read(closed_tabs_, std::forward<F>(f)); }
  template <class F> decltype(auto) read_downloads(F&& f) { return read(downloads_, std::forward<F>(f)); }

  // Runs f(Part&, StoreEdit&) under the part's lock. When f sets edit.save,
  // the part is copied in the same hold and its file written after release;
  // when that write fails, the part is put back as its file holds it (but
  // for the closed tabs, which keep the change) and the answer is the
  // SaveError. Gives Saved<R> for f's result R. The closed tabs' file is
  // written only when what it holds changes.
  template <class F> decltype(auto) change_settings(F&& f) { return change(settings_, std::forward<F>(f)); }
  template <class F> decltype(auto) change_history(F&& f) { return change(history_, std::forward<F>(f)); }
  template <class F> decltype(auto) change_bookmarks(F&& f) { return change(bookmarks_, std::forward<F>(f)); }
  template <class F> decltype(auto) change_closed_tabs(F&& f) { return change(closed_tabs_, std::forward<F>(f)); }
  template <class F> decltype(auto) change_downloads(F&& f) { return change(downloads_, std::forward<F>(f)); }

  // True while the closed-tab list holds a record that closed.json lacks (a
  // close whose save failed): the tab is then in no file but the session's.
  bool closed_tabs_unsaved();

  // Sets the one watch every write reports to; the files that cannot be
  // saved at that moment are reported to it at once.
  void watch_saves(SaveWatch watch);

  // Load bookkeeping: the file exists but could not be used, so its bytes are
  // copied aside (<name>.json.corrupt-<unix ms>) before it is first replaced.
  void mark_unusable(StoreFile file);
  bool has_pending_copy(StoreFile file) const;

  // The first run was finished in this process but its flag could not be
  // saved: it holds until the process ends, whatever the settings file says
  // (a later failed save puts the settings back to the file).
  void finish_first_run_unsaved() noexcept { first_run_finished_unsaved_.store(true); }
  bool first_run_finished_unsaved() const noexcept { return first_run_finished_unsaved_.load(); }

 private:
  template <class T>
  struct Part {
    Part(StoreFile f, const std::filesystem::path& path, T v)
        : file(f), kept(path), value(std::move(v)), on_disk(value) {}
    const StoreFile file;
    fs::UnusableFile kept;
    std::mutex save_mutex;  // taken before `mutex`, by changes only
    std::mutex mutex;
    T value;
    T on_disk;  // what the file holds; under save_mutex
    // Why the last write failed, while the writes fail; under save_mutex.
    std::optional<std::string> failure;
  };

  template <class T, class F>
  decltype(auto) read(Part<T>& part, F&& f) {
    std::lock_guard lock(part.mutex);
    return std::forward<F>(f)(std::as_const(part.value));
  }

  template <class T, class F>
  auto change(Part<T>& part, F&& f) {
    std::lock_guard save_lock(part.save_mutex);
    std::unique_lock lock(part.mutex);
    StoreEdit edit;
    using R = decltype(std::forward<F>(f)(part.value, edit));
    if constexpr (std::is_void_v<R>) {
      std::forward<F>(f)(part.value, edit);
      return finish(part, lock, edit);
    } else {
      R result = std::forward<F>(f)(part.value, edit);
      if (auto saved = finish(part, lock, edit); !saved) return Saved<R>(std::unexpected(std::move(saved.error())));
      return Saved<R>(std::move(result));
    }
  }

  // Saves the part when asked. Called with the save lock and the part lock
  // held; gives the part lock back released.
  template <class T>
  Saved<void> finish(Part<T>& part, std::unique_lock<std::mutex>& lock, const StoreEdit& edit) {
    if (!edit.save) return {};
    T copy = part.value;
    if constexpr (std::is_same_v<T, ClosedTabs>) {
      if (same_closed_tabs_file(copy, part.on_disk)) {
        part.on_disk = std::move(copy);
        return {};
      }
    }
    auto ticket = fs::take_write_ticket(file_path(part.file));
    lock.unlock();
    auto written = write(part, serialize_part(copy), std::move(ticket));
    if (written) {
      part.on_disk = std::move(copy);
      return {};
    }
    // A closed tab's record stays in memory, to be reopened or saved later.
    if constexpr (std::is_same_v<T, ClosedTabs>) return std::unexpected(std::move(written.error()));
    // The save lock kept every other change out, so the part still holds
    // exactly the copy that failed: put the file's content back.
    lock.lock();
    part.value = part.on_disk;
    lock.unlock();
    return std::unexpected(std::move(written.error()));
  }

  static std::string serialize_part(const SettingsFile& v);
  static std::string serialize_part(const std::vector<HistoryEntry>& v);
  static std::string serialize_part(const BookmarksFile& v);
  static std::string serialize_part(const ClosedTabs& v);
  static std::string serialize_part(const DownloadsFile& v);

  // Writes the file (keeping an unusable one aside first), logs a failure
  // (for the closed tabs once per run of failures) and reports the outcome
  // to the save watch. Under the part's save lock.
  template <class T>
  Saved<void> write(Part<T>& part, const std::string& bytes, fs::WriteTicket ticket) {
    auto written = write_file(part.kept, bytes, std::move(ticket));
    note_write(part.file, part.failure, written, std::is_same_v<T, ClosedTabs>);
    return written;
  }
  Saved<void> write_file(fs::UnusableFile& kept, const std::string& bytes, fs::WriteTicket ticket);
  void note_write(StoreFile file, std::optional<std::string>& failure, const Saved<void>& written, bool log_once);
  // Runs f on every part.
  template <class F>
  void for_each_part(F&& f) {
    f(settings_);
    f(history_);
    f(bookmarks_);
    f(closed_tabs_);
    f(downloads_);
  }
  fs::UnusableFile& kept_of(StoreFile file);
  const fs::UnusableFile& kept_of(StoreFile file) const;

  const std::filesystem::path data_dir_;
  Part<std::vector<HistoryEntry>> history_;
  Part<BookmarksFile> bookmarks_;
  Part<ClosedTabs> closed_tabs_;
  Part<SettingsFile> settings_;
  Part<DownloadsFile> downloads_;
  std::atomic<bool> first_run_finished_unsaved_{false};
  std::mutex watch_mutex_;  // guards watch_, taken under a part's save lock
  SaveWatch watch_;
};

// Reads the files of the data directory; never fails. A file that is missing
// or unusable gives its part's defaults. A settings file without the first-run
// key is saved at once; a failure of that save is logged, and the settings
// stay as read.
std::unique_ptr<Store> load_store(const std::filesystem::path& data_dir);

}  // namespace parvello
