/*
 * Checks the table of events that count as a gesture, then the life of one input from noting it to
 * using it up. Times are passed in as made-up points, so the tests never wait.
 */
#include "platform/host/qt/user_activation.h"

#include <gtest/gtest.h>

namespace parvello::host::qt {
namespace {

using namespace std::chrono_literals;
using Clock = UserActivation::Clock;

TEST(UserActivation, PressesOfTheUserGiveAGesture) {
  struct Row {
    QEvent::Type type;
    int key;
    bool gives;
  };
  // Events without a key pass 0. The pairs matter: a press of A counts and its release does not,
  // and a touch counts at its end, not its beginning.
  for (const Row& row : {
           Row{QEvent::MouseButtonPress, 0, true},
           Row{QEvent::MouseButtonDblClick, 0, true},
           Row{QEvent::TouchEnd, 0, true},
           Row{QEvent::KeyPress, Qt::Key_Return, true},
           Row{QEvent::KeyPress, Qt::Key_A, true},
           Row{QEvent::KeyPress, Qt::Key_Space, true},
           // A lone modifier or Escape is no gesture, nor is anything but a press.
           Row{QEvent::KeyPress, Qt::Key_Escape, false},
           Row{QEvent::KeyPress, Qt::Key_Control, false},
           Row{QEvent::KeyPress, Qt::Key_Shift, false},
           Row{QEvent::KeyPress, Qt::Key_Alt, false},
           Row{QEvent::KeyPress, Qt::Key_Meta, false},
           Row{QEvent::KeyRelease, Qt::Key_A, false},
           Row{QEvent::MouseButtonRelease, 0, false},
           Row{QEvent::MouseMove, 0, false},
           Row{QEvent::Wheel, 0, false},
           Row{QEvent::TouchBegin, 0, false},
       }) {
    EXPECT_EQ(gives_user_activation(row.type, row.key), row.gives) << row.type << " " << row.key;
  }
}

TEST(UserActivation, AnInputCountsForItsLifespanAndServesOneHandOver) {
  // An arbitrary start, far enough from the clock's zero to step back from.
  const Clock::time_point t0{1000s};
  UserActivation activation;
  EXPECT_FALSE(activation.active(t0)) << "no input yet";
  EXPECT_FALSE(activation.consume(t0));

  activation.note_input(t0);
  // The limit itself is included: 5000 ms after the input still counts, 5001 ms does not.
  EXPECT_TRUE(activation.active(t0 + UserActivation::kLifespan));
  EXPECT_FALSE(activation.active(t0 + UserActivation::kLifespan + 1ms)) << "too old";
  EXPECT_FALSE(activation.active(t0 - 1ms)) << "before the input";

  // Looking does not use it up; taking it does, until the next input.
  EXPECT_TRUE(activation.active(t0 + 1s));
  EXPECT_TRUE(activation.consume(t0 + 1s));
  // Two seconds is well within the lifespan, so only the consume above can make this false.
  EXPECT_FALSE(activation.active(t0 + 2s));
  EXPECT_FALSE(activation.consume(t0 + 2s));
  // The new input comes while the first would still be young, which shows that note_input, not the
  // passing of time, clears the used mark.
  activation.note_input(t0 + 3s);
  EXPECT_TRUE(activation.consume(t0 + 4s));
}

}  // namespace
}  // namespace parvello::host::qt
