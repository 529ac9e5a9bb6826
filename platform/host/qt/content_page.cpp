#include "platform/host/qt/content_page.h"

#include <QAuthenticator>
#include <QDialog>
#include <QPointer>
#include <QWidget>

#include "platform/host/qt/dialog_scope.h"
#include "platform/host/qt/press_witness.h"
#include "platform/host/qt/qt_engine.h"
#include "platform/host/qt/qt_mappings.h"
#include "platform/host/qt/qt_strings.h"
#include "platform/host/qt/script_dialogs.h"
#include "platform/host/qt/sign_in_dialog.h"
#include "platform/host/qt/upload_chooser.h"

namespace parvello::host::qt {

bool ContentPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool main_frame) {
  if (!engine_) return false;
  // Unknown schemes reach this page without a user gesture too (see
  // create_content_webview); one accepted here would be opened on the desktop.
  const bool engine_loads = engine_loads_scheme(ss(url.scheme()));
  if (!main_frame) return engine_loads;
  engine_->nav_starting_id();
  const NavigationKind kind = NavigationTracker::kind_of(type);
  const auto now = UserActivation::Clock::now();
  if (!engine_loads && engine_->press_could_pay(now)) {
    // An address that leaves the engine while a press could pay for it: the
    // main document on screen first says whether it asked for it itself.
    // The hook, which never lets such an address through, hears it then.
    QPointer<ContentPage> page = this;
    ask_press_witness(this, url, engine_->navigation().asked_for(), [page, url, kind, now](GestureClaim claim) {
      if (page && page->engine_) page->engine_->raise_navigation_starting(ss(url.toString()), kind, claim, now);
    });
    return false;
  }
  const bool proceeds = engine_->raise_navigation_starting(ss(url.toString()), kind, GestureClaim{}, now) ==
                        NavigationDecision::Proceed;
  // The hook may have closed the webview, which detaches this page.
  if (proceeds && engine_) engine_->navigation().going_ahead(url, type);
  return proceeds;
}

void ContentPage::detach() {
  engine_ = nullptr;
  if (dialog_) dialog_->reject();
}

QWidget* ContentPage::dialog_parent() const { return qobject_cast<QWidget*>(parent()); }

int ContentPage::run_dialog(QDialog& dialog) {
  if (!engine_) return QDialog::Rejected;
  // The engine waits inside this call while the dialog's own loop runs; no
  // view or window may be deleted under it (dialog_scope.h).
  DialogScope scope;
  dialog_ = &dialog;
  const int result = dialog.exec();
  dialog_ = nullptr;
  return engine_ ? result : QDialog::Rejected;
}

void ContentPage::javaScriptAlert(const QUrl& origin, const QString& message) {
  auto box = alert_box(dialog_parent(), origin, message);
  run_dialog(*box);
}

bool ContentPage::javaScriptConfirm(const QUrl& origin, const QString& message) {
  if (is_leave_question(message)) {
    // Asked with no one there to answer (a tab the browser would release):
    // the page stays, and nothing is shown.
    if (engine_ && engine_->leave_question_unattended()) {
      engine_->close_answered(CloseAnswer::Stay);
      return false;
    }
    auto box = leave_box(dialog_parent(), origin);
    run_dialog(*box);
    const bool leave = engine_ && leaves(*box);
    // Leaving closes the page: the engine says so (windowCloseRequested).
    if (!leave && engine_) engine_->close_answered(CloseAnswer::Stay);
    return leave;
  }
  auto box = confirm_box(dialog_parent(), origin, message);
  run_dialog(*box);
  return engine_ && box->clickedButton() == box->button(QMessageBox::Ok);
}

bool ContentPage::javaScriptPrompt(const QUrl& origin, const QString& message, const QString& default_value,
                                   QString* result) {
  auto dialog = prompt_box(dialog_parent(), origin, message, default_value);
  if (run_dialog(*dialog) != QDialog::Accepted) return false;
  if (result) *result = dialog->textValue();
  return true;
}

QStringList ContentPage::chooseFiles(FileSelectionMode mode, const QStringList& old_files,
                                     const QStringList& accepted_types) {
  auto dialog = upload_dialog(dialog_parent(), mode, old_files, accepted_types);
  return chosen(*dialog, run_dialog(*dialog));
}

void ContentPage::ask_sign_in(const QUrl& url, QAuthenticator* authenticator, const std::optional<QString>& proxy) {
  SignInDialog dialog(dialog_parent(), url, authenticator->realm(), proxy);
  if (run_dialog(dialog) != QDialog::Accepted) {
    // A null authenticator cancels: the engine shows the server's answer.
    *authenticator = QAuthenticator();
    return;
  }
  authenticator->setUser(dialog.name());
  authenticator->setPassword(dialog.password());
}

}  // namespace parvello::host::qt
