// The Store object, its load, and the writing of its files.
#include "src/store/store.h"

#include <string>

#include "platform/clock/clock.h"
#include "platform/fs/fs.h"
#include "platform/log/log.h"
#include "src/store/bookmarks.h"
#include "src/store/closed_tabs.h"
#include "src/store/history.h"
#include "src/store/settings.h"

namespace parvello {
namespace {

constexpr std::size_t index_of(StoreFile file) { return static_cast<std::size_t>(file); }

// Any failure to read the metadata counts as absent.
bool file_answers(const std::filesystem::path& path) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  return !ec && std::filesystem::exists(status);
}

// Reads one part's file. A missing file gives none; a file that is there but
// cannot be read or parsed also gives none and is marked for a copy aside.
template <class T, class Parse>
std::optional<T> load_part(Store& store, StoreFile file, Parse parse) {
  const auto path = store.file_path(file);
  const auto bytes = fs::read_file(path);
  if (!bytes) {
    if (bytes.error() != std::errc::no_such_file_or_directory) store.mark_unusable(file);
    return std::nullopt;
  }
  auto parsed = parse(*bytes);
  if (!parsed) {
    store.mark_unusable(file);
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
  }
  return "settings.json";
}

Store::Store(std::filesystem::path data_dir, SettingsFile settings, std::vector<HistoryEntry> history,
             BookmarksFile bookmarks, std::vector<ClosedTab> closed_tabs)
    : data_dir_(std::move(data_dir)),
      history_(StoreFile::History, std::move(history)),
      bookmarks_(StoreFile::Bookmarks, std::move(bookmarks)),
      closed_tabs_(StoreFile::ClosedTabs, std::move(closed_tabs)),
      settings_(StoreFile::Settings, std::move(settings)) {}

std::filesystem::path Store::file_path(StoreFile file) const { return data_dir_ / store_file_name(file); }

void Store::mark_unusable(StoreFile file) { pending_copy_[index_of(file)].store(true); }

bool Store::has_pending_copy(StoreFile file) const { return pending_copy_[index_of(file)].load(); }

std::string Store::serialize_part(const SettingsFile& v) { return serialize_settings_file(v); }
std::string Store::serialize_part(const std::vector<HistoryEntry>& v) { return serialize_history_file(v); }
std::string Store::serialize_part(const BookmarksFile& v) { return serialize_bookmarks_file(v); }
std::string Store::serialize_part(const std::vector<ClosedTab>& v) { return serialize_closed_tabs_file(v); }

bool Store::keep_unusable_copy(StoreFile file) {
  auto& pending = pending_copy_[index_of(file)];
  if (!pending.load()) return true;
  std::lock_guard lock(copy_mutex_);
  if (!pending.load()) return true;
  const auto path = file_path(file);
  const auto bytes = fs::read_file(path);
  if (!bytes && bytes.error() == std::errc::no_such_file_or_directory) {
    pending.store(false);  // gone meanwhile: nothing left to lose
    return true;
  }
  if (bytes) {
    // Never replace an earlier copy: add a counter when the name is taken.
    const std::uint64_t now = clock::now_unix_ms();
    for (unsigned n = 0; n < 100; ++n) {
      auto name = std::string(store_file_name(file)) + ".corrupt-" + std::to_string(now);
      if (n > 0) name += "-" + std::to_string(n);
      const auto copy = data_dir_ / name;
      if (file_answers(copy)) continue;
      if (fs::write_file_bytes(copy, *bytes)) {
        pending.store(false);
        return true;
      }
      break;
    }
  }
  log::log_line("parvello: could not keep a copy of the unusable " + std::string(store_file_name(file)) +
                "; leaving it in place");
  return false;
}

void Store::write(StoreFile file, std::string bytes, fs::WriteTicket ticket) {
  // An unusable file is only replaced once its bytes are safe beside it;
  // otherwise this save is dropped like a failed write and the next one retries.
  if (!keep_unusable_copy(file)) return;
  (void)fs::write_json_atomic(std::move(ticket), bytes);
}

std::unique_ptr<Store> load_store(const std::filesystem::path& data_dir) {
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
  const auto settings_text = fs::read_file(settings_path);
  const bool has_key = settings_text && settings_text_has_bui_key(*settings_text);

  auto store = std::make_unique<Store>(data_dir, SettingsFile{}, std::vector<HistoryEntry>{}, BookmarksFile{},
                                       std::vector<ClosedTab>{});
  auto settings = load_part<SettingsFile>(*store, StoreFile::Settings, parse_settings_file).value_or(SettingsFile{});
  if (!has_key && !fresh) settings.bui_complete = true;
  auto history = load_part<std::vector<HistoryEntry>>(*store, StoreFile::History, parse_history_file);
  auto bookmarks = load_part<BookmarksFile>(*store, StoreFile::Bookmarks, parse_bookmarks_file);
  auto closed = load_part<std::vector<ClosedTab>>(*store, StoreFile::ClosedTabs, parse_closed_tabs_file);

  store->change_settings([&](SettingsFile& s, StoreEdit& edit) {
    s = std::move(settings);
    edit.save = !has_key;
  });
  store->change_history([&](std::vector<HistoryEntry>& h, StoreEdit&) { h = std::move(history).value_or(h); });
  store->change_bookmarks([&](BookmarksFile& b, StoreEdit&) { b = std::move(bookmarks).value_or(b); });
  store->change_closed_tabs([&](std::vector<ClosedTab>& c, StoreEdit&) { c = std::move(closed).value_or(c); });
  return store;
}

}  // namespace parvello
