#pragma once
// The browser's keys at the level of its windows, whichever view has the
// keyboard, and where the keys typed after them go. Two kinds of key press
// reach the chrome's key table from here, as a key press on the chrome
// page's window:
//
// - A key no page may take (close tab, reopen tab, next and previous tab)
//   is taken before any view sees it. A view that is between documents (a
//   tab whose first page is still loading) or a frame where the page script
//   does not run would otherwise lose it.
// - A key press that a content view's page left uncancelled comes back from
//   the engine unhandled. The page had it first and did not want it, so the
//   browser acts on it: keys a page may use (Ctrl+H, Ctrl+D, …), and every
//   key in the engine's own PDF viewer, where no page script runs.
//
// Keys typed for one place never reach another. Every press whose action
// the key table marks as giving a browser field the keyboard (Ctrl+L,
// Ctrl+T, Ctrl+F, Ctrl+N, …) is taken as it arrives: the keyboard moves to
// the chrome view, the press reaches the chrome page there, and the keys
// typed after it are held (`KeyHold`) until the chrome says the field has
// the keyboard (for Ctrl+N, the new window's chrome). After Ctrl+Tab and
// Ctrl+Shift+T, which the table marks too, they are held until the chrome
// says the tab it shows is there; after back, forward, reload and home
// typed in a page, until the chrome says it has asked for the tab's next
// page. A marked key that a page may take for itself (Ctrl+1 to Ctrl+9,
// Alt+Home) goes to the page first, and what is typed after it waits for
// the page's answer: taken, it goes to the page; left (the engine hands it
// back), it waits on for the chrome. A page that never answers holds no
// more than that: a tab key (Ctrl+W, Ctrl+Tab, Ctrl+T, …) typed meanwhile
// gives up on the answer and acts at once on the tab the user sees, and so
// does the user going elsewhere (a click in another view, the page's tab
// no longer shown, the page gone) with nothing acted on: a press a page has
// not answered, and what waits for it, is never carried out on a state the
// user has since left. Enter, Escape or a click in the chrome holds what
// follows until the chrome says where it goes (a navigation's page once it
// is under way, a tab shown, the page given the keyboard back). A content
// view whose next document the browser asked for (a load, a reload, a step
// in its history) gets no typing until that document is on the screen: what
// is typed meanwhile waits and then goes to it, or to the address field when
// the navigation did not go ahead. The keys of a new window wait until its
// chrome has drawn its first tabs. Held keys are handed on in order, each as
// if it had just been typed; where a page's box has the keyboard they go to
// the box, never to the page under it.
//
// A window of a page's own (its file chooser, its colour picker) keeps its
// keys (a path typed, Escape, Enter), but for the press that closes the tab
// (Ctrl+W): that reaches the chrome of the browser window the page is in,
// naming the page, and closes the page's tab, shown beside the active one
// or not.
//
// What a key means stays the chrome's business (the key table's rows): this
// only passes presses on.

#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "platform/host/qt/key_hold.h"
#include "platform/host/qt/key_table.h"

class QKeyEvent;
class QObject;
class QWebEngineView;
class QWidget;

namespace parvello::host::qt {

// The widget `object` is, or null, found without calling on `object`: key
// and wheel events also go to the engine's scene items, whose type
// information the sanitizers' checks of a call cannot read.
QWidget* known_widget(QObject* object);

// The presses no page may take, as other browsers reserve them: Ctrl+T,
// Ctrl+N, Ctrl+W, Ctrl+Shift+T, Ctrl+Shift+N, Ctrl+Tab and Ctrl+Shift+Tab
// (Ctrl being Control or Meta, as in the key table). The presses that give
// a browser field the keyboard, which the key table marks, are taken too.
bool is_reserved(const KeyPress& press);

// Whether an unhandled press could be a browser key at all: one with Ctrl,
// Meta or Alt, a function key or Escape. Plain typing is never passed on.
bool could_be_browser_key(const KeyPress& press);

// How long keys wait at most. A limit that bounds a chrome that never
// answers (its page gone) or a document that never comes, not the speed of
// the machine: the chrome answers far sooner, even on a loaded one.
inline constexpr std::chrono::seconds kKeysHeldAtMost{20};

// The script that hands `press` to the chrome page's key listener. A press
// typed for the content page labelled `page` (in a window of its own) names
// it as the event's `page`, and acts on that page's tab, not on the active one.
QString key_press_script(const KeyPress& press, const QString& page = {});

class WindowKeys final : public QObject {
 public:
  // `chrome_of` answers the chrome view of a browser window's top-level
  // widget, or null for any other widget; `page_of` the label of a content
  // view's page, or empty for any other view; `table` is the browser's key
  // table.
  WindowKeys(std::function<QWebEngineView*(const QWidget* top)> chrome_of,
             std::function<QString(const QWebEngineView* view)> page_of, KeyTable table, QObject* parent);

  bool eventFilter(QObject* watched, QEvent* event) override;

  // A browser window was made: what is typed into it waits for its chrome,
  // and so does what was typed after a key that opens a window.
  void window_made(const QWidget* top);
  // The chrome of `top` has its keyboard where the held keys belong: they
  // are handed on, in order, until one of them holds again.
  void keys_ready(const QWidget* top);
  // `top` is going: what it held goes with it.
  void window_gone(const QWidget* top);

  // The browser asked the content view `view` for a new document: until its
  // first frame is on the screen (the engine drops what is typed into a
  // document before that), what is typed into the view waits.
  void document_asked(const QWebEngineView* view);
  // The browser's load of an address in the view was refused: no page
  // comes. What was typed for it, into the view or held by its window since
  // the Enter that asked for it, goes to the address field (once the chrome
  // has said where what follows the Enter goes).
  void document_refused(const QWebEngineView* view);
  // A new document of the view committed.
  void document_committed(const QWebEngineView* view);
  // The document on the screen moved to the address the view was asked for
  // (a step to an entry it pushed): no other document comes, and what
  // waited goes to it.
  void moved_within(const QWebEngineView* view);
  // The view's document drew its first frame: what waited for it goes to it.
  void document_drawn(const QWebEngineView* view);
  // A load of the view ended, with its document (`loaded`) or not. A load
  // that brought its document committed one, also where the address stayed
  // (a reload); when none committed, the navigation did not go ahead, and
  // what waited goes to the address field.
  void load_ended(const QWebEngineView* view, bool loaded);
  // The content view is going.
  void view_gone(const QWebEngineView* view);
  // The page of `view` cancelled a press with Ctrl, or with Alt alone, of
  // `key` (the DOM's `key`): when its window's keys wait for its answer to
  // that key, the page took it, and they go to it.
  void page_took_key(const QWebEngineView* view, const QString& key);

 private:
  struct Sent {
    std::uint64_t timestamp;
    int key;
    Qt::KeyboardModifiers modifiers;
    bool operator==(const Sent&) const = default;
  };
  // Hands `press` to the chrome page, for the page labelled `for_page` when
  // one is named.
  void relay(QWebEngineView* chrome, const KeyPress& press, const QString& for_page = {});
  // A key typed into a window of a page's own (its file chooser), which
  // keeps its keys but for the close of the tab: that one is the browser's,
  // so no page's window keeps its tab open. True when it is taken here.
  bool page_window_key(const QWidget* top, const QEvent& event);
  // A widget was hidden: when it had the keyboard inside a view that stays
  // (the engine's widget of a document being replaced), the keyboard goes
  // to the view's next widget, not on as by Tab.
  void widget_hidden(const QObject* hidden);
  // Notes a press handed to the page of `view`, so that it is known when it
  // comes back unhandled.
  Sent sent_to_page(const QWebEngineView* view, const QKeyEvent& k);
  // The user went on from the page of `view`: the presses it has not
  // answered are not acted on when they come back, and what is typed after
  // a press whose answer a window waits for from it goes nowhere.
  void page_left(const QWebEngineView* view);
  // A spontaneous press of a mouse button at `watched`: a click in a view
  // leaves every other page with presses unanswered, and a page whose next
  // document is coming.
  void clicked(QObject* watched);
  // The one place that decides what a key event typed into `top` at the
  // widget `at` does; true when it is taken here (handed to the chrome or
  // held), false when `at` is to have it.
  bool route(const QWidget* top, QWebEngineView* chrome, QWidget* at, const QEvent& event);
  // Moves the keyboard to the chrome view and hands it `k`, then holds what
  // follows for `what`.
  void to_chrome(const QWidget* top, QWebEngineView* chrome, const QKeyEvent& k, KeyHold::For what);
  void start_hold(const void* owner, KeyHold::For what);
  // Ends the wait of a view for its document: what it held goes to the
  // document, or (`to_field`) to the address field of its window; nothing
  // goes where the view no longer has the keyboard.
  void end_document_wait(const QWebEngineView* view, bool to_field);
  // Gives the address field of `top` the keyboard with a Ctrl+L typed into
  // its chrome view, and holds `keys` (in front of what the window holds)
  // until it has it.
  void to_address_field(const QWidget* top, QWebEngineView* chrome, KeyHold::Held keys);
  // Hands the keys of `top` on in order, until one of them holds again.
  void hand_on_all(const QWidget* top, KeyHold::Held keys);
  // Hands a held event on as if it had just been typed into `top`.
  void hand_on(const QWidget* top, QEvent& event);
  void send(QWidget* to, QEvent& event);
  void release_overdue();

  std::function<QWebEngineView*(const QWidget*)> chrome_of_;
  std::function<QString(const QWebEngineView*)> page_of_;
  KeyTable table_;
  KeyHold hold_;
  QTimer overdue_;
  // Set while an event is sent from here: the filter lets it through.
  bool sending_ = false;
  // Presses lately given to content views, so that one coming back
  // unhandled is told from the chrome's own, with the view given each.
  struct SentTo {
    Sent sent;
    const QWebEngineView* view;
  };
  std::deque<SentTo> sent_to_pages_;
  // Keys taken here whose release must not reach a page either.
  std::set<int> taken_;
  // The press whose answer from a page the keys of a window wait for.
  struct Awaited {
    Sent sent;
    QString key;
    const QWebEngineView* view;
  };
  std::map<const QWidget*, Awaited> awaited_;
  // Content views waiting for the document the browser asked for, and how
  // far it has come: asked for, asked for and a first frame drawn (of a
  // document whose address did not change, known once its load ends), or
  // committed.
  enum class Document { Asked, AskedDrawn, Committed };
  std::map<const QWebEngineView*, Document> asked_;
  // Keys whose press waits for a document: their release waits with it.
  std::set<int> held_for_document_;
};

}  // namespace parvello::host::qt
