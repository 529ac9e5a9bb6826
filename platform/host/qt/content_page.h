#pragma once
// A content webview's page: main-frame navigations go through the engine's
// navigation hook.

#include <QWebEnginePage>

namespace parvello::host::qt {

class QtEngine;

class ContentPage final : public QWebEnginePage {
 public:
  ContentPage(QWebEngineProfile* profile, QObject* parent, QtEngine* engine)
      : QWebEnginePage(profile, parent), engine_(engine) {}
  // None once the webview is closed: the page may outlive its engine until
  // Qt deletes it.
  QtEngine* engine() { return engine_; }
  void detach() { engine_ = nullptr; }

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool main_frame) override;
  // A web page's console is the page's own: what it (or the engine about
  // it, such as a refused data: address in full) writes there never reaches
  // the browser's standard error.
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {}

 private:
  QtEngine* engine_;
};

}  // namespace parvello::host::qt
