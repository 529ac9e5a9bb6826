#include "platform/host/qt/chrome_page.h"

#include <QWebEngineView>

#include "platform/host/content_policy.h"

#include "platform/host/qt/qt_mappings.h"
#include "platform/host/qt/qt_strings.h"

namespace parvello::host::qt {

namespace {

// An element's focus() in a page without the keyboard moves only the page's
// own focus; the engine never hands the widget the keyboard for it. The
// script says so on the console, which only this page's own scripts reach.
constexpr const char* kTakeFocus = "parvello-chrome-takes-focus";

}  // namespace

QString ChromePage::take_focus_script() {
  return QStringLiteral(
             "(() => { const focus = HTMLElement.prototype.focus;"
             " HTMLElement.prototype.focus = function (...args) {"
             " if (!document.hasFocus()) console.debug('%1');"
             " return focus.apply(this, args); }; })();")
      .arg(QString::fromLatin1(kTakeFocus));
}

void ChromePage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                          const QString& source) {
  if (message == QLatin1String(kTakeFocus)) {
    if (QWidget* view = QWebEngineView::forPage(this)) view->setFocus(Qt::OtherFocusReason);
    return;
  }
  QWebEnginePage::javaScriptConsoleMessage(level, message, line, source);
}

bool ChromePage::acceptNavigationRequest(const QUrl& url, NavigationType, bool main_frame) {
  return chrome_page_accepts(origin_of(ss(url.toString())), app_origin_, main_frame);
}

}  // namespace parvello::host::qt
