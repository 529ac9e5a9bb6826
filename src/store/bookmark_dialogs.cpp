#include "src/store/bookmark_dialogs.h"

#include "src/store/bookmark_transfer_commands.h"
#include "src/store/store.h"
#include "src/store/store_events.h"
#include "src/tab_model/app_handles.h"

namespace parvello {

namespace {

using DialogPaths = std::optional<std::vector<std::filesystem::path>>;

// The number of bookmarks read or written; null when the dialog was cancelled.
using DialogAnswer = LaterAnswer<std::optional<std::uint64_t>>;

class AppEvents final : public StoreBroadcast {
 public:
  explicit AppEvents(const host::AppHost& app) : app_(app) {}
  void emit(std::string_view event) override { app_.emit_event(std::string(event), json::Value()); }

 private:
  const host::AppHost& app_;
};

// The folder each of the two dialogs last took a file from, for this run:
// its next showing starts there, the first in the user's home folder. Read
// and written on the main thread only, where the dialogs open and answer.
struct BookmarkDialogFolders {
  std::optional<std::filesystem::path> import_folder;
  std::optional<std::filesystem::path> export_folder;
};

std::optional<std::filesystem::path>& last_folder(const host::AppHost& app, bool save) {
  (void)app.manage(BookmarkDialogFolders{});  // the first one kept stays
  BookmarkDialogFolders& folders = *app.try_state<BookmarkDialogFolders>();
  return save ? folders.export_folder : folders.import_folder;
}

host::DialogOptions bookmarks_dialog(bool save, const std::string& window_label,
                                     std::optional<std::filesystem::path> folder) {
  host::DialogOptions options;
  options.kind = save ? host::DialogOptions::Kind::SaveFile : host::DialogOptions::Kind::OpenFile;
  options.directory = std::move(folder);
  options.user_folder = host::DialogOptions::UserFolder::Home;
  if (save) {
    options.filters = {{"Bookmarks", {"json"}}};
    options.file_name = "bookmarks.json";
  } else {
    // An exported bookmarks.html is read as well as the JSON documents.
    options.filters = {{"Bookmarks", {"json", "html", "htm"}}};
  }
  if (!window_label.empty()) options.parent_window = window_label;
  return options;
}

// The command's answer once the dialog is done. The callback hands the
// choice on without holding a thread while the dialog is open; a dialog that
// goes without calling back answers kFileDialogNoAnswer.
struct DialogCall {
  host::AppHost app;
  DialogAnswer answer;
  bool handed_on = false;
  DialogCall(host::AppHost a, DialogAnswer l) : app(std::move(a)), answer(std::move(l)) {}
  DialogCall(const DialogCall&) = delete;
  DialogCall& operator=(const DialogCall&) = delete;
  ~DialogCall() {
    if (!handed_on) answer.send(std::unexpected(std::string(kFileDialogNoAnswer)));
  }
};

using WithPath = runtime::Task<Answered<std::uint64_t>> (*)(host::AppHost, std::filesystem::path);

runtime::Task<void> answer_when_done(DialogAnswer answer, runtime::Task<Answered<std::uint64_t>> work) {
  Answered<std::uint64_t> result = co_await std::move(work);
  if (!result) co_return answer.send(std::unexpected(std::move(result.error())));
  answer.send(std::optional<std::uint64_t>(*result));
}

void ask_for_path(host::AppHost app, const std::string& window_label, DialogAnswer answer, bool save,
                  WithPath with_path) {
  auto call = std::make_shared<DialogCall>(app, std::move(answer));
  (void)app.post_to_main_thread([app, window_label, save, call, with_path] {
    const host::DialogOptions options = bookmarks_dialog(save, window_label, last_folder(app, save));
    app.show_dialog(options, [save, call, with_path](DialogPaths paths) {
      if (call->handed_on) return;
      call->handed_on = true;
      // Cancelled: null.
      if (!paths || paths->empty()) return call->answer.send(std::optional<std::uint64_t>());
      last_folder(call->app, save) = paths->front().parent_path();
      call->app.spawn_task(answer_when_done(std::move(call->answer), with_path(call->app, paths->front())));
    });
  });
}

runtime::Task<Answered<std::uint64_t>> import_chosen_file(host::AppHost app, std::filesystem::path path) {
  auto store = managed_store_of(app);
  if (!store) co_return std::unexpected(std::string("the bookmarks are not loaded"));
  AppEvents events(app);
  auto added = import_bookmarks_file(*store, events, path);
  if (!added) co_return std::unexpected(std::move(added.error()));
  co_return static_cast<std::uint64_t>(*added);
}

runtime::Task<Answered<std::uint64_t>> export_to_chosen_path(host::AppHost app, std::filesystem::path path) {
  auto store = managed_store_of(app);
  if (!store) co_return std::unexpected(std::string("the bookmarks are not loaded"));
  auto written = export_bookmarks(*store, path);
  if (!written) co_return std::unexpected(std::move(written.error()));
  co_return static_cast<std::uint64_t>(*written);
}

}  // namespace

void pick_bookmarks_file_command(host::AppHost app, const host::Invocation& invocation, DialogAnswer answer) {
  ask_for_path(std::move(app), invocation.window_label, std::move(answer), false, &import_chosen_file);
}

void pick_bookmarks_export_path_command(host::AppHost app, const host::Invocation& invocation, DialogAnswer answer) {
  ask_for_path(std::move(app), invocation.window_label, std::move(answer), true, &export_to_chosen_path);
}

}  // namespace parvello
