#pragma once
// Keys held, in the order they were typed, until the place they were typed
// for can take them. A press that sends the keyboard to a field of the
// browser (Ctrl+L, Ctrl+T, Ctrl+F) moves it at once, but the interface
// focuses the field only when it gets round to it, which on a busy machine
// is late: the keys typed meanwhile wait here instead of going to a page or
// to nothing. So do the keys typed after Enter in the interface until it
// says where they go, the keys typed into a window whose chrome has not yet
// drawn its first tabs, those typed after Ctrl+N until the new window's
// chrome has, and those typed into a page the browser is replacing until
// the next document is there.
//
// A hold belongs to an owner: a window, or a content view waiting for its
// next document.

#include <QEvent>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace parvello::host::qt {

class KeyHold {
 public:
  using Clock = std::chrono::steady_clock;
  using Owner = const void*;
  using Held = std::deque<std::unique_ptr<QEvent>>;

  // What the keys wait for, and where they go then.
  enum class For {
    // The window's chrome says where its keyboard is: they go there.
    Keyboard,
    // A field of the window's chrome has the keyboard: they go to its view.
    Chrome,
    // The window the press opens: they go on waiting in its hold, and the
    // keys typed here meanwhile go there too (`go_on_in`).
    NewWindow,
    // A content view's next document: they go to it.
    Document,
    // The page's answer to a browser key it has first: when it takes the
    // key, they go to it; when it leaves it, the key's action says.
    PageAnswer,
    // As `Keyboard`, for a key whose page the browser refused meanwhile:
    // once the chrome has said, they go to its address field.
    AddressField,
  };

  // Holds what is typed for `owner` from now on; a hold that is already
  // there keeps its keys and starts its time again.
  void hold(Owner owner, Clock::time_point now, For what);
  bool holding(Owner owner) const { return holds_.contains(owner); }
  // What the owner's keys wait for; none without a hold.
  std::optional<For> waits_for(Owner owner) const;
  // Keeps a copy of `event` at the end of the owner's keys, or of the hold
  // they go on in; nothing without a hold.
  void keep(Owner owner, const QEvent& event);
  // `made` is a new window: each hold for a new window not yet joined to
  // one goes on in `made`'s hold (which `made` must have), its keys in front
  // of what `made` holds.
  void join_new_window(Owner made);
  // Ends the hold and answers its keys, oldest first; the holds that went on
  // in it end too.
  Held release(Owner owner);
  // Puts `rest` back in front of what the owner holds now (keys that were
  // being handed on when a press among them started the hold again).
  void put_back(Owner owner, Held rest);
  // Drops the hold and its keys, and the holds that went on in it: the owner
  // is gone.
  void forget(Owner owner);
  // The owners that have held their keys longer than `limit`.
  std::vector<Owner> overdue(Clock::time_point now, Clock::duration limit) const;
  bool empty() const { return holds_.empty(); }

 private:
  struct Hold {
    Clock::time_point since;
    For what = For::Keyboard;
    Held keys;
    // The hold these keys go on in (a new window's).
    Owner goes_on_in = nullptr;
  };
  // The hold that keeps what is typed for `owner`.
  Hold* keeper(Owner owner);
  void end_joined(Owner owner);
  std::map<Owner, Hold> holds_;
};

}  // namespace parvello::host::qt
