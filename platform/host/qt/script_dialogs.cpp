#include "platform/host/qt/script_dialogs.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <algorithm>

#include "platform/host/qt/page_dialog_texts.h"
#include "platform/host/qt/qt_mappings.h"
#include "platform/host/qt/qt_strings.h"

namespace parvello::host::qt {

namespace {

// Room the title bar takes besides the title: the window's icon, its three
// buttons and the bar's margins.
constexpr int kTitleBarRoom = 128;

QString with_site(const char* text, const QString& site) { return QString::fromUtf8(text).replace("{site}", site); }

std::unique_ptr<QMessageBox> page_box(QWidget* parent, const QUrl& origin, const QString& text) {
  auto box = std::make_unique<QMessageBox>(parent);
  box->setWindowModality(Qt::WindowModal);
  box->setWindowTitle(dialog_site(origin));
  // A page's words are text: markup in them is shown, never drawn.
  box->setTextFormat(Qt::PlainText);
  box->setText(text);
  fit_title(*box);
  return box;
}

QString says(const QUrl& origin, const QString& message) {
  return with_site(page_texts::kSays, dialog_site(origin)) + QStringLiteral("\n\n") + message;
}

}  // namespace

QString dialog_site(const QUrl& origin) {
  const std::string site = site_of(ss(origin.toString(QUrl::FullyEncoded)));
  return site.empty() ? QString::fromUtf8(page_texts::kThisPage) : qs(site);
}

void fit_title(QDialog& dialog) {
  QFont bold = dialog.font();
  bold.setBold(true);
  int width = QFontMetrics(bold).horizontalAdvance(dialog.windowTitle()) + kTitleBarRoom;
  if (const QScreen* screen = dialog.screen()) width = std::min(width, screen->availableGeometry().width() * 9 / 10);
  // A message box sizes itself to its contents: a spacer across its grid
  // holds it open.
  if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()); grid && qobject_cast<QMessageBox*>(&dialog)) {
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
    return;
  }
  dialog.setMinimumWidth(width);
}

std::unique_ptr<QMessageBox> alert_box(QWidget* parent, const QUrl& origin, const QString& message) {
  auto box = page_box(parent, origin, says(origin, message));
  box->setStandardButtons(QMessageBox::Ok);
  return box;
}

std::unique_ptr<QMessageBox> confirm_box(QWidget* parent, const QUrl& origin, const QString& message) {
  auto box = page_box(parent, origin, says(origin, message));
  box->setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
  box->setDefaultButton(QMessageBox::Ok);
  box->setEscapeButton(QMessageBox::Cancel);
  return box;
}

std::unique_ptr<QInputDialog> prompt_box(QWidget* parent, const QUrl& origin, const QString& message,
                                         const QString& default_value) {
  auto dialog = std::make_unique<QInputDialog>(parent);
  dialog->setWindowModality(Qt::WindowModal);
  dialog->setWindowTitle(dialog_site(origin));
  dialog->setInputMode(QInputDialog::TextInput);
  dialog->setLabelText(says(origin, message));
  for (auto* label : dialog->findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
  dialog->setTextValue(default_value);
  fit_title(*dialog);
  return dialog;
}

std::unique_ptr<QMessageBox> leave_box(QWidget* parent, const QUrl& origin) {
  auto box = page_box(parent, origin,
                      QString::fromUtf8(page_texts::kLeaveQuestion) + QStringLiteral("\n\n") +
                          QString::fromUtf8(page_texts::kLeaveDetail));
  QPushButton* leave = box->addButton(QString::fromUtf8(page_texts::kLeave), QMessageBox::AcceptRole);
  QPushButton* stay = box->addButton(QString::fromUtf8(page_texts::kStay), QMessageBox::RejectRole);
  box->setDefaultButton(leave);
  box->setEscapeButton(stay);
  return box;
}

bool leaves(QMessageBox& box) {
  QAbstractButton* clicked = box.clickedButton();
  return clicked && box.buttonRole(clicked) == QMessageBox::AcceptRole;
}

bool is_leave_question(const QString& message) {
  return message == QCoreApplication::translate(
                        "QWebEnginePage",
                        "Are you sure you want to leave this page? Changes that you made may not be saved.");
}

}  // namespace parvello::host::qt
