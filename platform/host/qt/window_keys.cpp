#include "platform/host/qt/window_keys.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <QWidget>
#include <algorithm>

namespace parvello::host::qt {

namespace {

// Enough for the presses a page can hold unanswered at once.
constexpr std::size_t kSentKept = 32;

// The view `widget` belongs to, up to its top-level widget; none outside views.
QWebEngineView* view_of(QWidget* widget) {
  for (QWidget* w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
    if (auto* view = qobject_cast<QWebEngineView*>(w)) return view;
  }
  return nullptr;
}

}  // namespace

QWidget* known_widget(QObject* object) {
  for (QWidget* widget : QApplication::allWidgets()) {
    if (static_cast<QObject*>(widget) == object) return widget;
  }
  return nullptr;
}

std::optional<KeyPress> key_press_of(int qt_key, Qt::KeyboardModifiers modifiers) {
  KeyPress press;
  press.ctrl = modifiers.testFlag(Qt::ControlModifier);
  press.meta = modifiers.testFlag(Qt::MetaModifier);
  press.alt = modifiers.testFlag(Qt::AltModifier);
  press.shift = modifiers.testFlag(Qt::ShiftModifier);
  if (qt_key >= Qt::Key_A && qt_key <= Qt::Key_Z) {
    // The engine reports a letter in upper case while Shift is held.
    press.key = QChar(press.shift ? qt_key : qt_key - Qt::Key_A + 'a');
  } else if (qt_key >= 0x20 && qt_key <= 0x7e) {
    // Qt names the character the key gives with Shift ("+" for Shift with
    // "="), as the engine does.
    press.key = QChar(qt_key);
  } else if (qt_key >= Qt::Key_F1 && qt_key <= Qt::Key_F24) {
    press.key = QStringLiteral("F%1").arg(qt_key - Qt::Key_F1 + 1);
  } else {
    switch (qt_key) {
      case Qt::Key_Tab:
      case Qt::Key_Backtab: press.key = QStringLiteral("Tab"); break;
      case Qt::Key_Escape: press.key = QStringLiteral("Escape"); break;
      case Qt::Key_Left: press.key = QStringLiteral("ArrowLeft"); break;
      case Qt::Key_Right: press.key = QStringLiteral("ArrowRight"); break;
      case Qt::Key_Up: press.key = QStringLiteral("ArrowUp"); break;
      case Qt::Key_Down: press.key = QStringLiteral("ArrowDown"); break;
      case Qt::Key_Home: press.key = QStringLiteral("Home"); break;
      case Qt::Key_End: press.key = QStringLiteral("End"); break;
      case Qt::Key_PageUp: press.key = QStringLiteral("PageUp"); break;
      case Qt::Key_PageDown: press.key = QStringLiteral("PageDown"); break;
      default: return std::nullopt;
    }
  }
  return press;
}

bool is_reserved(const KeyPress& press) {
  if (!(press.ctrl || press.meta) || press.alt) return false;
  if (press.key == QLatin1String("Tab")) return true;
  const QString key = press.key.toLower();
  if (press.shift) return key == QLatin1String("t") || key == QLatin1String("n");
  return key == QLatin1String("t") || key == QLatin1String("n") || key == QLatin1String("w");
}

bool could_be_browser_key(const KeyPress& press) {
  if (press.ctrl || press.meta || press.alt) return true;
  if (press.key == QLatin1String("Escape")) return true;
  return press.key.size() >= 2 && press.key.front() == QLatin1Char('F') && press.key.at(1).isDigit();
}

QString key_press_script(const KeyPress& press) {
  QJsonObject init{{QStringLiteral("key"), press.key},         {QStringLiteral("ctrlKey"), press.ctrl},
                   {QStringLiteral("metaKey"), press.meta},    {QStringLiteral("altKey"), press.alt},
                   {QStringLiteral("shiftKey"), press.shift},  {QStringLiteral("bubbles"), true},
                   {QStringLiteral("cancelable"), true}};
  return QStringLiteral("window.dispatchEvent(new KeyboardEvent('keydown', %1));")
      .arg(QString::fromUtf8(QJsonDocument(init).toJson(QJsonDocument::Compact)));
}

WindowKeys::WindowKeys(std::function<QWebEngineView*(const QWidget* top)> chrome_of, QObject* parent)
    : QObject(parent), chrome_of_(std::move(chrome_of)) {}

bool WindowKeys::eventFilter(QObject* watched, QEvent* event) {
  const auto type = event->type();
  if (type != QEvent::KeyPress && type != QEvent::KeyRelease) return false;
  // Widgets only: Qt hands a key to the window first and then to the
  // widget with the keyboard, and this reads it at the widget.
  QWidget* widget = known_widget(watched);
  if (!widget) return false;
  QWebEngineView* chrome = chrome_of_(widget->window());
  if (!chrome) return false;
  auto* k = static_cast<QKeyEvent*>(event);

  if (type == QEvent::KeyRelease) {
    if (!event->spontaneous() || !taken_.contains(k->key())) return false;
    if (!k->isAutoRepeat()) taken_.erase(k->key());
    return true;
  }

  const auto press = key_press_of(k->key(), k->modifiers());
  QWebEngineView* view = view_of(widget);
  if (event->spontaneous()) {
    if (!press) return false;
    if (is_reserved(*press)) {
      taken_.insert(k->key());
      relay(chrome, *press);
      return true;
    }
    if (!could_be_browser_key(*press)) return false;
    if (view && view != chrome) {
      sent_to_pages_.push_back({k->timestamp(), k->key(), k->modifiers()});
      if (sent_to_pages_.size() > kSentKept) sent_to_pages_.pop_front();
    } else if (!view && (!QApplication::focusWidget() || QApplication::focusWidget() == widget)) {
      // No view has the keyboard: the window itself gets the key.
      relay(chrome, *press);
    }
    return false;
  }

  // A content view sends a press its page did not cancel on to its parent.
  if (view || !press) return false;
  const auto sent = std::find(sent_to_pages_.begin(), sent_to_pages_.end(),
                              Sent{k->timestamp(), k->key(), k->modifiers()});
  if (sent == sent_to_pages_.end()) return false;
  sent_to_pages_.erase(sent);
  relay(chrome, *press);
  return true;
}

void WindowKeys::relay(QWebEngineView* chrome, const KeyPress& press) {
  if (QWebEnginePage* page = chrome->page()) {
    page->runJavaScript(key_press_script(press), QWebEngineScript::ApplicationWorld);
  }
}

}  // namespace parvello::host::qt
