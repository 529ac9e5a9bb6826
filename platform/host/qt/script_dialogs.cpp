/*
 * Builds the boxes for a page's alert, confirm, prompt and leave questions and hands each back set
 * up but not yet run. The three script boxes begin in says_box, which adds the heading and the
 * page's words, and then differ in their buttons and, for a prompt, its field. The leave box takes
 * nothing from the page but its origin, which dialog_site turns into a name.
 */
#include "platform/host/qt/script_dialogs.h"

#include <QCoreApplication>

#include "platform/host/qt/page_dialog_texts.h"
#include "platform/host/qt/qt_mappings.h"
#include "platform/host/qt/qt_strings.h"

namespace parvello::host::qt {

namespace {

QString text(const char* t) { return QString::fromUtf8(t); }

// A box headed with the site, the page's words under "{site} says".
std::unique_ptr<PageBox> says_box(QWebEngineView* view, const QUrl& origin, const QString& message) {
  const QString site = dialog_site(origin);
  auto box = std::make_unique<PageBox>(view);
  box->set_title(site);
  // The site is filled in before the page's message is added as words of its own, so a message
  // that itself contains "{site}" is left as written.
  box->add_words(text(page_texts::kSays).replace(QStringLiteral("{site}"), site));
  box->add_words(message);
  return box;
}

}  // namespace

QString dialog_site(const QUrl& origin) {
  // The fully encoded form spells an international host in ASCII (punycode).
  const std::string site = site_of(ss(origin.toString(QUrl::FullyEncoded)));
  return site.empty() ? text(page_texts::kThisPage) : qs(site);
}

std::unique_ptr<PageBox> alert_box(QWebEngineView* view, const QUrl& origin, const QString& message) {
  auto box = says_box(view, origin, message);
  box->set_buttons(text(page_texts::kOk), std::nullopt);
  return box;
}

std::unique_ptr<PageBox> confirm_box(QWebEngineView* view, const QUrl& origin, const QString& message) {
  auto box = says_box(view, origin, message);
  box->set_buttons(text(page_texts::kOk), text(page_texts::kCancel));
  return box;
}

std::unique_ptr<PageBox> prompt_box(QWebEngineView* view, const QUrl& origin, const QString& message,
                                    const QString& default_value, QLineEdit** field) {
  auto box = says_box(view, origin, message);
  QLineEdit* answer = box->add_field(QString(), default_value, false);
  if (field) *field = answer;
  box->set_buttons(text(page_texts::kOk), text(page_texts::kCancel));
  return box;
}

std::unique_ptr<PageBox> leave_box(QWebEngineView* view, const QUrl& origin) {
  auto box = std::make_unique<PageBox>(view);
  box->set_title(dialog_site(origin));
  box->add_words(text(page_texts::kLeaveQuestion) + QStringLiteral("\n\n") + text(page_texts::kLeaveDetail));
  box->set_buttons(text(page_texts::kLeave), text(page_texts::kStay));
  return box;
}

bool is_leave_question(const QString& message) {
  // Looked up by Qt's own context and source text, so the match follows the loaded translation. It
  // is exact: a message that differs by one character is an ordinary confirm.
  return message == QCoreApplication::translate(
                        "QWebEnginePage",
                        "Are you sure you want to leave this page? Changes that you made may not be saved.");
}

}  // namespace parvello::host::qt
