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
#include <memory>
#include <utility>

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

// What is typed: a key pressed or let go on the keyboard, or the text an
// input method makes of it. (The engine's own key events, a press a page
// left unhandled going back to its view's parent, are not spontaneous.)
bool is_typed(const QEvent& event) {
  switch (event.type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
      return event.spontaneous();
    case QEvent::InputMethod:
      return true;
    default:
      return false;
  }
}

// The widget of `top` with the keyboard, else its chrome's.
QWidget* keyboard_of(const QWidget* top, QWebEngineView* chrome) {
  if (QWidget* focus = top->focusWidget()) return focus;
  return chrome->focusProxy() ? chrome->focusProxy() : chrome;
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

bool asks_for_address_field(const KeyPress& press) {
  if (!(press.ctrl || press.meta) || press.alt || press.shift) return false;
  return press.key == QLatin1String("l") || press.key == QLatin1String("t");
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
    : QObject(parent), chrome_of_(std::move(chrome_of)) {
  overdue_.setInterval(1000);
  connect(&overdue_, &QTimer::timeout, this, [this] { release_overdue(); });
}

bool WindowKeys::eventFilter(QObject* watched, QEvent* event) {
  const auto type = event->type();
  if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::InputMethod) return false;
  if (sending_) return false;
  // Widgets only: Qt hands a key to the window first and then to the
  // widget with the keyboard, and this reads it at the widget.
  QWidget* widget = known_widget(watched);
  if (!widget) return false;
  const QWidget* top = widget->window();
  QWebEngineView* chrome = chrome_of_(top);
  if (!chrome) return false;

  // While the window's keys are held, everything typed waits its turn.
  if (hold_.holding(top) && is_typed(*event)) {
    hold_.keep(top, *event);
    return true;
  }
  if (type == QEvent::InputMethod) return false;
  auto* k = static_cast<QKeyEvent*>(event);

  if (type == QEvent::KeyRelease) {
    if (!event->spontaneous() || !taken_.contains(k->key())) return false;
    if (!k->isAutoRepeat()) taken_.erase(k->key());
    return true;
  }

  const auto press = key_press_of(k->key(), k->modifiers());
  if (event->spontaneous()) return press && route(top, chrome, widget, *k, *press);

  // A content view sends a press its page did not cancel on to its parent.
  if (view_of(widget) || !press) return false;
  const auto sent = std::find(sent_to_pages_.begin(), sent_to_pages_.end(),
                              Sent{k->timestamp(), k->key(), k->modifiers()});
  if (sent == sent_to_pages_.end()) return false;
  sent_to_pages_.erase(sent);
  relay(chrome, *press);
  return true;
}

bool WindowKeys::route(const QWidget* top, QWebEngineView* chrome, QWidget* at, const QKeyEvent& k,
                       const KeyPress& press) {
  if (asks_for_address_field(press)) {
    to_chrome(top, chrome, k);
    return true;
  }
  if (is_reserved(press)) {
    taken_.insert(k.key());
    relay(chrome, press);
    return true;
  }
  if (!could_be_browser_key(press)) return false;
  QWebEngineView* view = view_of(at);
  if (view && view != chrome) {
    sent_to_pages_.push_back({k.timestamp(), k.key(), k.modifiers()});
    if (sent_to_pages_.size() > kSentKept) sent_to_pages_.pop_front();
  } else if (!view && (!QApplication::focusWidget() || QApplication::focusWidget() == at)) {
    // No view has the keyboard: the window itself gets the key.
    relay(chrome, press);
  }
  return false;
}

void WindowKeys::to_chrome(const QWidget* top, QWebEngineView* chrome, const QKeyEvent& k) {
  // The press goes to the chrome page as a key of its own, so it comes
  // before the keys that follow it there, whatever the engine does first.
  chrome->setFocus(Qt::ShortcutFocusReason);
  std::unique_ptr<QEvent> copy(k.clone());
  send(chrome->focusProxy() ? chrome->focusProxy() : chrome, *copy);
  start_hold(top, true);
}

void WindowKeys::start_hold(const QWidget* top, bool for_chrome) {
  hold_.hold(top, KeyHold::Clock::now(), for_chrome);
  if (!overdue_.isActive()) overdue_.start();
}

void WindowKeys::window_made(const QWidget* top) { start_hold(top, false); }

void WindowKeys::window_gone(const QWidget* top) { hold_.forget(top); }

void WindowKeys::keys_ready(const QWidget* top) {
  // Held for the address field: they go to the chrome view, wherever the
  // keyboard went meanwhile (a page a navigation focused).
  if (hold_.for_chrome(top)) {
    if (QWebEngineView* chrome = chrome_of_(top)) chrome->setFocus(Qt::OtherFocusReason);
  }
  KeyHold::Held keys = hold_.release(top);
  while (!keys.empty()) {
    std::unique_ptr<QEvent> event = std::move(keys.front());
    keys.pop_front();
    hand_on(top, *event);
    // A key among them asked for the field again: the rest wait for it.
    if (hold_.holding(top)) {
      hold_.put_back(top, std::move(keys));
      return;
    }
  }
}

void WindowKeys::hand_on(const QWidget* top, QEvent& event) {
  QWebEngineView* chrome = chrome_of_(top);
  if (!chrome) return;
  QWidget* to = keyboard_of(top, chrome);
  if (event.type() == QEvent::KeyRelease) {
    auto& k = static_cast<QKeyEvent&>(event);
    if (taken_.contains(k.key())) {
      if (!k.isAutoRepeat()) taken_.erase(k.key());
      return;
    }
  } else if (event.type() == QEvent::KeyPress) {
    auto& k = static_cast<QKeyEvent&>(event);
    const auto press = key_press_of(k.key(), k.modifiers());
    if (press && route(top, chrome, to, k, *press)) return;
  }
  send(to, event);
}

void WindowKeys::send(QWidget* to, QEvent& event) {
  const bool was = std::exchange(sending_, true);
  QCoreApplication::sendEvent(to, &event);
  sending_ = was;
}

void WindowKeys::release_overdue() {
  for (const void* window : hold_.overdue(KeyHold::Clock::now(), kKeysHeldAtMost)) {
    keys_ready(static_cast<const QWidget*>(window));
  }
  if (hold_.empty()) overdue_.stop();
}

void WindowKeys::relay(QWebEngineView* chrome, const KeyPress& press) {
  if (QWebEnginePage* page = chrome->page()) {
    page->runJavaScript(key_press_script(press), QWebEngineScript::ApplicationWorld);
  }
}

}  // namespace parvello::host::qt
