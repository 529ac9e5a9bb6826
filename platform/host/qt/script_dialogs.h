#pragma once
// The boxes a page's script opens (alert, confirm, prompt) and the
// leave-page question, made ready for the page to run over its view. Each
// is headed with the asking site (its host in full), and the page's words
// stand as plain text, never as markup, under "{site} says".

#include <QLineEdit>
#include <QString>
#include <QUrl>
#include <memory>

#include "platform/host/qt/page_box.h"

class QWebEngineView;

namespace parvello::host::qt {

// The site a box names for a page of `origin`: its host (with a port of its
// own), or "This page" for one without a host.
QString dialog_site(const QUrl& origin);

// OK (also Return and Escape) answers.
std::unique_ptr<PageBox> alert_box(QWebEngineView* view, const QUrl& origin, const QString& message);
// OK accepts, Cancel (also Escape) refuses.
std::unique_ptr<PageBox> confirm_box(QWebEngineView* view, const QUrl& origin, const QString& message);
// OK accepts the field's text (`*field`), Cancel (also Escape) refuses.
std::unique_ptr<PageBox> prompt_box(QWebEngineView* view, const QUrl& origin, const QString& message,
                                    const QString& default_value, QLineEdit** field);

// The question put before a page with a `beforeunload` handler goes
// (closing it, or leaving it for another address): Leave accepts, Stay
// (also Escape) refuses.
std::unique_ptr<PageBox> leave_box(QWebEngineView* view, const QUrl& origin);
// Whether a confirm the engine asks for is its leave-page question, which
// Qt hands to the page as a confirm with this text of its own.
bool is_leave_question(const QString& message);

}  // namespace parvello::host::qt
