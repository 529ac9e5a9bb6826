#pragma once
// The browser's keys at the level of its windows, whichever view has the
// keyboard. Two kinds of key press reach the chrome's key table from here,
// as a key press on the chrome page's window:
//
// - A key no page may take (new tab, new window, close tab, reopen tab,
//   next and previous tab) is taken before any view sees it. A view that is
//   between documents (a tab whose first page is still loading) or a frame
//   where the page script does not run would otherwise lose it.
// - A key press that a content view's page left uncancelled comes back from
//   the engine unhandled. The page had it first and did not want it, so the
//   browser acts on it: keys a page may use (Ctrl+H, Ctrl+D, …), and every
//   key in the engine's own PDF viewer, where no page script runs.
//
// A key that asks for the address field (Ctrl+L, Ctrl+T) moves the keyboard
// to the chrome view as it arrives, reaches the chrome page there, and the
// keys typed after it are held (`KeyHold`) until the chrome says the field
// has the keyboard; so are the keys typed into a new window until its
// chrome has drawn its first tabs. Then they are handed on in order, each as
// if it had just been typed.
//
// What a key means stays the chrome's business: this only passes presses on.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <set>

#include "platform/host/qt/key_hold.h"

class QKeyEvent;
class QObject;
class QWebEngineView;
class QWidget;

namespace parvello::host::qt {

// The widget `object` is, or null, found without calling on `object`: key
// and wheel events also go to the engine's scene items, whose type
// information the sanitizers' checks of a call cannot read.
QWidget* known_widget(QObject* object);

// A key press as the chrome's key table reads it (the DOM's `key` and
// modifier flags); none for a key no browser key is made of.
struct KeyPress {
  QString key;
  bool ctrl = false;
  bool meta = false;
  bool alt = false;
  bool shift = false;
  bool operator==(const KeyPress&) const = default;
};
std::optional<KeyPress> key_press_of(int qt_key, Qt::KeyboardModifiers modifiers);

// The presses no page may take, as other browsers reserve them: Ctrl+T,
// Ctrl+N, Ctrl+W, Ctrl+Shift+T, Ctrl+Shift+N, Ctrl+Tab and Ctrl+Shift+Tab
// (Ctrl being Control or Meta, as in the key table).
bool is_reserved(const KeyPress& press);

// The presses that send the keyboard to the address field: Ctrl+L and
// Ctrl+T (Ctrl being Control or Meta, without Alt or Shift). No page may
// take them either.
bool asks_for_address_field(const KeyPress& press);

// Whether an unhandled press could be a browser key at all: one with Ctrl,
// Meta or Alt, a function key or Escape. Plain typing is never passed on.
bool could_be_browser_key(const KeyPress& press);

// How long a window's keys wait for its chrome at most. A limit that bounds
// a chrome that never answers (its page gone), not the speed of the
// machine: the chrome answers far sooner, even on a loaded one.
inline constexpr std::chrono::seconds kKeysHeldAtMost{20};

// The script that hands `press` to the chrome page's key listener.
QString key_press_script(const KeyPress& press);

class WindowKeys final : public QObject {
 public:
  // `chrome_of` answers the chrome view of a browser window's top-level
  // widget, or null for any other widget.
  WindowKeys(std::function<QWebEngineView*(const QWidget* top)> chrome_of, QObject* parent);

  bool eventFilter(QObject* watched, QEvent* event) override;

  // A browser window was made: what is typed into it waits for its chrome.
  void window_made(const QWidget* top);
  // The chrome of `top` has its keyboard where the held keys belong: they
  // are handed on, in order, until one of them asks for the field again.
  void keys_ready(const QWidget* top);
  // `top` is going: what it held goes with it.
  void window_gone(const QWidget* top);

 private:
  struct Sent {
    std::uint64_t timestamp;
    int key;
    Qt::KeyboardModifiers modifiers;
    bool operator==(const Sent&) const = default;
  };
  void relay(QWebEngineView* chrome, const KeyPress& press);
  // What a press typed into `top` at the widget `at` does; true when it is
  // taken here (handed to the chrome), false when `at` is to have it.
  bool route(const QWidget* top, QWebEngineView* chrome, QWidget* at, const QKeyEvent& k, const KeyPress& press);
  // Moves the keyboard to the chrome view and hands it `k`, then holds
  // what follows until the chrome says the address field has it.
  void to_chrome(const QWidget* top, QWebEngineView* chrome, const QKeyEvent& k);
  void start_hold(const QWidget* top, bool for_chrome);
  // Hands a held event on as if it had just been typed into `top`.
  void hand_on(const QWidget* top, QEvent& event);
  void send(QWidget* to, QEvent& event);
  void release_overdue();

  std::function<QWebEngineView*(const QWidget*)> chrome_of_;
  KeyHold hold_;
  QTimer overdue_;
  // Set while an event is sent from here: the filter lets it through.
  bool sending_ = false;
  // Presses lately given to content views, so that one coming back
  // unhandled is told from the chrome's own.
  std::deque<Sent> sent_to_pages_;
  // Keys taken here whose release must not reach a page either.
  std::set<int> taken_;
};

}  // namespace parvello::host::qt
