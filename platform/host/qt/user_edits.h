#pragma once
// The user's own edits of a page: what the window system delivers to a
// content view (or the browser's key hold hands on, as it was typed) that
// may change what the user has in the page, in whichever of its frames has
// the keyboard. The page cannot make such input up: what its scripts
// dispatch never reaches the window system. A key that only moves or
// commands does not count; anything that may type, delete, cut, paste or
// undo does, also where no field has the keyboard (a page the user typed
// into is never let go unasked, so a doubt keeps it).

#include <QEvent>
#include <QString>

namespace parvello::host::qt {

// Whether a key press may edit: a key that gives text (Space included),
// Backspace, Delete, Enter, Shift+Insert, and with Ctrl (or Meta) V, X, Z,
// Y, Backspace and Delete. Not: lone modifiers, arrows, Page Up and Down,
// Home, End, Tab, Escape, function keys, the other Ctrl presses.
bool key_edits_page(int key, Qt::KeyboardModifiers modifiers, const QString& text);

// Whether an input event for a content view may edit its page: a key press
// as above, an input method's text, a drop, or a press of the middle
// button (which pastes the selection on this desktop).
bool edits_page(QEvent& event);

}  // namespace parvello::host::qt
