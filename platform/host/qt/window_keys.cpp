#include "platform/host/qt/window_keys.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <QWidget>
#include <algorithm>
#include <memory>
#include <utility>

#include "platform/host/qt/page_box.h"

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

// The widget of `top` with the keyboard, else its chrome's. In a view, the
// view's widget of the moment: a new document may come with a new one while
// the window still names the old. A page's box lies inside its page's view
// but is no part of the page: a box with the keyboard keeps it.
QWidget* keyboard_of(const QWidget* top, QWebEngineView* chrome) {
  QWidget* focus = top->focusWidget();
  if (!focus) focus = chrome;
  if (in_page_box(focus)) return focus;
  if (QWebEngineView* view = view_of(focus)) return view->focusProxy() ? view->focusProxy() : view;
  return focus;
}

// Whether `view`'s page has its window's keyboard (not a box over it).
bool has_keyboard(const QWebEngineView* view) {
  const QWidget* focus = view->window()->focusWidget();
  return focus && !in_page_box(focus) && (focus == view || view->isAncestorOf(focus));
}

}  // namespace

QWidget* known_widget(QObject* object) {
  for (QWidget* widget : QApplication::allWidgets()) {
    if (static_cast<QObject*>(widget) == object) return widget;
  }
  return nullptr;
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

QString key_press_script(const KeyPress& press, const QString& page) {
  QJsonObject init{{QStringLiteral("key"), press.key},         {QStringLiteral("ctrlKey"), press.ctrl},
                   {QStringLiteral("metaKey"), press.meta},    {QStringLiteral("altKey"), press.alt},
                   {QStringLiteral("shiftKey"), press.shift},  {QStringLiteral("bubbles"), true},
                   {QStringLiteral("cancelable"), true}};
  const QString event = QStringLiteral("new KeyboardEvent('keydown', %1)")
                            .arg(QString::fromUtf8(QJsonDocument(init).toJson(QJsonDocument::Compact)));
  if (page.isEmpty()) return QStringLiteral("window.dispatchEvent(%1);").arg(event);
  const QJsonObject named{{QStringLiteral("page"), page}};
  return QStringLiteral("window.dispatchEvent(Object.assign(%1, %2));")
      .arg(event, QString::fromUtf8(QJsonDocument(named).toJson(QJsonDocument::Compact)));
}

WindowKeys::WindowKeys(std::function<QWebEngineView*(const QWidget* top)> chrome_of,
                       std::function<QString(const QWebEngineView* view)> page_of, KeyTable table, QObject* parent)
    : QObject(parent), chrome_of_(std::move(chrome_of)), page_of_(std::move(page_of)), table_(std::move(table)) {
  overdue_.setInterval(1000);
  connect(&overdue_, &QTimer::timeout, this, [this] { release_overdue(); });
}

bool WindowKeys::eventFilter(QObject* watched, QEvent* event) {
  const auto type = event->type();
  if (type == QEvent::Hide) {
    widget_hidden(watched);
    // A page whose tab is no longer shown is left.
    if (!sent_to_pages_.empty() || !awaited_.empty()) {
      if (auto* view = qobject_cast<QWebEngineView*>(known_widget(watched))) page_left(view);
    }
    return false;
  }
  if (type == QEvent::MouseButtonRelease && event->spontaneous() && !sending_ &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    // A click in the chrome (a tab shown, the address field asked for): the
    // chrome says where what is typed after it goes.
    if (QWidget* widget = known_widget(watched)) {
      const QWidget* top = widget->window();
      if (QWebEngineView* chrome = chrome_of_(top); chrome && view_of(widget) == chrome) start_hold(top, KeyHold::For::Keyboard);
    }
    return false;
  }
  if (type == QEvent::MouseButtonPress && event->spontaneous()) {
    clicked(watched);
    return false;
  }
  if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::InputMethod) return false;
  if (sending_) return false;
  // Widgets only: Qt hands a key to the window first and then to the
  // widget with the keyboard, and this reads it at the widget.
  QWidget* widget = known_widget(watched);
  if (!widget) return false;
  const QWidget* top = widget->window();
  QWebEngineView* chrome = chrome_of_(top);
  if (!chrome) return page_window_key(top, *event);

  if (is_typed(*event)) {
    // A tab key is never held behind a page's answer: it gives up on it.
    if (type == QEvent::KeyPress && hold_.waits_for(top) == KeyHold::For::PageAnswer) {
      const auto* k = static_cast<const QKeyEvent*>(event);
      const auto press = key_press_of(k->key(), k->modifiers());
      if (auto it = awaited_.find(top); press && is_reserved(*press) && it != awaited_.end()) page_left(it->second.view);
    }
    // While the window's keys are held, everything typed waits its turn.
    if (hold_.holding(top)) {
      hold_.keep(top, *event);
      return true;
    }
    return route(top, chrome, widget, *event);
  }
  if (type != QEvent::KeyPress) return false;

  // A content view sends a press its page did not cancel on to its parent.
  auto* k = static_cast<QKeyEvent*>(event);
  const auto press = key_press_of(k->key(), k->modifiers());
  if (view_of(widget) || !press) return false;
  const Sent back{k->timestamp(), k->key(), k->modifiers()};
  const auto sent =
      std::find_if(sent_to_pages_.begin(), sent_to_pages_.end(), [&](const SentTo& s) { return s.sent == back; });
  if (sent == sent_to_pages_.end()) return false;
  sent_to_pages_.erase(sent);
  relay(chrome, *press);
  if (auto it = awaited_.find(top); it != awaited_.end() && it->second.sent == back) {
    awaited_.erase(it);
    // The page left it: what was typed after it waits on for the chrome,
    // as after a key taken here.
    if (hold_.waits_for(top) == KeyHold::For::PageAnswer) start_hold(top, KeyHold::For::Keyboard);
  }
  return true;
}

bool WindowKeys::route(const QWidget* top, QWebEngineView* chrome, QWidget* at, const QEvent& event) {
  // A page's box is the browser's own, not the page's, though it lies over
  // the page's view: what is typed there never waits for the page.
  const bool in_box = in_page_box(at);
  QWebEngineView* view = in_box ? nullptr : view_of(at);
  const bool in_page = view && view != chrome;
  // Typing for a page whose next document the browser asked for waits for it.
  const auto wait_for_document = [&] {
    if (!in_page || !asked_.contains(view)) return false;
    if (!hold_.holding(view)) start_hold(view, KeyHold::For::Document);
    hold_.keep(view, event);
    return true;
  };
  if (event.type() == QEvent::InputMethod) return wait_for_document();
  const auto& k = static_cast<const QKeyEvent&>(event);
  if (event.type() == QEvent::KeyRelease) {
    if (taken_.contains(k.key())) {
      if (!k.isAutoRepeat()) taken_.erase(k.key());
      return true;
    }
    if (!held_for_document_.contains(k.key())) return false;
    if (!k.isAutoRepeat()) held_for_document_.erase(k.key());
    return wait_for_document();
  }

  const auto press = key_press_of(k.key(), k.modifiers());
  if (press) {
    switch (table_.keys_after(*press)) {
      case KeysAfter::Field:
        to_chrome(top, chrome, k, KeyHold::For::Chrome);
        return true;
      case KeysAfter::NewWindow:
        to_chrome(top, chrome, k, KeyHold::For::NewWindow);
        return true;
      case KeysAfter::NextPage:
        // Typed in the chrome, the chrome acts on it where the keyboard is.
        if (!in_page) break;
        [[fallthrough]];
      case KeysAfter::ShownTab:
        if (in_page && table_.page_first(*press)) {
          // The page has it first; what follows waits for its answer.
          awaited_[top] = Awaited{sent_to_page(view, k), press->key, view};
          start_hold(top, KeyHold::For::PageAnswer);
          return false;
        }
        taken_.insert(k.key());
        relay(chrome, *press);
        start_hold(top, KeyHold::For::Keyboard);
        return true;
      case KeysAfter::AsTyped:
        break;
    }
    if (is_reserved(*press)) {
      taken_.insert(k.key());
      relay(chrome, *press);
      return true;
    }
  }
  const bool browser_key = press && could_be_browser_key(*press);
  // A browser key acts at once (Escape stops the load), typing waits.
  if (!browser_key && wait_for_document()) {
    held_for_document_.insert(k.key());
    return true;
  }
  if (!press) return false;
  if ((press->key == QLatin1String("Enter") || press->key == QLatin1String("Escape")) && view == chrome) {
    // The chrome says where what follows goes: to a navigation's page once
    // it is under way, to the page a closing find bar gives the keyboard
    // back, or where the keyboard is. Its release stays here.
    taken_.insert(k.key());
    start_hold(top, KeyHold::For::Keyboard);
    return false;
  }
  if (!browser_key) return false;
  if (in_page) {
    sent_to_page(view, k);
  } else if (!view && (!QApplication::focusWidget() || QApplication::focusWidget() == at)) {
    // No view has the keyboard: the window itself gets the key (in a box,
    // all but Escape, which is the box's).
    if (!in_box || press->key != QLatin1String("Escape")) relay(chrome, *press);
  }
  return false;
}

bool WindowKeys::page_window_key(const QWidget* top, const QEvent& event) {
  if ((event.type() != QEvent::KeyPress && event.type() != QEvent::KeyRelease) || !event.spontaneous()) return false;
  // A page's own window lies over the view of its page, in a browser window.
  QWidget* parent = top->parentWidget();
  QWebEngineView* view = parent ? view_of(parent) : nullptr;
  QWebEngineView* chrome = view ? chrome_of_(view->window()) : nullptr;
  if (!chrome || view == chrome) return false;
  const auto& k = static_cast<const QKeyEvent&>(event);
  if (event.type() == QEvent::KeyRelease) {
    if (!taken_.contains(k.key())) return false;
    if (!k.isAutoRepeat()) taken_.erase(k.key());
    return true;
  }
  const auto press = key_press_of(k.key(), k.modifiers());
  if (!press || table_.action_of(*press) != QLatin1String("close-tab")) return false;
  // Its tab need not be the window's active one (two tabs shown side by
  // side): the press names the page, and the chrome closes that page's tab,
  // which answers the window. A page the browser does not know is no tab's.
  const QString page = page_of_(view);
  if (page.isEmpty()) return false;
  taken_.insert(k.key());
  relay(chrome, *press, page);
  return true;
}

void WindowKeys::widget_hidden(const QObject* hidden) {
  QWidget* focus = QApplication::focusWidget();
  QWebEngineView* view = focus ? view_of(focus) : nullptr;
  if (!view) return;
  // Only a widget inside the view: the view itself hidden (a tab switched
  // away from) keeps no keyboard.
  bool inside = false;
  for (QWidget* w = focus; w && w != view; w = w->parentWidget()) inside = inside || w == hidden;
  if (!inside) return;
  // The engine puts a new document of another site in a new widget and
  // hides the old one. A hidden widget with the keyboard passes it on as a
  // Tab would: its page, the one being left, gets a Tab press, and the
  // keyboard stays with a widget that is about to go, so what is typed next
  // reaches nothing. It leaves the keyboard plainly instead, and the view
  // gives it to its new widget once the engine has put that in.
  focus->clearFocus();
  QMetaObject::invokeMethod(
      this,
      [view = QPointer<QWebEngineView>(view)] {
        // Unless the keyboard went elsewhere meanwhile (the user's Ctrl+L).
        if (!view || !view->isVisible() || view->window()->focusWidget()) return;
        view->setFocus(Qt::OtherFocusReason);
      },
      Qt::QueuedConnection);
}

WindowKeys::Sent WindowKeys::sent_to_page(const QWebEngineView* view, const QKeyEvent& k) {
  const Sent sent{k.timestamp(), k.key(), k.modifiers()};
  sent_to_pages_.push_back(SentTo{sent, view});
  if (sent_to_pages_.size() > kSentKept) sent_to_pages_.pop_front();
  return sent;
}

void WindowKeys::page_left(const QWebEngineView* view) {
  std::erase_if(sent_to_pages_, [view](const SentTo& s) { return s.view == view; });
  for (auto it = awaited_.begin(); it != awaited_.end();) {
    if (it->second.view != view) {
      ++it;
      continue;
    }
    const QWidget* top = it->first;
    it = awaited_.erase(it);
    if (hold_.waits_for(top) == KeyHold::For::PageAnswer) hold_.forget(top);
  }
}

void WindowKeys::clicked(QObject* watched) {
  if (asked_.empty() && sent_to_pages_.empty() && awaited_.empty()) return;
  QWebEngineView* view = view_of(known_widget(watched));
  if (!view) return;
  // A click in a page whose next document is coming: the user goes on with
  // the document on the screen, which has what is typed from now on; what
  // was typed for the next one goes with it.
  if (asked_.erase(view)) hold_.forget(view);
  std::set<const QWebEngineView*> left;
  for (const SentTo& s : sent_to_pages_) {
    if (s.view != view) left.insert(s.view);
  }
  for (const auto& [top, awaited] : awaited_) {
    if (awaited.view != view) left.insert(awaited.view);
  }
  for (const QWebEngineView* other : left) page_left(other);
}

void WindowKeys::to_chrome(const QWidget* top, QWebEngineView* chrome, const QKeyEvent& k, KeyHold::For what) {
  // The press goes to the chrome page as a key of its own, so it comes
  // before the keys that follow it there, whatever the engine does first.
  chrome->setFocus(Qt::ShortcutFocusReason);
  std::unique_ptr<QEvent> copy(k.clone());
  send(chrome->focusProxy() ? chrome->focusProxy() : chrome, *copy);
  taken_.insert(k.key());
  start_hold(top, what);
}

void WindowKeys::start_hold(const void* owner, KeyHold::For what) {
  hold_.hold(owner, KeyHold::Clock::now(), what);
  if (!overdue_.isActive()) overdue_.start();
}

void WindowKeys::window_made(const QWidget* top) {
  start_hold(top, KeyHold::For::Keyboard);
  hold_.join_new_window(top);
}

void WindowKeys::window_gone(const QWidget* top) {
  awaited_.erase(top);
  hold_.forget(top);
}

void WindowKeys::keys_ready(const QWidget* top) {
  const auto waits = hold_.waits_for(top);
  if (!waits) return;
  awaited_.erase(top);
  if (*waits == KeyHold::For::AddressField) {
    // Only keys typed after the refused load go to the address field: with
    // none, the keyboard stays where the chrome left it, as when the refusal
    // comes after the chrome's word.
    KeyHold::Held keys = hold_.release(top);
    QWebEngineView* chrome = chrome_of_(top);
    if (chrome && !keys.empty()) to_address_field(top, chrome, std::move(keys));
    return;
  }
  // Held for a field: they go to the chrome view, wherever the keyboard went
  // meanwhile (a page a navigation focused).
  if (*waits == KeyHold::For::Chrome) {
    if (QWebEngineView* chrome = chrome_of_(top)) chrome->setFocus(Qt::OtherFocusReason);
  }
  hand_on_all(top, hold_.release(top));
}

void WindowKeys::hand_on_all(const QWidget* top, KeyHold::Held keys) {
  while (!keys.empty()) {
    std::unique_ptr<QEvent> event = std::move(keys.front());
    keys.pop_front();
    hand_on(top, *event);
    // A key among them held again: the rest wait for it.
    if (hold_.holding(top)) {
      hold_.put_back(top, std::move(keys));
      return;
    }
  }
}

void WindowKeys::document_asked(const QWebEngineView* view) { asked_[view] = Document::Asked; }

void WindowKeys::document_committed(const QWebEngineView* view) {
  if (auto it = asked_.find(view); it != asked_.end()) it->second = Document::Committed;
}

void WindowKeys::moved_within(const QWebEngineView* view) {
  auto it = asked_.find(view);
  if (it != asked_.end() && it->second != Document::Committed) end_document_wait(view, false);
}

void WindowKeys::document_drawn(const QWebEngineView* view) {
  auto it = asked_.find(view);
  if (it == asked_.end()) return;
  if (it->second == Document::Committed) end_document_wait(view, false);
  else it->second = Document::AskedDrawn;
}

void WindowKeys::load_ended(const QWebEngineView* view, bool loaded) {
  // One that committed has its document say when it is drawn (its load may
  // well end before). A load that brought its document without a new
  // address (a reload) committed it too, and its first frame may already be
  // drawn. One that ended before any document committed: the navigation did
  // not go ahead.
  auto it = asked_.find(view);
  if (it == asked_.end() || it->second == Document::Committed) return;
  if (!loaded) end_document_wait(view, true);
  else if (it->second == Document::AskedDrawn) end_document_wait(view, false);
  else it->second = Document::Committed;
}

void WindowKeys::view_gone(const QWebEngineView* view) {
  asked_.erase(view);
  hold_.forget(view);
  page_left(view);
}

void WindowKeys::page_took_key(const QWebEngineView* view, const QString& key) {
  const QWidget* top = view->window();
  auto it = awaited_.find(top);
  if (it == awaited_.end() || it->second.key.compare(key, Qt::CaseInsensitive) != 0) return;
  awaited_.erase(it);
  if (hold_.waits_for(top) == KeyHold::For::PageAnswer) hand_on_all(top, hold_.release(top));
}

void WindowKeys::end_document_wait(const QWebEngineView* view, bool to_field) {
  asked_.erase(view);
  KeyHold::Held keys = hold_.release(view);
  held_for_document_.clear();
  if (keys.empty() || !has_keyboard(view)) return;
  const QWidget* top = view->window();
  QWebEngineView* chrome = chrome_of_(top);
  if (!chrome) return;
  if (!to_field) {
    hand_on_all(top, std::move(keys));
    return;
  }
  to_address_field(top, chrome, std::move(keys));
}

void WindowKeys::to_address_field(const QWidget* top, QWebEngineView* chrome, KeyHold::Held keys) {
  // A Ctrl+L typed into the chrome view, not one handed to its page by a
  // script: it reaches the page behind the moves of the keyboard made before
  // it (to a page that had it for a moment, and back), as the keys after it
  // do. A script can overtake those moves, and one of them, coming after
  // the field has the keyboard, takes it from the field again.
  chrome->setFocus(Qt::OtherFocusReason);
  QWidget* to = chrome->focusProxy() ? chrome->focusProxy() : chrome;
  QKeyEvent press(QEvent::KeyPress, Qt::Key_L, Qt::ControlModifier, QStringLiteral("l"));
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_L, Qt::ControlModifier, QStringLiteral("l"));
  send(to, press);
  send(to, release);
  start_hold(top, KeyHold::For::Chrome);
  hold_.put_back(top, std::move(keys));
}

void WindowKeys::document_refused(const QWebEngineView* view) {
  if (!asked_.erase(view)) return;
  KeyHold::Held keys = hold_.release(view);
  held_for_document_.clear();
  const QWidget* top = view->window();
  if (hold_.waits_for(top) == KeyHold::For::Keyboard) {
    // The chrome has yet to say where the keys typed after the key that
    // asked for this load go: its word hands them to the address field.
    // Sent there now, they would wait for the field's word, which the word
    // still coming would pass for.
    hold_.hold(top, KeyHold::Clock::now(), KeyHold::For::AddressField);
    hold_.put_back(top, std::move(keys));
    return;
  }
  QWebEngineView* chrome = chrome_of_(top);
  if (!chrome || keys.empty()) return;
  to_address_field(top, chrome, std::move(keys));
}

void WindowKeys::hand_on(const QWidget* top, QEvent& event) {
  QWebEngineView* chrome = chrome_of_(top);
  if (!chrome) return;
  QWidget* to = keyboard_of(top, chrome);
  if (route(top, chrome, to, event)) return;
  send(to, event);
}

void WindowKeys::send(QWidget* to, QEvent& event) {
  const bool was = std::exchange(sending_, true);
  QCoreApplication::sendEvent(to, &event);
  sending_ = was;
}

void WindowKeys::release_overdue() {
  for (const void* owner : hold_.overdue(KeyHold::Clock::now(), kKeysHeldAtMost)) {
    if (hold_.waits_for(owner) == KeyHold::For::PageAnswer) {
      // A page that has not answered by now is not waited for: its press is
      // not acted on should it come back, and what followed it goes on here.
      const auto* top = static_cast<const QWidget*>(owner);
      if (auto it = awaited_.find(top); it != awaited_.end()) {
        const Sent unanswered = it->second.sent;
        std::erase_if(sent_to_pages_, [&](const SentTo& s) { return s.sent == unanswered; });
      }
    }
    if (hold_.waits_for(owner) != KeyHold::For::Document) {
      keys_ready(static_cast<const QWidget*>(owner));
      continue;
    }
    // A document that never drew goes on with what was typed for it; a
    // navigation that never committed gives it to the address field.
    const auto* view = static_cast<const QWebEngineView*>(owner);
    auto it = asked_.find(view);
    end_document_wait(view, it == asked_.end() || it->second != Document::Committed);
  }
  if (hold_.empty()) overdue_.stop();
}

void WindowKeys::relay(QWebEngineView* chrome, const KeyPress& press, const QString& for_page) {
  if (QWebEnginePage* page = chrome->page()) {
    // A page named is a property of the event's object, which the chrome's
    // listener reads only when the event is made in its own world.
    const auto world = for_page.isEmpty() ? QWebEngineScript::ApplicationWorld : QWebEngineScript::MainWorld;
    page->runJavaScript(key_press_script(press, for_page), world);
  }
}

}  // namespace parvello::host::qt
