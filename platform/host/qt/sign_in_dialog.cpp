#include "platform/host/qt/sign_in_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/host/qt/page_dialog_texts.h"
#include "platform/host/qt/script_dialogs.h"

namespace parvello::host::qt {

namespace {

QString text(const char* t) { return QString::fromUtf8(t); }

QLabel* plain_label(const QString& words, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setText(words);
  return label;
}

}  // namespace

SignInDialog::SignInDialog(QWidget* parent, const QUrl& url, const QString& realm,
                           const std::optional<QString>& proxy)
    : QDialog(parent) {
  setWindowModality(Qt::WindowModal);
  const QString site = dialog_site(url);
  setWindowTitle(proxy ? text(page_texts::kProxySignInTitle).replace("{proxy}", *proxy)
                       : text(page_texts::kSignInTitle).replace("{site}", site));

  auto* layout = new QVBoxLayout(this);
  const QString asks = proxy ? text(page_texts::kProxyAsks).replace("{proxy}", *proxy).replace("{site}", site)
                             : text(page_texts::kSiteAsks).replace("{site}", site);
  layout->addWidget(plain_label(asks, this));
  if (!realm.isEmpty()) {
    // The realm is whatever the server wrote: it is quoted as its words.
    layout->addWidget(plain_label(text(page_texts::kServerSays), this));
    auto* words = plain_label(QStringLiteral("\u201c") + realm + QStringLiteral("\u201d"), this);
    words->setIndent(12);
    QFont italic = words->font();
    italic.setItalic(true);
    words->setFont(italic);
    layout->addWidget(words);
  }

  auto* form = new QFormLayout();
  name_ = new QLineEdit(this);
  password_ = new QLineEdit(this);
  password_->setEchoMode(QLineEdit::Password);
  form->addRow(text(page_texts::kName), name_);
  form->addRow(text(page_texts::kPassword), password_);
  layout->addLayout(form);

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* sign_in = buttons->addButton(text(page_texts::kSignIn), QDialogButtonBox::AcceptRole);
  buttons->addButton(text(page_texts::kCancel), QDialogButtonBox::RejectRole);
  sign_in->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  fit_title(*this);
  name_->setFocus(Qt::OtherFocusReason);
}

QString SignInDialog::name() const { return name_->text(); }
QString SignInDialog::password() const { return password_->text(); }

}  // namespace parvello::host::qt
