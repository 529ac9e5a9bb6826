#pragma once
// A download request the profile reports: the engine's resumption of a
// download followed already, or a new download, asked of the content
// webview that started it and then followed to its end.

#include <QObject>
#include <QWebEngineDownloadRequest>
#include <memory>
#include <vector>

#include "platform/host/qt/qt_download.h"

namespace parvello::host::qt {

// A resumption of one of `followed` is followed in place of its earlier
// request, or cancelled when that download has ended; nothing is asked of
// the program and nothing is returned; its page is never asked for, as the
// engine may have none for it. A new download that answers its page's
// navigation may first be refused by the navigation-download hook; then it
// is accepted or cancelled as the webview's download hook answers; an
// accepted one is returned, its changes followed through `context`.
std::shared_ptr<QtDownload> take_download_request(QWebEngineDownloadRequest* request, QObject* context,
                                                  const std::vector<std::weak_ptr<QtDownload>>& followed);

}  // namespace parvello::host::qt
