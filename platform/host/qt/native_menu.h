#pragma once
// The host interface's menus as Qt menus; a chosen item's id goes to the sink.

#include <QMenu>
#include <vector>

#include "platform/host/backend.h"

namespace parvello::host::qt {

void fill_menu(QMenu* menu, const std::vector<MenuItem>& items, BackendSink* sink);

}  // namespace parvello::host::qt
