#pragma once
// The file dialog behind a page's file input (and its save picker). It
// starts where the user's files are, never in the program's working
// folder: at a file the page names when that exists, else in the home
// folder (the download folder for a file to save).

#include <QFileDialog>
#include <QStringList>
#include <QWebEnginePage>
#include <memory>

namespace parvello::host::qt {

// The dialog, ready for the page to run; `chosen` reads its answer. It
// shows the types the input accepts (`accepted`: suffixes such as ".txt",
// MIME types, "image/*"), all of them first when there are several.
std::unique_ptr<QFileDialog> upload_dialog(QWidget* parent, QWebEnginePage::FileSelectionMode mode,
                                           const QStringList& old_files, const QStringList& accepted);
// The dialog's name filters for an input's accepted types; none for none
// the desktop knows.
QStringList accepted_type_filters(const QStringList& accepted);
QStringList chosen(const QFileDialog& dialog, int result);

}  // namespace parvello::host::qt
