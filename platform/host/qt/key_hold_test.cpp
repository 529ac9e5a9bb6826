#include "platform/host/qt/key_hold.h"

#include <gtest/gtest.h>

#include <QInputDevice>
#include <QKeyEvent>
#include <string>

namespace parvello::host::qt {
namespace {

using namespace std::chrono_literals;

// Stand-ins for two windows: the hold only tells windows apart.
const int first_window = 1;
const int second_window = 2;
const KeyHold::Window kFirst = &first_window;
const KeyHold::Window kSecond = &second_window;

// The test's own keyboard: an event made without one makes Qt's primary
// keyboard, which only an application frees.
const QInputDevice* keyboard() {
  static const QInputDevice device(QStringLiteral("test keyboard"), 1, QInputDevice::DeviceType::Keyboard);
  return &device;
}

QKeyEvent typed(char c) {
  return QKeyEvent(QEvent::KeyPress, c, Qt::NoModifier, 0, 0, 0, QString(QChar(c).toLower()), false, 1, keyboard());
}

// The texts of held key presses, oldest first.
std::string texts(const KeyHold::Held& held) {
  std::string out;
  for (const auto& event : held) out += static_cast<const QKeyEvent&>(*event).text().toStdString();
  return out;
}

TEST(KeyHold, KeepsTheKeysOfAHoldingWindowInTheirOrder) {
  KeyHold hold;
  const auto now = KeyHold::Clock::now();
  hold.keep(kFirst, typed('X'));  // not holding: nothing kept
  hold.hold(kFirst, now, true);
  for (char c : std::string("HTTP")) hold.keep(kFirst, typed(c));
  EXPECT_TRUE(hold.holding(kFirst));
  EXPECT_TRUE(hold.for_chrome(kFirst));
  EXPECT_FALSE(hold.holding(kSecond));
  EXPECT_FALSE(hold.for_chrome(kSecond));
  KeyHold::Held held = hold.release(kFirst);
  EXPECT_EQ(texts(held), "http");
  EXPECT_FALSE(hold.holding(kFirst));
  EXPECT_TRUE(hold.release(kFirst).empty());
  // The kept events are copies: the typed one may go.
  EXPECT_EQ(held.front()->type(), QEvent::KeyPress);
}

// A press among the held keys that holds again keeps the rest in front of
// what is typed meanwhile.
TEST(KeyHold, KeysPutBackComeBeforeTheOnesTypedAfter) {
  KeyHold hold;
  const auto now = KeyHold::Clock::now();
  hold.hold(kFirst, now, false);
  for (char c : std::string("AB")) hold.keep(kFirst, typed(c));
  KeyHold::Held held = hold.release(kFirst);
  hold.hold(kFirst, now, false);
  hold.keep(kFirst, typed('C'));
  held.pop_front();  // "a" handed on, and it held again
  hold.put_back(kFirst, std::move(held));
  EXPECT_EQ(texts(hold.release(kFirst)), "bc");
}

TEST(KeyHold, OnlyHoldsPastTheLimitAreOverdueAndAGoneWindowDropsItsKeys) {
  KeyHold hold;
  const auto start = KeyHold::Clock::now();
  hold.hold(kFirst, start, false);
  hold.hold(kSecond, start + 5s, false);
  EXPECT_TRUE(hold.overdue(start + 10s, 20s).empty());
  EXPECT_EQ(hold.overdue(start + 21s, 20s), std::vector<KeyHold::Window>{kFirst});
  // Holding again starts the time again.
  hold.hold(kFirst, start + 21s, false);
  EXPECT_EQ(hold.overdue(start + 26s, 20s), std::vector<KeyHold::Window>{kSecond});
  hold.keep(kSecond, typed('A'));
  hold.forget(kSecond);
  EXPECT_FALSE(hold.holding(kSecond));
  hold.forget(kFirst);
  EXPECT_TRUE(hold.empty());
}

}  // namespace
}  // namespace parvello::host::qt
