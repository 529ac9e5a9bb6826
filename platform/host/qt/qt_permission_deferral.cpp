#include "platform/host/qt/qt_permission_deferral.h"

#include <QCoreApplication>

namespace parvello::host::qt {

void QtPermissionDeferral::complete(PermissionState state) {
  if (done_.exchange(true)) return;
  // The answer may come from a worker; the page is touched on the main thread only.
  QMetaObject::invokeMethod(qApp, [apply = apply_, state] { apply(state); }, Qt::QueuedConnection);
}

}  // namespace parvello::host::qt
