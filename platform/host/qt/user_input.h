#pragma once
// The user's own input to a page, as the window system delivered it: a
// press of a mouse button or a key in a content view. What it may pay for is
// the engine's `UserActivation` (platform/host/user_activation.h).

#include <QEvent>
#include <QtGlobal>

namespace parvello::host::qt {

// Whether an input event the window system delivered is a press of the
// user's: a mouse button press, the end of a touch, or a key other than a
// lone modifier or Escape. A key held down is one press: its repeats are none.
bool gives_user_activation(QEvent::Type type, int key, bool auto_repeat);

// The presses among the input events the window system delivers. Qt marks
// the repeats of a key held down (`isAutoRepeat`) by the release and press
// the X server sends for each with one timestamp, but only when it finds
// the press already queued behind the release: on a busy machine a repeat
// comes as a release and a press of their own. The shared timestamp tells
// them apart still.
class UserPresses {
 public:
  // Whether the event is a press of the user's; a key's release is noted.
  bool press(QEvent::Type type, int key, bool auto_repeat, quint64 timestamp);

 private:
  int released_key_ = 0;
  quint64 released_at_ = 0;
};

}  // namespace parvello::host::qt
