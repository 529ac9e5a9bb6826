/*
 * Checks the key test with a table of presses, then the event test with events built by hand. The
 * table passes key, modifiers and text straight in, so it needs no event. The second test shows
 * that input method text is read from the event and that a key press, but not a release, is handed
 * on to the key test.
 */
#include "platform/host/qt/user_edits.h"

#include <gtest/gtest.h>

#include <QInputMethodEvent>
#include <QKeyEvent>

#if defined(__SANITIZE_ADDRESS__)
// An input event made without an application takes Qt's primary keyboard,
// which Qt makes once and keeps until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:QInputDevice::primaryKeyboard\n"; }
#endif

namespace parvello::host::qt {
namespace {

constexpr auto kNone = Qt::NoModifier;
constexpr auto kCtrl = Qt::ControlModifier;
constexpr auto kShift = Qt::ShiftModifier;
constexpr auto kAlt = Qt::AltModifier;
constexpr auto kMeta = Qt::MetaModifier;

// The text decides only in rows that neither the key nor a command modifier settles: Ctrl+Alt with
// @ is true by its text, Tab is false because its text is a control character.
TEST(UserEdits, KeysThatMayEditAndKeysThatOnlyMoveOrCommand) {
  struct Row {
    int key;
    Qt::KeyboardModifiers modifiers;
    const char* text;
    bool edits;
  };
  for (const Row& row : {
           Row{Qt::Key_A, kNone, "a", true},
           Row{Qt::Key_A, kShift, "A", true},
           Row{Qt::Key_Space, kNone, " ", true},
           Row{Qt::Key_Eacute, kNone, "\xc3\xa9", true},
           Row{Qt::Key_At, kCtrl | kAlt, "@", true},  // AltGr as Ctrl+Alt
           Row{Qt::Key_Backspace, kNone, "\b", true},
           Row{Qt::Key_Delete, kNone, "\x7f", true},
           Row{Qt::Key_Backspace, kCtrl, "", true},
           Row{Qt::Key_Return, kNone, "\r", true},
           Row{Qt::Key_Enter, kNone, "\r", true},
           Row{Qt::Key_Insert, kShift, "", true},
           Row{Qt::Key_V, kCtrl, "\x16", true},
           Row{Qt::Key_X, kCtrl, "\x18", true},
           Row{Qt::Key_Z, kCtrl, "\x1a", true},
           Row{Qt::Key_Z, kCtrl | kShift, "\x1a", true},
           Row{Qt::Key_Y, kCtrl, "\x19", true},
           Row{Qt::Key_V, kMeta, "v", true},
           Row{Qt::Key_C, kCtrl, "\x03", false},
           Row{Qt::Key_A, kCtrl, "\x01", false},
           Row{Qt::Key_F, kCtrl, "\x06", false},
           Row{Qt::Key_Return, kCtrl, "\r", false},
           Row{Qt::Key_Insert, kNone, "", false},
           Row{Qt::Key_Shift, kShift, "", false},
           Row{Qt::Key_Control, kCtrl, "", false},
           Row{Qt::Key_Left, kNone, "", false},
           Row{Qt::Key_PageDown, kNone, "", false},
           Row{Qt::Key_Home, kNone, "", false},
           Row{Qt::Key_Tab, kNone, "\t", false},
           Row{Qt::Key_Escape, kNone, "\x1b", false},
           Row{Qt::Key_F5, kNone, "", false},
       }) {
    // EXPECT_EQ goes on after a row that fails, so the message names the key and modifiers to tell
    // the rows apart.
    EXPECT_EQ(key_edits_page(row.key, row.modifiers, QString::fromUtf8(row.text)), row.edits)
        << "key " << row.key << " modifiers " << row.modifiers.toInt();
  }
}

TEST(UserEdits, AnInputMethodsTextEditsAKeyReadsAsAbove) {
  // Preedit text alone, with an empty commit string: either one is enough.
  QInputMethodEvent composing(QStringLiteral("ka"), {});
  EXPECT_TRUE(edits_page(composing));
  QInputMethodEvent committed;
  committed.setCommitString(QStringLiteral("\u304b"));
  EXPECT_TRUE(edits_page(committed));
  QInputMethodEvent nothing;
  EXPECT_FALSE(edits_page(nothing));
  QKeyEvent typed(QEvent::KeyPress, Qt::Key_B, kNone, QStringLiteral("b"));
  EXPECT_TRUE(edits_page(typed));
  // Ctrl without Alt is settled by the key, so the text is not read.
  QKeyEvent copied(QEvent::KeyPress, Qt::Key_C, kCtrl, QStringLiteral("\x03"));
  EXPECT_FALSE(edits_page(copied));
  // Same key and text as the press above; the type alone makes the difference.
  QKeyEvent released(QEvent::KeyRelease, Qt::Key_B, kNone, QStringLiteral("b"));
  EXPECT_FALSE(edits_page(released));
}

}  // namespace
}  // namespace parvello::host::qt
