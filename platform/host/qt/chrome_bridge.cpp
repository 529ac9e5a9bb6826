#include "platform/host/qt/chrome_bridge.h"

#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include "platform/host/qt/qt_mappings.h"
#include "platform/host/qt/qt_strings.h"
#include "platform/json/json.h"

namespace parvello::host::qt {

BridgeObject* install_bridge(QWebEnginePage* page, const std::string& label, BridgeObject::Call call,
                             std::function<void()> keys_ready) {
  auto* bridge = new BridgeObject(label, std::move(call), std::move(keys_ready));
  bridge->setParent(page);
  auto* channel = new QWebChannel(page);
  channel->registerObject(QStringLiteral("parvello"), bridge);
  page->setWebChannel(channel, QWebEngineScript::MainWorld);
  return bridge;
}

void forward_bridge_call(BackendSink* sink, const std::string& label, QWebEnginePage* page, double call_id,
                         const QString& command, const QString& args, QPointer<BridgeObject> bridge) {
  if (!sink || !page) return;
  // The origin comes from the engine: the chrome page can only ever show
  // the application origin, and the caller's word is never taken.
  std::string origin = origin_of(ss(page->url().toString()));
  sink->page_call(label, origin, ss(command), ss(args), [bridge, call_id](bool ok, std::string payload) {
    if (!bridge) return;
    // A failure is a plain text, sent as a JSON string.
    if (!ok) payload = json::write(json::Value(std::move(payload)));
    emit bridge->answered(call_id, ok, qs(payload));
  });
}

}  // namespace parvello::host::qt
