#pragma once
// The host interface's menus as Qt menus; a chosen item's id goes to the sink.

#include <QMenu>
#include <QWebEngineContextMenuRequest>
#include <functional>
#include <vector>

class QWebEnginePage;

#include "platform/host/backend.h"

namespace parvello::host::qt {

void fill_menu(QMenu* menu, const std::vector<MenuItem>& items, BackendSink* sink);

// The engine's edit actions for a right-click in a text field of `page`:
// Cut, Copy, Paste and Select all, each enabled as the engine's `flags` say.
// `edited` runs when the user cuts or pastes.
void add_edit_actions(QMenu* menu, QWebEnginePage* page, QWebEngineContextMenuRequest::EditFlags flags,
                      std::function<void()> edited);

}  // namespace parvello::host::qt
