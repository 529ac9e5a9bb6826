#include "platform/host/qt/key_hold.h"

#include <gtest/gtest.h>

#include <QInputDevice>
#include <QKeyEvent>
#include <algorithm>
#include <string>
#include <vector>

namespace parvello::host::qt {
namespace {

using namespace std::chrono_literals;
using For = KeyHold::For;

// Stand-ins for owners: the hold only tells them apart.
const int first_window = 1;
const int second_window = 2;
const int third_window = 3;
const KeyHold::Owner kFirst = &first_window;
const KeyHold::Owner kSecond = &second_window;
const KeyHold::Owner kThird = &third_window;

// The test's own keyboard: an event made without one makes Qt's primary
// keyboard, which only an application frees. It is never destroyed: a device
// leaves Qt's list of devices as it goes, and at exit that list may be gone
// before it, which ended the whole test program with SIGSEGV.
const QInputDevice* keyboard() {
  static const QInputDevice* const device =
      new QInputDevice(QStringLiteral("test keyboard"), 1, QInputDevice::DeviceType::Keyboard);
  return device;
}

QKeyEvent typed(char c) {
  return QKeyEvent(QEvent::KeyPress, c, Qt::NoModifier, 0, 0, 0, QString(QChar(c).toLower()), false, 1, keyboard());
}

void type(KeyHold& hold, KeyHold::Owner owner, const std::string& text) {
  for (char c : text) hold.keep(owner, typed(c));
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
  hold.hold(kFirst, now, For::Chrome);
  type(hold, kFirst, "HTTP");
  EXPECT_TRUE(hold.holding(kFirst));
  EXPECT_EQ(hold.waits_for(kFirst), For::Chrome);
  EXPECT_FALSE(hold.holding(kSecond));
  EXPECT_EQ(hold.waits_for(kSecond), std::nullopt);
  KeyHold::Held held = hold.release(kFirst);
  EXPECT_EQ(texts(held), "http");
  EXPECT_FALSE(hold.holding(kFirst));
  EXPECT_TRUE(hold.release(kFirst).empty());
  // The kept events are copies: the typed one may go.
  EXPECT_EQ(held.front()->type(), QEvent::KeyPress);
}

// A press among the held keys that holds again keeps the rest, in their
// order, in front of what is typed meanwhile.
TEST(KeyHold, KeysPutBackComeInTheirOrderBeforeTheOnesTypedAfter) {
  KeyHold hold;
  const auto now = KeyHold::Clock::now();
  hold.hold(kFirst, now, For::Keyboard);
  type(hold, kFirst, "ABCDE");
  KeyHold::Held held = hold.release(kFirst);
  hold.hold(kFirst, now, For::Chrome);
  type(hold, kFirst, "FG");
  held.pop_front();  // "a" handed on, and it held again
  hold.put_back(kFirst, std::move(held));
  type(hold, kFirst, "H");
  EXPECT_EQ(texts(hold.release(kFirst)), "bcdefgh");
  // Nothing is put back where nothing holds.
  KeyHold::Held rest;
  rest.emplace_back(typed('Z').clone());
  hold.put_back(kFirst, std::move(rest));
  EXPECT_FALSE(hold.holding(kFirst));
}

// The keys typed after a press that opens a window go on waiting in the new
// window's hold, in front of the ones typed into it, and so do those typed
// into the first window until the new one's are handed on.
TEST(KeyHold, KeysForANewWindowGoOnInTheNextWindowMade) {
  KeyHold hold;
  const auto now = KeyHold::Clock::now();
  hold.hold(kFirst, now, For::NewWindow);
  hold.hold(kThird, now, For::Chrome);  // another window's field: not joined
  type(hold, kFirst, "AB");
  type(hold, kThird, "Z");
  hold.hold(kSecond, now, For::Keyboard);
  type(hold, kSecond, "D");
  hold.join_new_window(kSecond);
  type(hold, kFirst, "C");  // the new window has not the keyboard yet
  EXPECT_TRUE(hold.holding(kFirst));
  // Only the new window's own time counts.
  auto overdue = hold.overdue(now + 21s, 20s);
  std::sort(overdue.begin(), overdue.end());
  std::vector<KeyHold::Owner> own_time{kSecond, kThird};
  std::sort(own_time.begin(), own_time.end());
  EXPECT_EQ(overdue, own_time);
  EXPECT_EQ(texts(hold.release(kSecond)), "abdc");
  EXPECT_FALSE(hold.holding(kFirst));
  EXPECT_EQ(texts(hold.release(kThird)), "z");
  // A window made with no hold waiting joins nothing; one gone ends what
  // went on in it.
  hold.hold(kFirst, now, For::NewWindow);
  type(hold, kFirst, "Q");
  hold.join_new_window(kThird);  // not holding: nothing moves
  EXPECT_TRUE(hold.holding(kFirst));
  hold.hold(kSecond, now, For::Keyboard);
  hold.join_new_window(kSecond);
  hold.forget(kSecond);
  EXPECT_TRUE(hold.empty());
}

TEST(KeyHold, OnlyHoldsPastTheLimitAreOverdueAndAGoneOwnerDropsItsKeys) {
  KeyHold hold;
  const auto start = KeyHold::Clock::now();
  hold.hold(kFirst, start, For::Keyboard);
  hold.hold(kSecond, start + 5s, For::Document);
  EXPECT_TRUE(hold.overdue(start + 10s, 20s).empty());
  EXPECT_EQ(hold.overdue(start + 21s, 20s), std::vector<KeyHold::Owner>{kFirst});
  // Holding again starts the time again.
  hold.hold(kFirst, start + 21s, For::Keyboard);
  EXPECT_EQ(hold.overdue(start + 26s, 20s), std::vector<KeyHold::Owner>{kSecond});
  hold.keep(kSecond, typed('A'));
  hold.forget(kSecond);
  EXPECT_FALSE(hold.holding(kSecond));
  hold.forget(kFirst);
  EXPECT_TRUE(hold.empty());
}

}  // namespace
}  // namespace parvello::host::qt
