#pragma once
// The dialogs a page's script opens (alert, confirm, prompt) and the
// leave-page question, made ready for the page to run. Each is modal to the
// page's window alone and named for the asking site: its host stands in
// full in the title and above the page's words, which are shown as plain
// text, never as markup.

#include <QDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QString>
#include <QUrl>
#include <memory>

namespace parvello::host::qt {

// The site a dialog names for a page of `origin`: its host (with a port of
// its own), or "This page" for one without a host.
QString dialog_site(const QUrl& origin);

// Widens a dialog so that the window manager's title bar shows its whole
// title (the site's host): a narrow dialog's title is cut in the middle.
void fit_title(QDialog& dialog);

std::unique_ptr<QMessageBox> alert_box(QWidget* parent, const QUrl& origin, const QString& message);
// OK accepts, Cancel (also Escape) refuses.
std::unique_ptr<QMessageBox> confirm_box(QWidget* parent, const QUrl& origin, const QString& message);
std::unique_ptr<QInputDialog> prompt_box(QWidget* parent, const QUrl& origin, const QString& message,
                                         const QString& default_value);

// The question the engine asks before a page with a `beforeunload` handler
// goes (closing it, or leaving it for another address); `leaves` reads the
// answer once it has run. Escape stays.
std::unique_ptr<QMessageBox> leave_box(QWidget* parent, const QUrl& origin);
bool leaves(QMessageBox& box);
// Whether a confirm the engine asks for is its leave-page question, which
// Qt hands to the page as a confirm with this text of its own.
bool is_leave_question(const QString& message);

}  // namespace parvello::host::qt
