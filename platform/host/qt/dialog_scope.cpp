#include "platform/host/qt/dialog_scope.h"

#include <QPointer>
#include <vector>

namespace parvello::host::qt {

namespace {

// Main thread only, as every widget.
int open_dialogs = 0;
std::vector<QPointer<QObject>>& waiting() {
  static std::vector<QPointer<QObject>> objects;
  return objects;
}

}  // namespace

DialogScope::DialogScope() { ++open_dialogs; }

DialogScope::~DialogScope() {
  if (--open_dialogs > 0) return;
  auto objects = std::move(waiting());
  waiting().clear();
  for (const auto& object : objects) {
    if (object) object->deleteLater();
  }
}

void delete_after_dialogs(QObject* object) {
  if (!object) return;
  if (open_dialogs == 0) {
    object->deleteLater();
    return;
  }
  waiting().emplace_back(object);
}

}  // namespace parvello::host::qt
