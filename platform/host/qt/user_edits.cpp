/*
 * Judges a single input event, with no state kept between calls. The event's type picks the test,
 * and a key press goes on to the key's own. That one looks at the key first, then the modifiers,
 * and at the text last.
 */
#include "platform/host/qt/user_edits.h"

#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>

namespace parvello::host::qt {

namespace {

// One printable character is enough; Tab (0x09) and Escape (0x1b) carry text that does not count,
// and empty text gives false.
bool gives_text(const QString& text) {
  for (const QChar c : text) {
    if (c.unicode() >= 0x20 && c.unicode() != 0x7f) return true;
  }
  return false;
}

}  // namespace

bool key_edits_page(int key, Qt::KeyboardModifiers modifiers, const QString& text) {
  const bool command = modifiers.testFlag(Qt::ControlModifier) || modifiers.testFlag(Qt::MetaModifier);
  switch (key) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return !command;
    case Qt::Key_Insert:
      return modifiers.testFlag(Qt::ShiftModifier) && !command;
    default:
      break;
  }
  // Ctrl with Alt is how some keyboards type a character (AltGr): its text decides.
  if (command && !modifiers.testFlag(Qt::AltModifier)) {
    // Shift is not looked at here, so Ctrl+Shift+Z counts as Ctrl+Z does.
    return key == Qt::Key_V || key == Qt::Key_X || key == Qt::Key_Z || key == Qt::Key_Y;
  }
  return gives_text(text);
}

bool edits_page(QEvent& event) {
  switch (event.type()) {
    case QEvent::KeyPress: {
      const auto& k = static_cast<QKeyEvent&>(event);
      return key_edits_page(k.key(), k.modifiers(), k.text());
    }
    case QEvent::InputMethod: {
      const auto& im = static_cast<QInputMethodEvent&>(event);
      // Text still being composed counts before it is committed.
      return !im.commitString().isEmpty() || !im.preeditString().isEmpty();
    }
    case QEvent::Drop:
      return true;
    case QEvent::MouseButtonPress:
      return static_cast<QMouseEvent&>(event).button() == Qt::MiddleButton;
    default:
      return false;
  }
}

}  // namespace parvello::host::qt
