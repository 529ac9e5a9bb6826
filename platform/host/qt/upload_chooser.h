#pragma once
// The file dialog behind a page's file input (and its save picker). It
// starts where the user's files are, never in the program's working
// folder: at a file the page names when that exists, else in the home
// folder (the download folder for a file to save).
//
// It belongs to the page's tab, as the page's other boxes do: it holds
// nothing else (the window, its other tabs and the other windows stay
// usable while it is up), it shows only while its tab's view is shown
// (hidden with it, shown again with it), and its tab closing answers it as
// a Cancel.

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
// Shows `dialog` beside `view` (whose page asks) and waits in a loop of its
// own until it is answered, which `QDialog::reject` does from outside; its
// result. While it runs the dialog is shown only while `view` is: hiding it
// does not answer it. The caller keeps `view` and the dialog alive until
// it returns.
int run_upload_dialog(QFileDialog& dialog, QWidget& view);

}  // namespace parvello::host::qt
