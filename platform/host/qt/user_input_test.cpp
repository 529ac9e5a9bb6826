#include "platform/host/qt/user_input.h"

#include <gtest/gtest.h>

namespace parvello::host::qt {
namespace {

TEST(UserInput, PressesOfTheUserGiveAGesture) {
  struct Row {
    QEvent::Type type;
    int key;
    bool auto_repeat;
    bool gives;
  };
  for (const Row& row : {
           Row{QEvent::MouseButtonPress, 0, false, true},
           Row{QEvent::MouseButtonDblClick, 0, false, true},
           Row{QEvent::TouchEnd, 0, false, true},
           Row{QEvent::KeyPress, Qt::Key_Return, false, true},
           Row{QEvent::KeyPress, Qt::Key_A, false, true},
           Row{QEvent::KeyPress, Qt::Key_Space, false, true},
           // A key held down is one press: its repeats give nothing more.
           Row{QEvent::KeyPress, Qt::Key_Return, true, false},
           Row{QEvent::KeyPress, Qt::Key_A, true, false},
           // A lone modifier or Escape is no gesture, nor is anything but a press.
           Row{QEvent::KeyPress, Qt::Key_Escape, false, false},
           Row{QEvent::KeyPress, Qt::Key_Control, false, false},
           Row{QEvent::KeyPress, Qt::Key_Shift, false, false},
           Row{QEvent::KeyPress, Qt::Key_Alt, false, false},
           Row{QEvent::KeyPress, Qt::Key_Meta, false, false},
           Row{QEvent::KeyRelease, Qt::Key_A, false, false},
           Row{QEvent::MouseButtonRelease, 0, false, false},
           Row{QEvent::MouseMove, 0, false, false},
           Row{QEvent::Wheel, 0, false, false},
           Row{QEvent::TouchBegin, 0, false, false},
       }) {
    EXPECT_EQ(gives_user_activation(row.type, row.key, row.auto_repeat), row.gives)
        << row.type << " " << row.key << " " << row.auto_repeat;
  }
}

// A held key's repeat is a release and a press with one timestamp, marked
// or not; a key pressed again has a time of its own.
TEST(UserInput, AHeldKeyIsOnePress) {
  UserPresses presses;
  EXPECT_TRUE(presses.press(QEvent::KeyPress, Qt::Key_Return, false, 100));
  EXPECT_FALSE(presses.press(QEvent::KeyRelease, Qt::Key_Return, false, 760));
  EXPECT_FALSE(presses.press(QEvent::KeyPress, Qt::Key_Return, false, 760)) << "the first repeat, unmarked";
  EXPECT_FALSE(presses.press(QEvent::KeyRelease, Qt::Key_Return, true, 800));
  EXPECT_FALSE(presses.press(QEvent::KeyPress, Qt::Key_Return, true, 800)) << "a marked repeat";
  EXPECT_FALSE(presses.press(QEvent::KeyRelease, Qt::Key_Return, false, 900));
  EXPECT_TRUE(presses.press(QEvent::KeyPress, Qt::Key_Return, false, 1200)) << "pressed again";
  // Another key at the time of a release is a press of its own, and so is a click.
  EXPECT_FALSE(presses.press(QEvent::KeyRelease, Qt::Key_Return, false, 1300));
  EXPECT_TRUE(presses.press(QEvent::KeyPress, Qt::Key_A, false, 1300));
  EXPECT_TRUE(presses.press(QEvent::MouseButtonPress, 0, false, 1300));
}

}  // namespace
}  // namespace parvello::host::qt
