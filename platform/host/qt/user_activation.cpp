/*
 * Sorts input events into those that count as a gesture and those that do not, and tells whether
 * the latest noted gesture still holds. `key` matters for key presses alone.
 */
#include "platform/host/qt/user_activation.h"

namespace parvello::host::qt {

bool gives_user_activation(QEvent::Type type, int key) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchEnd:
      return true;
    case QEvent::KeyPress:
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

bool UserActivation::active(Clock::time_point now) const {
  // Both ends count: an input is active at its own instant and at exactly 5000 ms, not at 5001. A
  // time before the input is refused, and a used input stays used until note_input.
  return last_input_ && !used_ && now >= *last_input_ && now - *last_input_ <= kLifespan;
}

bool UserActivation::consume(Clock::time_point now) {
  if (!active(now)) return false;
  used_ = true;
  return true;
}

}  // namespace parvello::host::qt
