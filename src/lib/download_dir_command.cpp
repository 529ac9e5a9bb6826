#include "src/lib/download_dir_command.h"

#include <memory>

#include "src/lib/store_wiring.h"
#include "src/store/settings_commands.h"

namespace parvello {

namespace {

// The call while its dialog is open. Should the dialog go without calling
// back (the application exits first), the call still gets its answer.
struct OpenPicker {
  host::Invocation invocation;
  ~OpenPicker() {
    if (!invocation.resolver.answered()) answer(invocation, std::unexpected(std::string(kFolderPickerNoAnswer)));
  }
};

json::Value folder_value(const std::optional<std::string>& folder) {
  return folder ? json::Value(*folder) : json::Value();
}

// A chosen folder is stored and answered; a cancelled dialog changes nothing
// and answers the current folder, or null when none is chosen. A choice that
// cannot be saved answers the failure.
runtime::Task<void> pick_download_dir_task(host::AppHost app, host::Invocation invocation) {
  auto store = managed_store(app, "pick_download_dir");
  if (!store) co_return answer(invocation, std::unexpected(store.error()));
  host::DialogOptions options;
  options.kind = host::DialogOptions::Kind::OpenFolder;
  options.directory = get_download_dir(**store);
  options.parent_window = invocation.window_label;
  auto picker = std::make_shared<OpenPicker>();
  picker->invocation = std::move(invocation);
  app.post_to_main_thread([app, store = *store, picker, options] {
    app.show_dialog(options, [store, picker](std::optional<std::vector<std::filesystem::path>> paths) {
      if (paths && !paths->empty()) {
        if (auto chosen = choose_download_dir(*store, paths->front().string()); !chosen) {
          return answer(picker->invocation, std::unexpected(chosen.error()));
        }
      }
      answer(picker->invocation, folder_value(get_download_dir(*store)));
    });
  });
  co_return;
}

}  // namespace

void add_download_dir_commands(CommandHandlers& handlers) {
  handlers.add<"pick_download_dir">(&pick_download_dir_task);
}

}  // namespace parvello
