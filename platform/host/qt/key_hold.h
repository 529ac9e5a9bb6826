#pragma once
// Keys held for a browser window, in the order they were typed, until its
// chrome says that its keyboard is where they belong. A press that sends the
// keyboard to the address field (Ctrl+L, Ctrl+T) moves it at once, but the
// interface focuses the field only when it gets round to it, which on a busy
// machine is late: the keys typed meanwhile wait here instead of going to a
// page or to nothing, and so do the keys typed into a window whose chrome
// has not yet drawn its first tabs.

#include <QEvent>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <vector>

namespace parvello::host::qt {

class KeyHold {
 public:
  using Clock = std::chrono::steady_clock;
  using Window = const void*;
  using Held = std::deque<std::unique_ptr<QEvent>>;

  // Holds what is typed into `window` from now on, for its chrome view when
  // `for_chrome` (a key asked for the address field) or else for wherever
  // its keyboard is; a hold that is already there keeps its keys and starts
  // its time again.
  void hold(Window window, Clock::time_point now, bool for_chrome);
  bool holding(Window window) const { return holds_.contains(window); }
  // Whether the window's keys are held for its chrome view.
  bool for_chrome(Window window) const;
  // Keeps a copy of `event` at the end of the window's keys, while it holds.
  void keep(Window window, const QEvent& event);
  // Ends the hold and answers its keys, oldest first.
  Held release(Window window);
  // Puts `rest` back in front of what the window holds now (keys that were
  // being handed on when a press among them started the hold again).
  void put_back(Window window, Held rest);
  // Drops the hold and its keys: the window is gone.
  void forget(Window window) { holds_.erase(window); }
  // The windows that have held their keys longer than `limit`.
  std::vector<Window> overdue(Clock::time_point now, Clock::duration limit) const;
  bool empty() const { return holds_.empty(); }

 private:
  struct Hold {
    Clock::time_point since;
    bool for_chrome = false;
    Held keys;
  };
  std::map<Window, Hold> holds_;
};

}  // namespace parvello::host::qt
