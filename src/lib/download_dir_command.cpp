#include "src/lib/download_dir_command.h"

#include <memory>

#include "src/lib/store_wiring.h"
#include "src/store/settings_commands.h"

namespace parvello {

namespace {

// The call while its dialog is open. Should the dialog go without calling
// back (the application exits first), the call still gets its answer.
struct OpenPicker {
  explicit OpenPicker(LaterAnswer<std::optional<std::string>> a) : answer(std::move(a)) {}
  OpenPicker(const OpenPicker&) = delete;
  OpenPicker& operator=(const OpenPicker&) = delete;
  ~OpenPicker() {
    if (!answer.answered()) answer.send(std::unexpected(std::string(kFolderPickerNoAnswer)));
  }
  LaterAnswer<std::optional<std::string>> answer;
};

}  // namespace

// A chosen folder is stored and answered; a cancelled dialog changes nothing
// and answers the current folder, or null when none is chosen. A choice that
// cannot be saved answers the failure.
void pick_download_dir_command(host::AppHost app, const host::Invocation& invocation,
                               LaterAnswer<std::optional<std::string>> answer) {
  auto store = managed_store(app, "pick_download_dir");
  if (!store) return answer.send(std::unexpected(store.error()));
  host::DialogOptions options;
  options.kind = host::DialogOptions::Kind::OpenFolder;
  options.directory = get_download_dir(**store);
  options.parent_window = invocation.window_label;
  auto picker = std::make_shared<OpenPicker>(std::move(answer));
  app.post_to_main_thread([app, store = *store, picker, options] {
    app.show_dialog(options, [store, picker](std::optional<std::vector<std::filesystem::path>> paths) {
      if (paths && !paths->empty()) {
        if (auto chosen = choose_download_dir(*store, paths->front().string()); !chosen) {
          return picker->answer.send(std::unexpected(chosen.error()));
        }
      }
      picker->answer.send(get_download_dir(*store));
    });
  });
}

}  // namespace parvello
