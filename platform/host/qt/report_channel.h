#pragma once
// A content page's one way to the browser: the `postMessage(text)` slot of
// an object on the page's web channel, reached through
// `window.chrome.webview.postMessage` (the shim below). It carries page
// reports only: no command, no answer, no event. The sender's URL is the
// page's own url(), never something the page says.

#include <QObject>
#include <QString>
#include <functional>

namespace parvello::host::qt {

inline constexpr const char* kReportObjectName = "parvelloReports";

class ReportChannel final : public QObject {
  Q_OBJECT
 public:
  using Receive = std::function<void(const QString& text)>;
  ReportChannel(Receive receive, QObject* parent) : QObject(parent), receive_(std::move(receive)) {}
  Q_INVOKABLE void postMessage(const QString& text);

 private:
  Receive receive_;
};

// The page side, injected first at document creation in the page's main
// world: `window.chrome.webview.postMessage(text)` over the channel's
// message protocol; reports posted before the channel is up wait in a short
// queue.
const char* report_channel_shim();

}  // namespace parvello::host::qt
