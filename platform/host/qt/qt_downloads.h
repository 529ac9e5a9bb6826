#pragma once
// A download the profile reports: asked of the content webview that started
// it, then followed to its end.

#include <QObject>
#include <QWebEngineDownloadRequest>
#include <functional>
#include <memory>
#include <string>

#include "platform/host/qt/qt_download.h"

namespace parvello::host::qt {

class QtEngine;

// Finds the engine of a content webview that still exists.
using EngineLookup = std::function<QtEngine*(const std::string& label)>;

// Accepts or cancels the request as the webview's download hook answers;
// an accepted one is returned, with its changes reported through `context`.
std::shared_ptr<QtDownload> start_download(QWebEngineDownloadRequest* request, QObject* context,
                                           EngineLookup engine_of);

}  // namespace parvello::host::qt
