/*
 * Sorts single events into presses and the rest, and remembers the last key release to spot
 * repeats that come unmarked. Events must be passed in the order they were delivered, releases
 * included, since a press is compared with the release before it.
 */
#include "platform/host/qt/user_input.h"

namespace parvello::host::qt {

bool gives_user_activation(QEvent::Type type, int key, bool auto_repeat) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchEnd:
      return true;
    case QEvent::KeyPress:
      if (auto_repeat) return false;
      switch (key) {
        case Qt::Key_Escape:
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Meta:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
        case Qt::Key_Hyper_L:
        case Qt::Key_Hyper_R:
        case Qt::Key_CapsLock:
        case Qt::Key_NumLock:
        case Qt::Key_ScrollLock:
        case Qt::Key_unknown:
          return false;
        default:
          return true;
      }
    default:
      return false;
  }
}

bool UserPresses::press(QEvent::Type type, int key, bool auto_repeat, quint64 timestamp) {
  if (type == QEvent::KeyRelease) {
    released_key_ = key;
    released_at_ = timestamp;
    return false;
  }
  // A release and press of one key both at 760 are a repeat; released at 900 and pressed at 1200,
  // it is a new press. Key 0 is left out, being the field's value before any release.
  const bool repeat = auto_repeat || (type == QEvent::KeyPress && key != 0 && key == released_key_ &&
                                      timestamp == released_at_);
  return gives_user_activation(type, key, repeat);
}

}  // namespace parvello::host::qt
