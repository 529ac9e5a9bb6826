#pragma once
// The chrome page stays on the application origin: the page bridge trusts
// the origin of the page's address, so nothing else may ever load in it.
// When the interface focuses one of its elements while a content view has
// the keyboard, the chrome view takes the keyboard (`take_focus_script`):
// Ctrl+F in a page opens the find bar, and what is typed next goes there.

#include <QWebEnginePage>
#include <string>

namespace parvello::host::qt {

class ChromePage final : public QWebEnginePage {
 public:
  ChromePage(QWebEngineProfile* profile, QObject* parent, std::string app_origin)
      : QWebEnginePage(profile, parent), app_origin_(std::move(app_origin)) {}

  // A document-creation script for the page's main world.
  static QString take_focus_script();

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool main_frame) override;
  QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                const QString& source) override;

 private:
  std::string app_origin_;
};

}  // namespace parvello::host::qt
