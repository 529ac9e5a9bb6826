// The Store object, its load, and the writing of its files.
#include "src/store/store.h"

#include <algorithm>
#include <string>

#include "platform/clock/clock.h"
#include "platform/fs/fs.h"
#include "platform/log/log.h"
#include "src/store/bookmarks.h"
#include "src/store/closed_tabs.h"
#include "src/store/downloads.h"
#include "src/store/history.h"
#include "src/store/settings.h"

namespace parvello {
namespace {

// Any failure to read the metadata counts as absent.
bool file_answers(const std::filesystem::path& path) {
  std::error_code ec;
  // The error_code overload reports a failure through ec instead of throwing, so the probe in
  // load_store can go on to the next name.
  const auto status = std::filesystem::status(path, ec);
  return !ec && std::filesystem::exists(status);
}

// Reads one part's file. A missing file gives none; a file that is there but
// cannot be read or parsed also gives none and is marked to be kept aside.
template <class T, class Parse>
std::optional<T> load_part(const std::filesystem::path& path, bool& unusable, Parse parse) {
  const auto bytes = fs::read_file(path);
  if (!bytes) {
    // Only "no such file" leaves the flag false. A file that is there but refuses to be read sets
    // it, so its bytes are kept before a save replaces them.
    unusable = bytes.error() != std::errc::no_such_file_or_directory;
    return std::nullopt;
  }
  auto parsed = parse(*bytes);
  if (!parsed) {
    unusable = true;
    return std::nullopt;
  }
  return std::move(*parsed);
}

}  // namespace

std::string_view store_file_name(StoreFile file) {
  switch (file) {
    case StoreFile::Settings: return "settings.json";
    case StoreFile::History: return "history.json";
    case StoreFile::Bookmarks: return "bookmarks.json";
    case StoreFile::ClosedTabs: return "closed.json";
    case StoreFile::Downloads: return "downloads.json";
  }
  // Reached only with a value outside the enum, since the switch returns for each enumerator.
  return "settings.json";
}

// Members are initialised in the order the class declares them, so data_dir_ must stay declared
// before the parts: file_path reads it while they are built. Each part also starts with on_disk
// equal to the value passed in, which is what a change goes back to if its first save fails.
Store::Store(std::filesystem::path data_dir, SettingsFile settings, std::vector<HistoryEntry> history,
             BookmarksFile bookmarks, std::vector<ClosedTab> closed_tabs, DownloadsFile downloads)
    : data_dir_(std::move(data_dir)),
      history_(StoreFile::History, file_path(StoreFile::History), std::move(history)),
      bookmarks_(StoreFile::Bookmarks, file_path(StoreFile::Bookmarks), std::move(bookmarks)),
      closed_tabs_(StoreFile::ClosedTabs, file_path(StoreFile::ClosedTabs), ClosedTabs{std::move(closed_tabs), {}, 0, 0, 0}),
      settings_(StoreFile::Settings, file_path(StoreFile::Settings), std::move(settings)),
      downloads_(StoreFile::Downloads, file_path(StoreFile::Downloads), std::move(downloads)) {}

std::filesystem::path Store::file_path(StoreFile file) const { return data_dir_ / store_file_name(file); }

fs::UnusableFile& Store::kept_of(StoreFile file) {
  switch (file) {
    case StoreFile::Settings: return settings_.kept;
    case StoreFile::History: return history_.kept;
    case StoreFile::Bookmarks: return bookmarks_.kept;
    case StoreFile::ClosedTabs: return closed_tabs_.kept;
    case StoreFile::Downloads: return downloads_.kept;
  }
  return settings_.kept;
}

// The cast only lets both overloads share one switch; the other overload changes nothing, and the
// result is const again.
const fs::UnusableFile& Store::kept_of(StoreFile file) const { return const_cast<Store*>(this)->kept_of(file); }

void Store::mark_unusable(StoreFile file) { kept_of(file).mark_unusable(); }

bool Store::has_pending_copy(StoreFile file) const { return kept_of(file).pending(); }

std::string Store::serialize_part(const SettingsFile& v) { return serialize_settings_file(v); }
std::string Store::serialize_part(const std::vector<HistoryEntry>& v) { return serialize_history_file(v); }
std::string Store::serialize_part(const BookmarksFile& v) { return serialize_bookmarks_file(v); }
std::string Store::serialize_part(const ClosedTabs& v) { return serialize_closed_tabs_file(closed_tabs_file_records(v)); }
std::string Store::serialize_part(const DownloadsFile& v) { return serialize_downloads_file(v); }

bool Store::closed_tabs_unsaved() {
  // Same order as a change: save lock, then part lock. The save lock is needed to read on_disk, so
  // this call waits for a running save of the closed tabs. If a close raises appended from 6 to 7
  // and its save fails, on_disk stays at 6 and the answer is true.
  std::lock_guard save_lock(closed_tabs_.save_mutex);
  std::lock_guard lock(closed_tabs_.mutex);
  // Records only ever join the list at its end, counted: the file lacks one
  // exactly while it was last written before the latest of them came.
  return closed_tabs_.value.appended != closed_tabs_.on_disk.appended;
}

std::string SaveError::message() const { return "could not save " + path.string() + ": " + reason; }

Saved<void> Store::write_file(fs::UnusableFile& kept, const std::string& bytes, fs::WriteTicket ticket) {
  // An unusable file is only replaced once its bytes are safe beside it;
  // otherwise the save fails like any other and the next one tries again.
  auto written = fs::write_json_atomic(std::move(ticket), bytes, kept);
  if (written) return {};
  return std::unexpected(SaveError{kept.path(), written.error().message()});
}

// Compares this write's outcome with the last one, kept in failure. Take the outcomes "A", "A",
// success: the first "A" is logged and reported, the second is not reported and is logged only
// when log_once is false, and the success clears failure and reports an empty one. Needs the
// part's save lock, which guards failure.
void Store::note_write(StoreFile file, std::optional<std::string>& failure, const Saved<void>& written,
                       bool log_once) {
  std::optional<std::string> now;
  if (!written) now = written.error().message();
  if (now && (!log_once || failure != now)) log::log_line("parvello: " + *now);
  if (failure == now) return;
  failure = std::move(now);
  std::lock_guard lock(watch_mutex_);
  if (watch_) watch_(file, failure);
}

void Store::watch_saves(SaveWatch watch) {
  {
    // This lock is released before the parts are visited. note_write takes a save lock and then
    // watch_mutex_, so waiting for a save lock while holding watch_mutex_ could deadlock.
    std::lock_guard lock(watch_mutex_);
    watch_ = std::move(watch);
  }
  for_each_part([this](auto& part) {
    // Keeps a write of this part from changing failure while it is reported. A write that fails
    // after the watch is set but before this point is reported twice, once by note_write and once
    // here.
    std::lock_guard save_lock(part.save_mutex);
    if (!part.failure) return;
    std::lock_guard lock(watch_mutex_);
    if (watch_) watch_(part.file, part.failure);
  });
}

std::unique_ptr<Store> load_store(const std::filesystem::path& data_dir) {
  // Wider than the Store's own five files: session.json is not loaded here, but its presence also
  // shows that this is not a first run.
  static constexpr std::string_view kFirstRunFiles[] = {"settings.json", "history.json", "bookmarks.json",
                                                        "downloads.json", "closed.json", "session.json"};
  bool fresh = true;
  for (const auto name : kFirstRunFiles) {
    if (file_answers(data_dir / name)) {
      fresh = false;
      break;
    }
  }
  const auto settings_path = data_dir / store_file_name(StoreFile::Settings);
  // Read apart from load_part, because the key has to be looked for in the raw text. A missing,
  // unreadable or unparsable file counts as having no key.
  const auto settings_text = fs::read_file(settings_path);
  const bool has_key = settings_text && settings_text_has_bui_key(*settings_text);

  const auto path_of = [&](StoreFile file) { return data_dir / store_file_name(file); };
  // Indexed in the order of files[] below; the two must change together, or the wrong part is
  // marked.
  bool unusable[5] = {};
  auto settings = load_part<SettingsFile>(path_of(StoreFile::Settings), unusable[0], parse_settings_file)
                      .value_or(SettingsFile{});
  // Other files without the key mean the directory was already in use, so the first run counts as
  // done. With only history.json present, the settings are defaults with bui_complete true; in an
  // empty directory the default stands.
  if (!has_key && !fresh) settings.bui_complete = true;
  auto history = load_part<std::vector<HistoryEntry>>(path_of(StoreFile::History), unusable[1], parse_history_file);
  auto bookmarks = load_part<BookmarksFile>(path_of(StoreFile::Bookmarks), unusable[2], parse_bookmarks_file);
  auto closed = load_part<std::vector<ClosedTab>>(path_of(StoreFile::ClosedTabs), unusable[3], parse_closed_tabs_file);
  auto downloads = load_part<DownloadsFile>(path_of(StoreFile::Downloads), unusable[4], parse_downloads_file);

  auto store = std::make_unique<Store>(data_dir, std::move(settings), std::move(history).value_or(std::vector<HistoryEntry>{}),
                                       std::move(bookmarks).value_or(BookmarksFile{}),
                                       std::move(closed).value_or(std::vector<ClosedTab>{}),
                                       std::move(downloads).value_or(DownloadsFile{}));
  const StoreFile files[] = {StoreFile::Settings, StoreFile::History, StoreFile::Bookmarks, StoreFile::ClosedTabs,
                             StoreFile::Downloads};
  for (std::size_t i = 0; i < 5; ++i) {
    // Must come before the settings save below, which may replace an unusable settings.json: the
    // mark is what gets its old bytes copied aside first.
    if (unusable[i]) store->mark_unusable(files[i]);
  }
  // The settings as read count as what the file holds, so a failed save
  // here leaves them in memory (and logs).
  if (!has_key) (void)store->change_settings([](SettingsFile&, StoreEdit& edit) { edit.save = true; });
  return store;
}

}  // namespace parvello
