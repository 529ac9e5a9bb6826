// The backend's small system services: the browser's menus, file dialogs,
// the clipboard and the desktop's opener.
#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QWebEngineView>

#include "platform/host/qt/file_dialog.h"
#include "platform/host/qt/native_menu.h"
#include "platform/host/qt/qt_backend_class.h"
#include "platform/host/qt/qt_engine.h"
#include "platform/host/qt/qt_strings.h"
#include "platform/host/system_opener.h"

namespace parvello::host::qt {

// Carries out desktop requests for the backend: popup menus, file dialogs, clipboard text and
// opening things outside the program. Menus and dialogs are started here and finish later, so a
// successful menu result says nothing about a choice. A pending edit menu in edit_menu_ serves one
// popup at most.
Result<> QtBackend::popup_menu(const std::string& window_label, const Menu& menu) {
  auto f = frame(window_label);
  if (!f) return std::unexpected(f.error());
  auto* m = new QMenu(*f);
  m->setAttribute(Qt::WA_DeleteOnClose);
  // Only the menu shown for that right-click, still over its page, gets them.
  if (edit_menu_ && edit_menu_->window == window_label && edit_menu_->view &&
      edit_menu_->view->rect().contains(edit_menu_->view->mapFromGlobal(QCursor::pos()))) {
    // A guarded copy, since the action may run after edit_menu_ is reset or the view destroyed; a
    // dead view reads as null and no edit is noted.
    QPointer<QWebEngineView> view = edit_menu_->view;
    add_edit_actions(m, view->page(), edit_menu_->flags, [this, view] {
      if (QtEngine* engine = view ? engine_holding(view) : nullptr) engine->note_user_edit();
    });
    if (!menu.items.empty()) m->addSeparator();
  }
  edit_menu_.reset();
  fill_menu(m, menu.items, sink_);
  // Returns at once, unlike exec(), so the menu lives on the heap and deletes itself on close.
  m->popup(QCursor::pos());
  return {};
}

void QtBackend::show_dialog(const DialogOptions& options,
                            std::function<void(std::optional<std::vector<std::filesystem::path>>)> done) {
  QWidget* parent = nullptr;
  if (options.parent_window) {
    // An unknown label leaves the parent null, and the dialog still opens.
    if (auto it = windows_.find(*options.parent_window); it != windows_.end()) parent = it->second.frame;
  }
  auto once = std::make_shared<DialogDone>(std::move(done));
  // The list holds weak references: it doesn't keep a callback alive, and ended ones are dropped
  // here.
  std::erase_if(dialogs_, [](const auto& d) { return d.expired(); });
  dialogs_.push_back(once);
  open_file_dialog(parent, options, once);
}

Result<std::string> QtBackend::read_clipboard_text() { return ss(QGuiApplication::clipboard()->text()); }

Result<> QtBackend::write_clipboard_text(const std::string& text) {
  QGuiApplication::clipboard()->setText(qs(text));
  return {};
}

Result<> QtBackend::open_url(const std::string& url) {
  auto argv = open_command(url);
  if (!argv) return std::unexpected(argv.error());
  return spawn_detached(*argv);
}

Result<> QtBackend::open_path(const std::filesystem::path& path) { return open_url(path.string()); }

Result<> QtBackend::reveal_path(const std::filesystem::path& path) { return reveal_in_file_manager(path); }

}  // namespace parvello::host::qt
