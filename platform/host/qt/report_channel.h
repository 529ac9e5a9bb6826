#pragma once
// A content page's one way to the browser: reports only, no command, no
// answer, no event. Besides the page's reports, the isolated world says of
// its document, once, that its first frame is on the screen (the engine
// drops what is typed into a new document before that), and it says which
// presses with Ctrl the page cancelled (the page has those keys first; one it leaves comes back from
// the engine unhandled). The page posts with
// `window.chrome.webview.postMessage` in its main world; the report crosses to an isolated world of the same
// document, which stamps it with that document's own `location.href` and
// sends it on the web channel, which exists in that world alone. So the
// sender's address is bound where the report is made: a report the old
// document posts while a navigation replaces it carries the old address,
// whenever it arrives, and no page script can reach the channel to claim
// another.

#include <QObject>
#include <QString>
#include <functional>

class QWebEnginePage;

namespace parvello::host::qt {

inline constexpr const char* kReportObjectName = "parvelloReports";

class ReportChannel final : public QObject {
  Q_OBJECT
 public:
  // `document_url` is the stamp of the sending document, `text` the report.
  using Receive = std::function<void(const QString& document_url, const QString& text)>;
  // `document_url` is the address of the document whose first frame is on the screen.
  using Shown = std::function<void(const QString& document_url)>;
  // `key` is the DOM's `key` of a press with Ctrl or Meta that the page
  // cancelled (took for itself).
  using KeyTaken = std::function<void(const QString& document_url, const QString& key)>;
  struct Handlers {
    Receive receive;
    Shown shown;
    KeyTaken key_taken;
  };
  ReportChannel(Handlers handlers, QObject* parent) : QObject(parent), handlers_(std::move(handlers)) {}
  Q_INVOKABLE void postMessage(const QString& document_url, const QString& text);
  // Called by the isolated world alone: no page script reaches them.
  Q_INVOKABLE void drawn(const QString& document_url);
  Q_INVOKABLE void keyTaken(const QString& document_url, const QString& key);

 private:
  Handlers handlers_;
};

// Puts the channel on `page` with its two document-creation scripts (the
// isolated world's relay first, then the main world's
// `window.chrome.webview`), before any other script of the page's.
void install_report_channel(QWebEnginePage* page, ReportChannel::Handlers handlers);

// Whether a report stamped `document_url` may speak for the page that the
// engine shows at `page_url`: the same origin, or for an address without
// one, the same address (fragments aside). A report of a document the engine
// has already replaced fails this.
bool stamp_fits_page(const std::string& document_url, const std::string& page_url);

}  // namespace parvello::host::qt
