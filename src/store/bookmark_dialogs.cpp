#include "src/store/bookmark_dialogs.h"

#include "src/store/bookmark_transfer_commands.h"
#include "src/store/store.h"
#include "src/store/store_events.h"
#include "src/tab_model/app_handles.h"

namespace parvello {

namespace {

using DialogPaths = std::optional<std::vector<std::filesystem::path>>;

class AppEvents final : public StoreEvents {
 public:
  explicit AppEvents(const host::AppHost& app) : app_(app) {}
  void emit(std::string_view event) override { app_.emit_event(std::string(event), json::Value()); }

 private:
  const host::AppHost& app_;
};

host::DialogOptions bookmarks_dialog(bool save, const std::string& window_label) {
  host::DialogOptions options;
  options.kind = save ? host::DialogOptions::Kind::SaveFile : host::DialogOptions::Kind::OpenFile;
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

void reply(host::Invocation& invocation, host::CommandResult result) {
  host::answer_command(invocation.resolver, std::move(result));
}

// The command's answer once the dialog is done. The callback hands the
// choice on without holding a thread while the dialog is open; a dialog that
// goes without calling back answers kFileDialogNoAnswer.
struct DialogCall {
  host::AppHost app;
  host::Invocation invocation;
  bool handed_on = false;
  DialogCall(host::AppHost a, host::Invocation i) : app(std::move(a)), invocation(std::move(i)) {}
  DialogCall(const DialogCall&) = delete;
  DialogCall& operator=(const DialogCall&) = delete;
  ~DialogCall() {
    if (!handed_on) reply(invocation, std::unexpected(std::string(kFileDialogNoAnswer)));
  }
};

using WithPath = runtime::Task<void> (*)(host::AppHost, host::Invocation, std::filesystem::path);

void ask_for_path(host::AppHost app, host::Invocation invocation, bool save, WithPath with_path) {
  const host::DialogOptions options = bookmarks_dialog(save, invocation.window_label);
  auto call = std::make_shared<DialogCall>(app, std::move(invocation));
  (void)app.post_to_main_thread([app, options, call, with_path] {
    app.show_dialog(options, [call, with_path](DialogPaths paths) {
      if (call->handed_on) return;
      call->handed_on = true;
      // Cancelled: null.
      if (!paths || paths->empty()) return reply(call->invocation, json::Value());
      call->app.spawn_task(with_path(call->app, std::move(call->invocation), paths->front()));
    });
  });
}

runtime::Task<void> import_chosen_file(host::AppHost app, host::Invocation invocation, std::filesystem::path path) {
  auto store = managed_store_of(app);
  if (!store) co_return reply(invocation, std::unexpected(std::string("the bookmarks are not loaded")));
  AppEvents events(app);
  auto added = import_bookmarks_file(*store, events, path);
  if (!added) co_return reply(invocation, std::unexpected(std::move(added.error())));
  reply(invocation, json::Value(static_cast<std::uint64_t>(*added)));
}

runtime::Task<void> export_to_chosen_path(host::AppHost app, host::Invocation invocation, std::filesystem::path path) {
  auto store = managed_store_of(app);
  if (!store) co_return reply(invocation, std::unexpected(std::string("the bookmarks are not loaded")));
  auto written = export_bookmarks(*store, path);
  if (!written) co_return reply(invocation, std::unexpected(std::move(written.error())));
  reply(invocation, json::Value(static_cast<std::uint64_t>(*written)));
}

}  // namespace

runtime::Task<void> pick_bookmarks_file_command(host::AppHost app, host::Invocation invocation) {
  ask_for_path(std::move(app), std::move(invocation), false, &import_chosen_file);
  co_return;
}

runtime::Task<void> pick_bookmarks_export_path_command(host::AppHost app, host::Invocation invocation) {
  ask_for_path(std::move(app), std::move(invocation), true, &export_to_chosen_path);
  co_return;
}

}  // namespace parvello
