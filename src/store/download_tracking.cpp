#include "src/store/download_tracking.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "src/dispatch/event_emit.h"
#include "platform/fs/own_folder.h"
#include "platform/log/log.h"
#include "src/store/download_destination.h"
#include "src/store/download_finish.h"
#include "src/store/downloads.h"
#include "src/store/main_thread_call.h"
#include "src/store/settings_commands.h"
#include "src/store/store.h"
#include "src/tab_model/app_handles.h"
#include "src/tab_model/browser_state.h"

namespace parvello {

namespace {

using host::DownloadEvent;
using host::DownloadInterruptReason;
using host::DownloadOperation;

// Where a download goes once finished, and the folder it is written into
// meanwhile (none when that could not be made), held open until the
// download has ended and nothing the engine wrote is left in it.
struct Placement {
  std::filesystem::path destination;
  std::optional<PartialFolder> folder;
  std::optional<fs::HeldOwnFolder> held;
};

// The one path the engine is given for a download, each time it asks: in
// the download's folder reached through the descriptor held for it, so a
// link or another folder put under the folder's name while it runs changes
// nothing of what the engine writes, resumes into, renames or deletes; the
// destination as proposed when the download has no folder.
std::filesystem::path engine_path_of(const Placement& placed) {
  if (!placed.folder || !placed.held || !placed.destination.has_filename()) return placed.destination;
  return placed.held->path() / placed.destination.filename();
}

// Whether the engine's unfinished file is still in the download's folder.
bool engine_file_left(const Placement& placed) {
  if (!placed.folder || !placed.held || !placed.destination.has_filename()) return false;
  auto writing = engine_path_of(placed);
  writing += ".download";
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(writing, ec));
}

struct DownloadProgress {
  std::uint64_t bytes = 0;
  std::chrono::nanoseconds at{};
  bool paused_by_user = false;
};

// What the tracking keeps per application.
struct DownloadTracking {
  // Any thread, under `mutex`.
  std::mutex mutex;
  std::map<std::uint64_t, DownloadProgress> progress;
  std::set<std::uint64_t> cancelling;  // the user's cancel is under way

  // Main thread only; never in use while an engine call runs.
  std::map<std::uint64_t, std::shared_ptr<DownloadOperation>> operations;
  std::map<std::uint64_t, std::uint64_t> ids_by_key;  // backend key -> record id
  // Backend key -> where the download is written and where it goes once
  // finished, whether or not it has a record (a private window's has none).
  // One key is one download: one record, one folder, whatever the engine
  // asks again.
  std::map<std::uint64_t, Placement> placements;
  // Folders of downloads that ended, held on while the engine may still
  // delete what it wrote there (it does so after it reports a cancel):
  // its path names the folder's descriptor, whose number must not name
  // another folder before then.
  std::vector<Placement> lingering;
};

std::shared_ptr<DownloadTracking> tracking_of(const host::AppHost& app) {
  return app.state_or_make<DownloadTracking>();
}

bool keeps_records(const host::AppHost& app, const std::string& window_label) {
  auto state = app.try_state<BrowserState>();
  return state && window_keeps_records(*state, window_label);
}

void emit_downloads_changed_to_window(const host::AppHost& app, const std::string& window_label) {
  send_event_to<"downloads-changed">(app, window_label);
}

void emit_downloads_changed(const host::AppHost& app) { send_event<"downloads-changed">(app); }

// The newest running or paused record with this address.
std::optional<std::uint64_t> newest_unfinished_with_url(Store& store, const std::string& url) {
  return store.read_downloads([&](const DownloadsFile& file) -> std::optional<std::uint64_t> {
    for (auto it = file.items.rbegin(); it != file.items.rend(); ++it) {
      if (it->url == url && is_unfinished_download_state(it->state)) return it->id;
    }
    return std::nullopt;
  });
}

std::optional<std::uint64_t> newest_with_url(Store& store, const std::string& url) {
  return store.read_downloads([&](const DownloadsFile& file) -> std::optional<std::uint64_t> {
    for (auto it = file.items.rbegin(); it != file.items.rend(); ++it) {
      if (it->url == url) return it->id;
    }
    return std::nullopt;
  });
}

// The destinations downloads under way are to take.
std::vector<std::string> unfinished_paths(Store& store, const DownloadTracking& tracking) {
  auto paths = store.read_downloads([](const DownloadsFile& file) {
    std::vector<std::string> out;
    for (const auto& d : file.items) {
      if (is_unfinished_download_state(d.state)) out.push_back(d.path);
    }
    return out;
  });
  for (const auto& [key, placement] : tracking.placements) paths.push_back(placement.destination.string());
  return paths;
}

// The folder a download is written into, made beside its destination.
std::optional<PartialFolder> make_partial_folder_for(const host::AppHost& app, const std::filesystem::path& destination) {
  std::array<std::uint8_t, kPartialTagBytes> tag{};
  if (!app.random_bytes(tag)) return std::nullopt;
  return make_partial_folder(destination, tag);
}

// Notes the file the engine writes for the download, the first time it is
// seen in the download's folder: the one file that may go with the folder.
void see_written_file_of(Store& store, std::optional<std::uint64_t> id, Placement& placement) {
  if (!placement.folder || placement.folder->written) return;
  auto written = see_written_file(*placement.folder, placement.destination);
  if (!written) return;
  placement.folder->written = written;
  if (id) note_written_partial_file(store, *id, *written);
}

std::optional<std::uint64_t> id_of_key(const DownloadTracking& tracking, std::uint64_t key) {
  auto it = tracking.ids_by_key.find(key);
  if (it == tracking.ids_by_key.end()) return std::nullopt;
  return it->second;
}

void forget_active_download(DownloadTracking& tracking, std::uint64_t id) {
  std::shared_ptr<DownloadOperation> released;
  if (auto it = tracking.operations.find(id); it != tracking.operations.end()) {
    released = std::move(it->second);
    tracking.operations.erase(it);
  }
  std::lock_guard lock(tracking.mutex);
  tracking.progress.erase(id);
  tracking.cancelling.erase(id);
}

bool cancel_requested(DownloadTracking& tracking, std::uint64_t id) {
  std::lock_guard lock(tracking.mutex);
  return tracking.cancelling.contains(id);
}

bool paused_by_user(DownloadTracking& tracking, std::uint64_t id) {
  std::lock_guard lock(tracking.mutex);
  auto it = tracking.progress.find(id);
  return it != tracking.progress.end() && it->second.paused_by_user;
}

// Sets the flag; gives the value it had (none without an entry).
std::optional<bool> mark_download_paused(DownloadTracking& tracking, std::uint64_t id, bool paused) {
  std::lock_guard lock(tracking.mutex);
  auto it = tracking.progress.find(id);
  if (it == tracking.progress.end()) return std::nullopt;
  return std::exchange(it->second.paused_by_user, paused);
}

void set_failure(Store& store, std::uint64_t id, std::optional<std::string> failure) {
  (void)store.change_downloads([&](DownloadsFile& file, StoreEdit& edit) {
    auto it = std::ranges::find(file.items, id, &Download::id);
    if (it == file.items.end()) return;
    it->failure = std::move(failure);
    edit.save = true;
  });
}

// The folder a download goes into, made when it does not exist yet (the
// default download folder of a fresh profile): false when it cannot be, as
// when a file stands in its place.
bool destination_folder_ready(const std::filesystem::path& destination) {
  if (!destination.has_parent_path()) return true;
  std::error_code ec;
  std::filesystem::create_directories(destination.parent_path(), ec);
  return std::filesystem::is_directory(destination.parent_path(), ec);
}

// Gives whether the download may start.
bool on_requested(const host::AppHost& app, const std::string& window_label, DownloadEvent& event) {
  auto store = managed_store_of(app);
  auto tracking = tracking_of(app);
  if (!store || !tracking) return true;
  if (event.key) {
    // Asked again for a download it knows (the engine resuming it): that
    // download goes on where it was going.
    if (auto it = tracking->placements.find(*event.key); it != tracking->placements.end()) {
      event.destination = engine_path_of(it->second);
      return true;
    }
  }
  if (auto folder = get_download_dir(*store); folder && event.destination) {
    auto placed = place_in_download_folder(*folder, *event.destination, unfinished_paths(*store, *tracking));
    if (placed.log) log::log_line(*placed.log);
    if (placed.destination) event.destination = std::move(*placed.destination);
  }
  const std::filesystem::path destination = event.destination.value_or(std::filesystem::path());
  if (!destination_folder_ready(destination)) {
    // Nothing can be written there: the download is refused, and its record
    // says why rather than reading as the user's cancel.
    if (!keeps_records(app, window_label)) return false;
    std::string path = destination.string();
    std::string file_name = destination.has_filename() ? destination.filename().string() : path;
    const std::uint64_t now = app.now_unix_ms();
    if (auto id = append_download_record(*store, event.url, std::move(path), std::move(file_name), now)) {
      (void)store->change_downloads([&](DownloadsFile& file, StoreEdit& edit) {
        auto it = std::ranges::find(file.items, *id, &Download::id);
        if (it == file.items.end()) return;
        it->state = DownloadState::Failed;
        it->finished_at = now;
        it->failure = download_failure_text(static_cast<std::int32_t>(DownloadInterruptReason::FileAccessDenied));
        edit.save = true;
      });
    }
    emit_downloads_changed_to_window(app, window_label);
    return false;
  }
  // The engine writes into a folder of the download's own; a download the
  // backend names no key for (nothing could find it again at its end), or
  // whose folder cannot be made, goes where it was proposed.
  std::optional<PartialFolder> partial;
  if (event.key) {
    Placement placed{destination, make_partial_folder_for(app, destination), std::nullopt};
    if (placed.folder) placed.held = fs::HeldOwnFolder::hold(placed.folder->path, placed.folder->identity);
    // A folder replaced before it could be held is not the download's: the
    // download goes where it was proposed, as when no folder could be made.
    if (!placed.held) placed.folder.reset();
    partial = placed.folder;
    if (placed.folder) event.destination = engine_path_of(placed);
    tracking->placements[*event.key] = std::move(placed);
  }
  if (!keeps_records(app, window_label)) return true;
  std::string path = destination.string();
  std::string file_name = destination.has_filename() ? destination.filename().string() : path;
  auto id = append_download_record(*store, event.url, std::move(path), std::move(file_name), app.now_unix_ms(),
                                   partial);
  if (id && event.key) tracking->ids_by_key[*event.key] = *id;
  return true;
}

// Ends the record of a download that did not complete: cancelled when the
// user asked, else failed with the reason, its byte count what the engine
// wrote by its end (`written_bytes`, when known) rather than the last
// tick's. Its folder stays while the record holds it (for Cancel, Remove
// and Clear list); the folder of a download without a record (a private
// window's) goes.
void end_unfinished(Store& store, std::optional<std::uint64_t> id, const std::optional<PartialFolder>& folder,
                    bool cancelled, DownloadInterruptReason reason, std::optional<std::uint64_t> written_bytes,
                    std::uint64_t now) {
  bool held = false;
  if (id) {
    (void)store.change_downloads([&](DownloadsFile& file, StoreEdit& edit) {
      auto it = std::ranges::find(file.items, *id, &Download::id);
      if (it == file.items.end()) return;
      held = std::ranges::find(file.partials, *id, &PartialDownloadFolder::id) != file.partials.end();
      if (written_bytes && it->received != written_bytes) {
        it->received = written_bytes;
        edit.save = true;
      }
      if (!is_unfinished_download_state(it->state)) return;
      it->finished_at = now;
      if (cancelled) {
        it->state = DownloadState::Cancelled;
      } else {
        it->state = DownloadState::Failed;
        if (!it->failure) it->failure = download_failure_text(static_cast<std::int32_t>(reason));
      }
      edit.save = true;
    });
  }
  if (!folder || held) return;
  (void)remove_partial_folder(*folder);
  if (!id) return;
  (void)store.change_downloads([&](DownloadsFile& file, StoreEdit& edit) {
    if (std::ranges::find(file.items, *id, &Download::id) != file.items.end()) return;
    const auto before = file.partials.size();
    forget_partial_folder(file, *id);
    edit.save = file.partials.size() != before;
  });
}

// A download that completed without a folder of its own: its record is
// done, with the bytes the engine wrote (`written_bytes`, when known).
void end_completed(Store& store, std::uint64_t id, std::optional<std::uint64_t> written_bytes, std::uint64_t now) {
  (void)store.change_downloads([&](DownloadsFile& file, StoreEdit& edit) {
    auto it = std::ranges::find(file.items, id, &Download::id);
    if (it == file.items.end() || !is_unfinished_download_state(it->state)) return;
    it->state = DownloadState::Done;
    it->finished_at = now;
    (void)take_completed_counts(*it, written_bytes);
    edit.save = true;
  });
}

void on_finished(const host::AppHost& app, const std::string& window_label, const DownloadEvent& event) {
  auto store = managed_store_of(app);
  auto tracking = tracking_of(app);
  if (!store || !tracking) return;
  std::optional<Placement> placement;
  // The backend's key names the download exactly; the address only when
  // there is no key (two downloads of one address are then told apart by age).
  std::optional<std::uint64_t> id;
  if (event.key) {
    if (auto it = tracking->placements.find(*event.key); it != tracking->placements.end()) {
      see_written_file_of(*store, id_of_key(*tracking, *event.key), it->second);
      placement = std::move(it->second);
      tracking->placements.erase(it);
    }
    if (auto it = tracking->ids_by_key.find(*event.key); it != tracking->ids_by_key.end()) {
      id = it->second;
      tracking->ids_by_key.erase(it);
    }
  } else if (keeps_records(app, window_label)) {
    id = newest_unfinished_with_url(*store, event.url);
  }
  const std::optional<PartialFolder> folder = placement ? placement->folder : std::nullopt;
  const std::uint64_t now = app.now_unix_ms();
  // The engine's last count of what it wrote, whichever way the download
  // ended: the tick may have read it well before the end, or never.
  std::optional<std::uint64_t> written_bytes;
  if (id) {
    if (auto it = tracking->operations.find(*id); it != tracking->operations.end() && it->second) {
      written_bytes = static_cast<std::uint64_t>(std::max<std::int64_t>(0, it->second->bytes_received()));
    }
  }
  if (event.success && folder) {
    // The engine's own word on where it wrote, when that is in the folder,
    // reached through the folder held for it.
    const std::filesystem::path engine_path = engine_path_of(*placement);
    const std::filesystem::path written =
        event.destination && event.destination->has_filename() &&
                event.destination->parent_path() == engine_path.parent_path()
            ? *event.destination
            : engine_path;
    (void)finish_download(*store, CompletedDownload{id, *folder, written, placement->destination, written_bytes},
                          now);
  } else if (event.success) {
    if (id) end_completed(*store, *id, written_bytes, now);
  } else {
    const bool cancelled = id && (cancel_requested(*tracking, *id) || event.reason == DownloadInterruptReason::UserCanceled);
    end_unfinished(*store, id, folder, cancelled, event.reason, written_bytes, now);
  }
  // The folder is let go once nothing the engine wrote is left in it.
  if (placement && engine_file_left(*placement)) tracking->lingering.push_back(std::move(*placement));
  // Whether or not its window is still there, the engine has let it go.
  if (!event.key && keeps_records(app, window_label)) id = newest_with_url(*store, event.url);
  if (id) forget_active_download(*tracking, *id);
  if (keeps_records(app, window_label)) emit_downloads_changed_to_window(app, window_label);
}

void on_download_state_changed(const host::AppHost& app, const std::string& window_label,
                               DownloadOperation& operation, std::uint64_t id) {
  if (operation.state() != DownloadOperation::State::Interrupted) return;
  auto store = managed_store_of(app);
  auto tracking = tracking_of(app);
  if (!store || !tracking) return;
  const auto reason = operation.interrupt_reason();
  if (cancel_requested(*tracking, id) || reason == DownloadInterruptReason::UserCanceled) {
    set_download_state(*store, id, DownloadState::Cancelled, app.now_unix_ms());
  } else if (paused_by_user(*tracking, id)) {
    set_download_state(*store, id, DownloadState::Paused, app.now_unix_ms());
  } else {
    set_download_state(*store, id, DownloadState::Failed, app.now_unix_ms());
    set_failure(*store, id, download_failure_text(static_cast<std::int32_t>(reason)));
  }
  emit_downloads_changed_to_window(app, window_label);
}

void on_download_starting(const host::AppHost& app, const std::string& window_label,
                          const std::shared_ptr<DownloadOperation>& operation) {
  auto store = managed_store_of(app);
  auto tracking = tracking_of(app);
  if (!store || !tracking || !operation) return;
  std::optional<std::uint64_t> id;
  if (auto key = operation->key()) {
    if (auto it = tracking->ids_by_key.find(*key); it != tracking->ids_by_key.end()) id = it->second;
    // A keyed download that made no record (a private window) is not followed.
    if (id && !store->read_downloads([&](const DownloadsFile& file) {
          auto it = std::ranges::find(file.items, *id, &Download::id);
          return it != file.items.end() && is_unfinished_download_state(it->state);
        })) {
      id.reset();
    }
  } else {
    id = newest_unfinished_with_url(*store, operation->uri());
  }
  if (!id) return;
  {
    // The same download started again keeps its reading and the user's pause.
    std::lock_guard lock(tracking->mutex);
    tracking->progress.try_emplace(*id, DownloadProgress{0, app.monotonic_now(), false});
  }
  const WeakApp weak(app);
  std::weak_ptr<DownloadOperation> weak_operation = operation;
  operation->on_state_changed([weak, window_label, weak_operation, id = *id] {
    auto app = weak.lock();
    auto op = weak_operation.lock();
    if (app && op) on_download_state_changed(*app, window_label, *op, id);
  });
  tracking->operations[*id] = operation;
}

// The engine call of a pause, resume or cancel, on the main thread.
host::Result<> run_download_action(const host::AppHost& app, std::uint64_t id, std::string_view action) {
  auto tracking = tracking_of(app);
  std::shared_ptr<DownloadOperation> operation;
  if (tracking) {
    if (auto it = tracking->operations.find(id); it != tracking->operations.end()) operation = it->second;
  }
  if (!operation) return std::unexpected(std::string("that download is no longer running"));
  // The map is out of use from here: the call may raise handlers that change it.
  if (action == "pause") return operation->pause();
  if (action == "resume") return operation->resume();
  return operation->cancel();
}

std::uint64_t rate_of(std::uint64_t bytes, std::chrono::nanoseconds elapsed) {
  const double seconds = std::chrono::duration<double>(elapsed).count();
  const double rate = static_cast<double>(bytes) / seconds;
  if (!(rate > 0)) return 0;
  if (rate >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(rate);
}

}  // namespace

bool on_download_event(const host::AppHost& app, const std::string& window_label, DownloadEvent& event) {
  if (event.kind == DownloadEvent::Kind::Requested) return on_requested(app, window_label, event);
  on_finished(app, window_label, event);
  return true;
}

void attach_download_starting_handler(const host::AppHost& app, const host::HostWebview& webview,
                                      std::function<std::string()> window_label) {
  const WeakApp weak(app);
  (void)app.with_native_webview(webview.label(), [weak, window_label](host::EngineWebview& engine) {
    engine.on_download_starting([weak, window_label](std::shared_ptr<DownloadOperation> operation) {
      if (auto app = weak.lock()) on_download_starting(*app, window_label(), operation);
    });
  });
}

void download_progress_tick(const host::AppHost& app) {
  auto store = managed_store_of(app);
  auto tracking = tracking_of(app);
  struct Reading {
    std::uint64_t id;
    DownloadReading reading;
  };
  std::vector<Reading> readings;
  if (store && tracking) {
    for (auto& [key, placement] : tracking->placements) see_written_file_of(*store, id_of_key(*tracking, key), placement);
    std::erase_if(tracking->lingering, [](const Placement& placed) { return !engine_file_left(placed); });
    // A copy: the engine calls below may raise handlers that change the map.
    std::vector<std::pair<std::uint64_t, std::shared_ptr<DownloadOperation>>> tracked(tracking->operations.begin(),
                                                                                      tracking->operations.end());
    for (auto& [id, operation] : tracked) {
      const std::uint64_t bytes = static_cast<std::uint64_t>(std::max<std::int64_t>(0, operation->bytes_received()));
      std::optional<std::uint64_t> total;
      if (auto t = operation->total_bytes(); t && *t >= 0) total = static_cast<std::uint64_t>(*t);
      std::optional<std::uint64_t> rate;
      {
        std::lock_guard lock(tracking->mutex);
        if (auto it = tracking->progress.find(id); it != tracking->progress.end()) {
          const auto now = app.monotonic_now();
          const auto elapsed = std::max(std::chrono::nanoseconds(0), now - it->second.at);
          const std::uint64_t previous = it->second.bytes;
          it->second.bytes = bytes;
          it->second.at = now;
          if (bytes > previous && elapsed >= std::chrono::milliseconds(200)) rate = rate_of(bytes - previous, elapsed);
        }
      }
      readings.push_back({id, DownloadReading{bytes, total, rate}});
    }
    if (!readings.empty()) {
      // At most one write for the pass, when some tracked record changed.
      (void)store->change_downloads([&](DownloadsFile& file, StoreEdit& edit) {
        for (const auto& r : readings) {
          auto it = std::ranges::find(file.items, r.id, &Download::id);
          if (it == file.items.end()) continue;
          // A stalled transfer reads as before: nothing to write.
          if (take_download_reading(*it, r.reading)) edit.save = true;
        }
      });
    }
  }
  emit_downloads_changed(app);
}

void start_downloads_poller_thread(const host::AppHost& app) {
  static std::once_flag started;
  std::call_once(started, [&app] {
    std::thread([weak = WeakApp(app)] {
      for (;;) {
        auto app = weak.lock();
        if (!app || !app->blocking_sleep(kDownloadTickInterval)) return;
        (void)app->post_to_main_thread([weak] {
          if (auto app = weak.lock()) download_progress_tick(*app);
        });
      }
    }).detach();
  });
}

bool download_in_progress(const host::AppHost& app, Store& store) {
  auto tracking = tracking_of(app);
  if (!tracking) return false;
  std::set<std::uint64_t> tracked;
  {
    std::lock_guard lock(tracking->mutex);
    for (const auto& [id, progress] : tracking->progress) tracked.insert(id);
  }
  if (tracked.empty()) return false;
  return store.read_downloads([&](const DownloadsFile& file) {
    return std::ranges::any_of(file.items, [&](const Download& d) {
      return tracked.contains(d.id) && is_unfinished_download_state(d.state);
    });
  });
}

runtime::Task<Answered<void>> control_download_command(host::AppHost app, const host::Invocation&,
                                                       std::uint64_t id, std::string action) {
  auto store = managed_store_of(app);
  auto tracking = tracking_of(app);
  if (!store || !tracking) co_return std::unexpected(std::string("the download store is not ready"));
  const auto records = store_downloads_snapshot(*store);
  auto record = std::ranges::find(records, id, &Download::id);
  if (record == records.end()) co_return std::unexpected(std::string("unknown download"));

  std::string wait_failure;
  if (action == "pause" || action == "resume") {
    const bool pausing = action == "pause";
    // The flag comes first: the state change the call raises must see it.
    const std::optional<bool> before = mark_download_paused(*tracking, id, pausing);
    // Named, not a temporary inside the co_await: the compiler mishandles
    // temporaries there.
    std::function<host::Result<>()> engine_call = [app, id, action] { return run_download_action(app, id, action); };
    auto done = co_await call_on_main_thread<host::Result<>>(app, std::move(engine_call), &wait_failure);
    if (!done || !*done) {
      if (before) mark_download_paused(*tracking, id, *before);
      if (!done) {
        co_return std::unexpected(wait_failure.empty() ? std::string("that download is no longer running")
                                                       : wait_failure);
      }
      co_return std::unexpected(std::move(done->error()));
    }
    set_download_state(*store, id, pausing ? DownloadState::Paused : DownloadState::Running, app.now_unix_ms());
  } else if (is_unfinished_download_state(record->state)) {
    {
      std::lock_guard lock(tracking->mutex);
      tracking->cancelling.insert(id);
    }
    std::function<bool()> cancel_call = [app, id] {
      (void)run_download_action(app, id, "cancel");
      return true;
    };
    (void)co_await call_on_main_thread<bool>(app, std::move(cancel_call));
    // What the download wrote goes with its folder; nothing at its
    // destination is touched.
    (void)cancel_download_record(*store, id, app.now_unix_ms());
    std::function<bool()> forget_call = [app, id] {
      if (auto tracking = tracking_of(app)) forget_active_download(*tracking, id);
      return true;
    };
    (void)co_await call_on_main_thread<bool>(app, std::move(forget_call));
  } else {
    // An ended download keeps its state. One that did not finish (an
    // earlier run left it, or it failed) still has its folder: that goes.
    (void)cancel_download_record(*store, id, app.now_unix_ms());
  }
  emit_downloads_changed(app);
  co_return Answered<void>();
}

}  // namespace parvello
