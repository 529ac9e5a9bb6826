#include "src/store/bookmark_dialogs.h"

#include "src/store/bookmark_transfer_commands.h"
#include "src/store/main_thread_call.h"
#include "src/store/store.h"
#include "src/store/store_events.h"
#include "src/tab_model/app_handles.h"

namespace parvello {

namespace {

using DialogPaths = std::optional<std::vector<std::filesystem::path>>;

class AppEvents final : public StoreBroadcast {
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

}  // namespace

runtime::Task<std::expected<std::optional<std::filesystem::path>, std::string>> show_file_dialog(
    host::AppHost app, host::DialogOptions options) {
  auto channel = std::make_shared<OneShot<DialogPaths>>();
  auto future = std::make_shared<std::future<std::optional<DialogPaths>>>(channel->take_future());
  // The callback owns the channel: a dialog that goes without calling back
  // closes it, and the wait ends with no answer.
  (void)app.post_to_main_thread([app, options, channel]() mutable {
    app.show_dialog(options, [channel](DialogPaths paths) { channel->send(std::move(paths)); });
  });
  channel.reset();
  auto wait = [future] { return future->get(); };
  auto waited = co_await app.spawn_blocking_task(std::move(wait));
  if (!waited) co_return std::unexpected(runtime::to_string(waited.error()));
  if (!*waited) co_return std::unexpected(std::string(kFileDialogNoAnswer));
  const DialogPaths& paths = **waited;
  if (!paths || paths->empty()) co_return std::optional<std::filesystem::path>();
  co_return std::optional<std::filesystem::path>(paths->front());
}

runtime::Task<void> pick_bookmarks_file_command(host::AppHost app, host::Invocation invocation) {
  host::DialogOptions options = bookmarks_dialog(false, invocation.window_label);
  auto chosen = co_await show_file_dialog(app, std::move(options));
  if (!chosen) co_return reply(invocation, std::unexpected(std::move(chosen.error())));
  if (!*chosen) co_return reply(invocation, json::Value());
  auto store = managed_store_of(app);
  if (!store) co_return reply(invocation, std::unexpected(std::string("the bookmarks are not loaded")));
  AppEvents events(app);
  auto added = import_bookmarks_file(*store, events, **chosen);
  if (!added) co_return reply(invocation, std::unexpected(std::move(added.error())));
  reply(invocation, json::Value(static_cast<std::uint64_t>(*added)));
}

runtime::Task<void> pick_bookmarks_export_path_command(host::AppHost app, host::Invocation invocation) {
  host::DialogOptions options = bookmarks_dialog(true, invocation.window_label);
  auto chosen = co_await show_file_dialog(app, std::move(options));
  if (!chosen) co_return reply(invocation, std::unexpected(std::move(chosen.error())));
  if (!*chosen) co_return reply(invocation, json::Value());
  auto store = managed_store_of(app);
  if (!store) co_return reply(invocation, std::unexpected(std::string("the bookmarks are not loaded")));
  auto written = export_bookmarks(*store, **chosen);
  if (!written) co_return reply(invocation, std::unexpected(std::move(written.error())));
  reply(invocation, json::Value(static_cast<std::uint64_t>(*written)));
}

}  // namespace parvello
