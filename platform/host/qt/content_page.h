#pragma once
// A content webview's page: main-frame navigations go through the engine's
// navigation hook, and the dialogs the page opens (its script dialogs, the
// leave-page question, a sign-in, a file to upload) are the browser's own,
// modal to the page's window and named for the asking site.

#include <QPointer>
#include <QWebEnginePage>
#include <optional>

class QAuthenticator;
class QDialog;

namespace parvello::host::qt {

class QtEngine;

class ContentPage final : public QWebEnginePage {
 public:
  ContentPage(QWebEngineProfile* profile, QObject* parent, QtEngine* engine)
      : QWebEnginePage(profile, parent), engine_(engine) {}
  // None once the webview is closed: the page may outlive its engine until
  // Qt deletes it.
  QtEngine* engine() { return engine_; }
  // The webview goes: an open dialog of the page is cancelled.
  void detach();

  // A site (or a proxy, named by its host) asks for a name and password:
  // the user's answer, or a cancel that shows the server's own page. Never
  // left untouched: the engine would send an empty name and password again
  // and again.
  void ask_sign_in(const QUrl& url, QAuthenticator* authenticator, const std::optional<QString>& proxy);

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool main_frame) override;
  // A web page's console is the page's own: what it (or the engine about
  // it, such as a refused data: address in full) writes there never reaches
  // the browser's standard error.
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {}
  void javaScriptAlert(const QUrl& origin, const QString& message) override;
  bool javaScriptConfirm(const QUrl& origin, const QString& message) override;
  bool javaScriptPrompt(const QUrl& origin, const QString& message, const QString& default_value,
                        QString* result) override;
  QStringList chooseFiles(FileSelectionMode mode, const QStringList& old_files,
                          const QStringList& accepted_types) override;

 private:
  // Runs a dialog of this page modally and answers its result; Rejected
  // when the page has gone meanwhile.
  int run_dialog(QDialog& dialog);
  QWidget* dialog_parent() const;

  QtEngine* engine_;
  QPointer<QDialog> dialog_;
};

}  // namespace parvello::host::qt
