/*
 * Forwards page calls to the stored callbacks, if set; the QPointer lets late answers notice a
 * destroyed bridge.
 */
#include "platform/host/qt/bridge_object.h"

namespace parvello::host::qt {

void BridgeObject::invoke(double call_id, const QString& command, const QString& args_json) {
  if (call_) call_(call_id, command, args_json, QPointer<BridgeObject>(this));
}

void BridgeObject::keysReady() {
  if (keys_ready_) keys_ready_();
}

}  // namespace parvello::host::qt
