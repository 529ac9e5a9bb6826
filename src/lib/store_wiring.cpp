/*
 * Keeps one shared Store in the app's managed state and routes the store commands to it by name. A
 * call to a command registered through add_store looks the Store up, builds a HostStoreEvents on
 * the stack and runs the store function with both, so changes made there come back as window
 * events or updates to open tabs. A settings change takes a longer path: it is posted to the main
 * thread, where the settings are read again and sent. Registration itself touches no Store; the
 * lookup happens on each call, so a command that arrives while none is managed gets an error as
 * its answer.
 */
#include "src/lib/store_wiring.h"

#include "src/browser/autofill_switch.h"
#include "src/dispatch/event_emit.h"
#include "src/lib/download_dir_command.h"
#include "src/store/bookmark_dialogs.h"
#include "src/store/bookmark_transfer_commands.h"
#include "src/store/download_commands.h"
#include "src/store/download_list_commands.h"
#include "src/store/download_tracking.h"
#include "src/store/settings_commands.h"
#include "src/store/store_commands.h"
#include "src/store/store_events.h"
#include "src/tab_model/app_handles.h"
#include "src/velmoray/cosmetic.h"

namespace parvello {

namespace {

using StorePointer = std::shared_ptr<Store>;

// Events to every window, and the settings' effects on open tabs.
class HostStoreEvents final : public StoreEvents {
 public:
  explicit HostStoreEvents(const host::AppHost& app) : app_(app) {}
  // The event goes out with an empty value, unlike settings-changed, which carries the whole
  // settings view.
  void emit(std::string_view event) override { app_.emit_event(std::string(event), json::Value()); }
  void autofill_changed(bool enabled) override { apply_autofill_to_open_tabs(app_, enabled); }
  void velmoray_changed() override { velmoray::apply_velmoray_to_open_tabs(app_); }
  // The view passed in is ignored on purpose, because announce_settings reads a newer one later.
  // If one worker sets a value to 1 and another sets it to 2 before the main thread gets to either
  // task, both tasks send 2.
  void settings_changed(const SettingsView&) override { announce_settings(app_); }

 private:
  // Held by reference, so this object must not outlive the app handle it was built from; add_store
  // keeps it within a single command call.
  const host::AppHost& app_;
};

}  // namespace

bool manage_store(const host::AppHost& app, std::unique_ptr<Store> store) {
  // The state is stored under the type StorePointer, and managed_store must ask for exactly that
  // type to find it.
  return app.manage<StorePointer>(StorePointer(std::move(store)));
}

std::shared_ptr<Store> managed_store(const host::AppHost& app) {
  auto held = app.try_state<StorePointer>();
  // The caller gets its own share of the pointer, which keeps the Store alive for as long as it is
  // held, or null when no Store is managed.
  return held ? *held : nullptr;
}

void announce_settings(const host::AppHost& app) {
  (void)app.post_to_main_thread([weak = WeakApp(app)] {
    // The task may run after the app is gone, so it holds only a weak handle; without an app or a
    // Store it sends nothing.
    auto app = weak.lock();
    auto store = app ? managed_store(*app) : nullptr;
    if (store) send_event<"settings-changed">(*app, get_browser_settings(*store));
  });
}

// For command handlers: a missing Store becomes an error text that names the command, where the
// other overload gives null.
host::Result<std::shared_ptr<Store>> managed_store(const host::AppHost& app, std::string_view command) {
  auto store = managed_store(app);
  if (!store) return std::unexpected(host::state_not_managed_text("store", command));
  return store;
}

namespace {

// A Store command under its table name: the Store is looked up, the
// decoded arguments passed on, and the worker's result is the answer.
template <CommandName Name, class A, class... Args>
void add_store(CommandHandlers& handlers, Answered<A> (*run)(Store&, StoreEvents&, Args...)) {
  // Args are deduced from what the store function takes after Store& and StoreEvents&, so changing
  // its parameters also changes the arguments the command expects.
  handlers.add<Name>([run](const host::AppHost& app, const host::Invocation&, Args... args) -> Answered<A> {
    auto store = managed_store(app, Name.view());
    if (!store) return std::unexpected(store.error());
    HostStoreEvents events(app);
    // The first star opens the Result, the second the shared pointer. The local share keeps the
    // Store alive until run returns.
    return run(**store, events, std::move(args)...);
  });
}

// The setter of each shown row of the settings table, under its name set_<key>.
template <std::size_t... J>
void add_settings_setters(CommandHandlers& handlers, std::index_sequence<J...>) {
  using setting_table::kSetterName;
  using setting_table::kShown;
  (add_store<CommandName<sizeof(kSetterName<kShown[J]>.text)>(kSetterName<kShown[J]>.text)>(
       handlers, &set_setting_at<kShown[J]>),
   ...);
}

}  // namespace

void add_store_commands(CommandHandlers& handlers) {
  using namespace store_command;
  // Settings.
  add_store<"get_browser_settings">(handlers, &get_browser_settings);
  // The indices count positions in kShown, not table rows: if kShown held rows 0 and 2, positions
  // 0 and 1 would register the setters of those two rows, and row 1 would get none.
  add_settings_setters(handlers, std::make_index_sequence<setting_table::kShown.size()>{});
  add_store<"get_download_dir">(handlers, &get_download_dir);
  add_store<"clear_download_dir">(handlers, &clear_download_dir);
  // Registered directly rather than through add_store, so it is handed neither a Store nor a
  // HostStoreEvents.
  handlers.add<"pick_download_dir">(&pick_download_dir_command);
  // History.
  add_store<"get_history">(handlers, &get_history);
  add_store<"recent_pages">(handlers, &recent_pages);
  add_store<"remove_visit">(handlers, &remove_visit);
  add_store<"clear_history_since">(handlers, &clear_history_since);
  add_store<"clear_history">(handlers, &clear_history);
  // Bookmarks.
  add_store<"get_bookmarks">(handlers, &get_bookmarks);
  add_store<"get_bookmark_folders">(handlers, &get_bookmark_folders);
  add_store<"add_bookmark">(handlers, &add_bookmark);
  add_store<"remove_bookmark">(handlers, &remove_bookmark);
  add_store<"rename_bookmark">(handlers, &rename_bookmark);
  add_store<"set_bookmark_url">(handlers, &set_bookmark_url);
  add_store<"move_bookmark">(handlers, &move_bookmark);
  add_store<"reorder_bookmark">(handlers, &reorder_bookmark);
  add_store<"create_bookmark_folder">(handlers, &create_bookmark_folder);
  add_store<"rename_bookmark_folder">(handlers, &rename_bookmark_folder);
  add_store<"delete_bookmark_folder">(handlers, &delete_bookmark_folder);
  add_store<"move_bookmark_folder">(handlers, &move_bookmark_folder);
  // Bookmark import and export.
  add_store<"find_browser_bookmarks">(handlers, &find_browser_bookmarks);
  add_store<"import_found_bookmarks">(handlers, &import_found_bookmarks);
  add_store<"import_bookmarks_from_file">(handlers, &import_bookmarks_from_file);
  add_store<"export_bookmarks_to_file">(handlers, &export_bookmarks_to_file);
  handlers.add<"pick_bookmarks_file">(&pick_bookmarks_file_command);
  handlers.add<"pick_bookmarks_export_path">(&pick_bookmarks_export_path_command);
  // Downloads.
  add_store<"get_downloads">(handlers, &get_downloads);
  add_store<"remove_download">(handlers, &remove_download);
  add_store<"clear_downloads">(handlers, &clear_downloads);
  // These three also bypass add_store, so the missing-Store answer made there does not cover them.
  handlers.add<"open_download">(&open_download_command);
  handlers.add<"reveal_download">(&reveal_download_command);
  handlers.add<"control_download">(&control_download_command);
}

}  // namespace parvello
