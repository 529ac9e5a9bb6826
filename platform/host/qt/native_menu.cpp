#include "platform/host/qt/native_menu.h"

#include "platform/host/qt/qt_strings.h"

namespace parvello::host::qt {

void fill_menu(QMenu* menu, const std::vector<MenuItem>& items, BackendSink* sink) {
  for (const auto& item : items) {
    if (item.id.empty() && item.submenu.empty()) {
      menu->addSeparator();
      continue;
    }
    if (!item.submenu.empty()) {
      QMenu* sub = menu->addMenu(qs(item.text));
      sub->setEnabled(item.enabled);
      fill_menu(sub, item.submenu, sink);
      continue;
    }
    QAction* a = menu->addAction(qs(item.text));
    a->setEnabled(item.enabled);
    if (item.checked) {
      a->setCheckable(true);
      a->setChecked(*item.checked);
    }
    std::string id = item.id;
    QObject::connect(a, &QAction::triggered, [sink, id] {
      if (sink) sink->menu_event(id);
    });
  }
}

}  // namespace parvello::host::qt
