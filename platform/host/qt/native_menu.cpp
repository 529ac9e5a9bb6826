/*
 * Builds Qt menu entries whose handlers run later, when the user picks one, so each handler
 * carries its own copy of what it needs. One function walks a tree of items and reports picks by
 * id; the other triggers edit actions directly on a page.
 */
#include "platform/host/qt/native_menu.h"

#include <QPointer>
#include <QWebEnginePage>

#include "platform/host/qt/qt_strings.h"

namespace parvello::host::qt {

namespace {
// Labels are literal text: Qt would take a single '&' as a mnemonic mark.
QString literal_label(const std::string& text) { return qs(text).replace(QLatin1Char('&'), QStringLiteral("&&")); }
}  // namespace

void fill_menu(QMenu* menu, const std::vector<MenuItem>& items, BackendSink* sink) {
  for (const auto& item : items) {
    // Text alone does not make an entry: without an id or a submenu the item becomes a separator.
    if (item.id.empty() && item.submenu.empty()) {
      menu->addSeparator();
      continue;
    }
    // A submenu wins over an id, so an item with both never reports its id.
    if (!item.submenu.empty()) {
      QMenu* sub = menu->addMenu(literal_label(item.text));
      sub->setEnabled(item.enabled);
      fill_menu(sub, item.submenu, sink);
      continue;
    }
    QAction* a = menu->addAction(literal_label(item.text));
    a->setEnabled(item.enabled);
    // Unset gives a plain action, while a set false gives a checkable one without its tick.
    if (item.checked) {
      a->setCheckable(true);
      a->setChecked(*item.checked);
    }
    std::string id = item.id;
    // The sink is held as a bare pointer, so it must outlive these actions.
    QObject::connect(a, &QAction::triggered, [sink, id] {
      if (sink) sink->menu_event(id);
    });
  }
}

void add_edit_actions(QMenu* menu, QWebEnginePage* page, QWebEngineContextMenuRequest::EditFlags flags,
                      std::function<void()> edited) {
  using R = QWebEngineContextMenuRequest;
  const struct {
    const char* label;
    QWebEnginePage::WebAction action;
    R::EditFlag flag;
  } rows[] = {
      {"Cut", QWebEnginePage::Cut, R::CanCut},
      {"Copy", QWebEnginePage::Copy, R::CanCopy},
      {"Paste", QWebEnginePage::Paste, R::CanPaste},
      {"Select all", QWebEnginePage::SelectAll, R::CanSelectAll},
  };
  // Becomes null if the page is deleted before the user picks.
  QPointer<QWebEnginePage> target = page;
  for (const auto& row : rows) {
    QAction* a = menu->addAction(QString::fromLatin1(row.label));
    a->setEnabled(flags.testFlag(row.flag));
    const bool edits = row.action == QWebEnginePage::Cut || row.action == QWebEnginePage::Paste;
    QObject::connect(a, &QAction::triggered, [target, action = row.action, edits, edited] {
      if (!target) return;
      if (edits && edited) edited();
      target->triggerAction(action);
    });
  }
}

}  // namespace parvello::host::qt
