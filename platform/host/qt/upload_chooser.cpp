/*
 * Sets up the file dialog for a page's request, runs it and reads its answer. upload_dialog picks
 * the mode, the filters and the starting place; run_upload_dialog then waits in a nested event
 * loop while a FollowView ties the dialog's visibility to the view's; chosen turns the result into
 * a list of paths. Being hidden and being answered are kept apart throughout: only an answer ends
 * the wait.
 */
#include "platform/host/qt/upload_chooser.h"

#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStandardPaths>

#include "platform/host/qt/page_dialog_texts.h"

namespace parvello::host::qt {

namespace {

QString start_folder(QWebEnginePage::FileSelectionMode mode) {
  if (mode == QWebEnginePage::FileSelectSave) {
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // The download location may be unset or name a folder that does not exist; the home folder
    // then serves.
    if (!downloads.isEmpty() && QFileInfo(downloads).isDir()) return downloads;
  }
  return QDir::homePath();
}

// Shows the dialog while its tab's view is shown, hides it while not.
class FollowView final : public QObject {
 public:
  // Holds plain references and filters the view's events for as long as it lives, so the view and
  // the dialog must both outlive it.
  FollowView(QWidget& view, QDialog& dialog) : view_(view), dialog_(dialog) { view_.installEventFilter(this); }
  ~FollowView() override { view_.removeEventFilter(this); }
  FollowView(const FollowView&) = delete;
  FollowView& operator=(const FollowView&) = delete;

  void follow() {
    // Once the dialog is answered, showing the tab again must not bring it back.
    if (!finished_) dialog_.setVisible(view_.isVisible());
  }
  void finished() { finished_ = true; }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide) follow();
    // The event is only observed; the view still handles it.
    return false;
  }

 private:
  QWidget& view_;
  QDialog& dialog_;
  bool finished_ = false;
};

// Gives "name (*.a *.b)", the form in which QFileDialog reads the patterns from between the
// parentheses.
QString filter(const QString& name, const QStringList& globs) {
  return name + QStringLiteral(" (") + globs.join(' ') + QStringLiteral(")");
}

}  // namespace

QStringList accepted_type_filters(const QStringList& accepted) {
  const QMimeDatabase types;
  QStringList filters;
  QStringList all_globs;
  const auto add = [&](const QMimeType& type, const QStringList& globs) {
    if (!type.isValid() || globs.isEmpty()) return;
    filters << filter(type.comment(), globs);
    all_globs << globs;
  };
  for (const QString& entry : accepted) {
    if (entry.startsWith('.')) {
      // Looked up by a made-up name such as "file.txt", by extension alone, so no file need exist.
      // The filter keeps just the suffix the page gave, not the type's other ones. An unknown
      // suffix gets Qt's default type, which is valid, and so still has a filter.
      add(types.mimeTypeForFile(QStringLiteral("file") + entry, QMimeDatabase::MatchExtension),
          {QStringLiteral("*") + entry});
    } else if (entry.endsWith(QStringLiteral("/*"))) {
      const QString prefix = entry.chopped(1);
      for (const QMimeType& type : types.allMimeTypes()) {
        if (type.name().startsWith(prefix)) add(type, type.globPatterns());
      }
    } else if (entry.contains('/')) {
      const QMimeType type = types.mimeTypeForName(entry);
      add(type, type.globPatterns());
    }
  }
  // Put first because the dialog starts on its first filter. ".txt" with "image/png" gives three
  // entries, led by the one for "*.txt *.png"; a single filter needs no such sum.
  if (filters.size() > 1) filters.prepend(filter(QString::fromUtf8(page_texts::kAcceptedTypes), all_globs));
  return filters;
}

std::unique_ptr<QFileDialog> upload_dialog(QWidget* parent, QWebEnginePage::FileSelectionMode mode,
                                           const QStringList& old_files, const QStringList& accepted) {
  auto dialog = std::make_unique<QFileDialog>(parent);
  // Modal to nothing: it is its tab's alone (see run_upload_dialog).
  dialog->setWindowModality(Qt::NonModal);
  // Qt's own, never the desktop's: the browser's close key reaches it
  // (window_keys.h), and it follows its tab.
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  switch (mode) {
    case QWebEnginePage::FileSelectOpen: dialog->setFileMode(QFileDialog::ExistingFile); break;
    case QWebEnginePage::FileSelectOpenMultiple: dialog->setFileMode(QFileDialog::ExistingFiles); break;
    case QWebEnginePage::FileSelectUploadFolder:
      dialog->setWindowTitle(QString::fromUtf8(page_texts::kUploadFolder));
      dialog->setFileMode(QFileDialog::Directory);
      dialog->setOption(QFileDialog::ShowDirsOnly);
      break;
    case QWebEnginePage::FileSelectSave:
      dialog->setAcceptMode(QFileDialog::AcceptSave);
      dialog->setFileMode(QFileDialog::AnyFile);
      break;
  }
  if (mode != QWebEnginePage::FileSelectUploadFolder) {
    if (const QStringList filters = accepted_type_filters(accepted); !filters.isEmpty()) dialog->setNameFilters(filters);
  }
  dialog->setDirectory(start_folder(mode));
  // A file the page names: its folder when it is a real path, else only its
  // name (the engine's suggestion for a file to save).
  const QString named = old_files.isEmpty() ? QString() : old_files.first();
  if (!named.isEmpty()) {
    const QFileInfo info(named);
    // A relative name does not move the dialog, since it would resolve against the program's
    // working folder. This comes before selectFile, which gets the bare name and looks for it in
    // the dialog's current folder.
    if (info.isAbsolute() && info.dir().exists()) dialog->setDirectory(info.dir());
    if (!info.fileName().isEmpty()) dialog->selectFile(info.fileName());
  }
  return dialog;
}

int run_upload_dialog(QFileDialog& dialog, QWidget& view) {
  // Not `exec`: its loop ends when the dialog is hidden, which a switch to
  // another tab does here.
  QEventLoop loop;
  FollowView follow(view, dialog);
  QObject::connect(&dialog, &QDialog::finished, &loop, [&] {
    // Marked before the loop quits, so a Show of the view from here on cannot reopen the answered
    // dialog.
    follow.finished();
    loop.quit();
  });
  // A loop that ends without an answer then counts as a Cancel.
  dialog.setResult(QDialog::Rejected);
  // Sets the first state: if the tab is in the background when the page asks, the dialog waits
  // hidden until the tab is shown.
  follow.follow();
  loop.exec(QEventLoop::DialogExec);
  follow.finished();
  dialog.hide();
  return dialog.result();
}

QStringList chosen(const QFileDialog& dialog, int result) {
  // The result decides, because selectedFiles can name the current folder even when nothing was
  // picked.
  if (result != QDialog::Accepted) return {};
  return dialog.selectedFiles();
}

}  // namespace parvello::host::qt
