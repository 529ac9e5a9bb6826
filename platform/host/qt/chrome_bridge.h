#pragma once
// The page bridge of a chrome page: the `parvello` object on the page's web
// channel, its calls handed to the backend's sink with the page's own
// origin, and their answers back to the object.

#include <QPointer>
#include <QString>
#include <string>

#include "platform/host/backend.h"
#include "platform/host/qt/bridge_object.h"

class QWebEnginePage;

namespace parvello::host::qt {

// The bridge object of the window `label`, registered on a new web channel
// of `page` (in its main world); the page owns both. `keys_ready` runs when
// the page says its keyboard is where its window's held keys belong.
BridgeObject* install_bridge(QWebEnginePage* page, const std::string& label, BridgeObject::Call call,
                             std::function<void()> keys_ready);

// One call from the page: nothing without a sink or once the page is gone.
void forward_bridge_call(BackendSink* sink, const std::string& label, QWebEnginePage* page, double call_id,
                         const QString& command, const QString& args, QPointer<BridgeObject> bridge);

}  // namespace parvello::host::qt
