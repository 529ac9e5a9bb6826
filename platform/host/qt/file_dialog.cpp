/*
 * Builds a file or folder dialog from the options and opens it without blocking, so the answer
 * arrives later through the dialog's `finished` signal. The callback lives in a shared slot that
 * is looked at again only then, which lets another holder of the slot cancel the answer by
 * emptying it.
 */
#include "platform/host/qt/file_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

#include "platform/host/qt/qt_strings.h"

namespace parvello::host::qt {

namespace {

// A relative path is turned down too, since it would be looked up from the working folder.
bool is_folder(const QString& path) {
  const QFileInfo info(path);
  return !path.isEmpty() && info.isAbsolute() && info.isDir();
}

// Left unset, the dialog would start in the program's working folder.
QString start_folder(const DialogOptions& options) {
  if (options.directory) {
    const QString asked = qs(options.directory->string());
    if (is_folder(asked)) return asked;
  }
  // An asked folder that does not exist ends up here as well, and the home folder is the last
  // resort.
  if (options.user_folder == DialogOptions::UserFolder::Downloads) {
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (is_folder(downloads)) return downloads;
  }
  return QDir::homePath();
}

}  // namespace

void open_file_dialog(QWidget* parent, const DialogOptions& options, std::shared_ptr<DialogDone> once) {
  auto* dialog = new QFileDialog(parent, qs(options.title));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  using K = DialogOptions::Kind;
  if (options.kind == K::OpenFolder) {
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
  } else if (options.kind == K::SaveFile) {
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
  } else {
    dialog->setFileMode(QFileDialog::ExistingFile);
  }
  dialog->setDirectory(start_folder(options));
  if (!options.file_name.empty()) dialog->selectFile(qs(options.file_name));
  QStringList filters;
  for (const auto& [name, extensions] : options.filters) {
    QStringList patterns;
    // Extensions come without their dot: a filter "Images" with png and jpg reads "Images (*.png
    // *.jpg)".
    for (const auto& e : extensions) patterns << QStringLiteral("*.") + qs(e);
    filters << qs(name) + QStringLiteral(" (") + patterns.join(' ') + QStringLiteral(")");
  }
  if (!filters.isEmpty()) dialog->setNameFilters(filters);
  QObject::connect(dialog, &QDialog::finished, dialog, [dialog, once](int result) {
    if (!*once) return;
    // The slot is emptied before the callback runs, so nothing the callback sets off can run it a
    // second time.
    auto fn = std::move(*once);
    *once = nullptr;
    if (result != QDialog::Accepted) return fn(std::nullopt);
    std::vector<std::filesystem::path> paths;
    for (const auto& f : dialog->selectedFiles()) paths.emplace_back(ss(f));
    fn(std::move(paths));
  });
  dialog->open();
}

}  // namespace parvello::host::qt
