#include <gtest/gtest.h>

#include "platform/host/qt/window_keys.h"

namespace parvello::host::qt {
namespace {

constexpr auto kNone = Qt::NoModifier;
constexpr auto kCtrl = Qt::ControlModifier;
constexpr auto kShift = Qt::ShiftModifier;
constexpr auto kAlt = Qt::AltModifier;
constexpr auto kMeta = Qt::MetaModifier;

TEST(WindowKeys, PressesReadAsTheEngineReportsThem) {
  struct Row {
    int key;
    Qt::KeyboardModifiers modifiers;
    const char* want;
  };
  for (const Row& row : {
           Row{Qt::Key_T, kCtrl, "t"},
           Row{Qt::Key_T, kCtrl | kShift, "T"},
           Row{Qt::Key_Plus, kCtrl | kShift, "+"},  // Shift with "=" on a US keyboard
           Row{Qt::Key_Equal, kCtrl, "="},
           Row{Qt::Key_Comma, kCtrl, ","},
           Row{Qt::Key_9, kCtrl, "9"},
           Row{Qt::Key_Tab, kCtrl, "Tab"},
           Row{Qt::Key_Backtab, kCtrl | kShift, "Tab"},
           Row{Qt::Key_Home, kAlt, "Home"},
           Row{Qt::Key_Left, kAlt, "ArrowLeft"},
           Row{Qt::Key_F5, kNone, "F5"},
           Row{Qt::Key_F12, kNone, "F12"},
           Row{Qt::Key_Escape, kNone, "Escape"},
       }) {
    auto press = key_press_of(row.key, row.modifiers);
    ASSERT_TRUE(press) << row.want;
    EXPECT_EQ(press->key.toStdString(), row.want);
    EXPECT_EQ(press->ctrl, row.modifiers.testFlag(Qt::ControlModifier)) << row.want;
    EXPECT_EQ(press->shift, row.modifiers.testFlag(Qt::ShiftModifier)) << row.want;
    EXPECT_EQ(press->alt, row.modifiers.testFlag(Qt::AltModifier)) << row.want;
  }
  // A modifier on its own, or a key no browser key is made of.
  for (int key : {Qt::Key_Control, Qt::Key_Shift, Qt::Key_Alt, Qt::Key_Meta, Qt::Key_CapsLock, Qt::Key_VolumeUp}) {
    EXPECT_FALSE(key_press_of(key, kCtrl)) << key;
  }
}

TEST(WindowKeys, OnlyTheKeysOtherBrowsersReserveAreTakenFromPages) {
  struct Row {
    int key;
    Qt::KeyboardModifiers modifiers;
    bool reserved;
  };
  for (const Row& row : {
           Row{Qt::Key_T, kCtrl, true},
           Row{Qt::Key_N, kCtrl, true},
           Row{Qt::Key_W, kCtrl, true},
           Row{Qt::Key_T, kMeta, true},  // Meta counts as Ctrl
           Row{Qt::Key_T, kCtrl | kShift, true},
           Row{Qt::Key_N, kCtrl | kShift, true},
           Row{Qt::Key_Tab, kCtrl, true},
           Row{Qt::Key_Backtab, kCtrl | kShift, true},
           // A page may have these first.
           Row{Qt::Key_W, kCtrl | kShift, false},
           Row{Qt::Key_T, kCtrl | kAlt, false},
           Row{Qt::Key_T, kNone, false},
           Row{Qt::Key_Tab, kNone, false},
           Row{Qt::Key_H, kCtrl, false},
           Row{Qt::Key_D, kCtrl, false},
           Row{Qt::Key_L, kCtrl, false},
           Row{Qt::Key_1, kCtrl, false},
           Row{Qt::Key_Home, kAlt, false},
           Row{Qt::Key_F5, kNone, false},
       }) {
    auto press = key_press_of(row.key, row.modifiers);
    ASSERT_TRUE(press);
    EXPECT_EQ(is_reserved(*press), row.reserved) << press->key.toStdString() << " " << row.modifiers.toInt();
  }
}

TEST(WindowKeys, PlainTypingIsNeverPassedOn) {
  EXPECT_TRUE(could_be_browser_key(*key_press_of(Qt::Key_H, kCtrl)));
  EXPECT_TRUE(could_be_browser_key(*key_press_of(Qt::Key_Home, kAlt)));
  EXPECT_TRUE(could_be_browser_key(*key_press_of(Qt::Key_F11, kNone)));
  EXPECT_TRUE(could_be_browser_key(*key_press_of(Qt::Key_Escape, kShift)));
  EXPECT_FALSE(could_be_browser_key(*key_press_of(Qt::Key_F, kNone)));
  EXPECT_FALSE(could_be_browser_key(*key_press_of(Qt::Key_F, kShift)));
  EXPECT_FALSE(could_be_browser_key(*key_press_of(Qt::Key_Tab, kNone)));
  EXPECT_FALSE(could_be_browser_key(*key_press_of(Qt::Key_Home, kNone)));
}

TEST(WindowKeys, ThePressReachesTheChromeAsAKeyEventOnItsWindow) {
  KeyPress press{QStringLiteral("\""), true, false, false, true};
  EXPECT_EQ(key_press_script(press).toStdString(),
            "window.dispatchEvent(new KeyboardEvent('keydown', "
            "{\"altKey\":false,\"bubbles\":true,\"cancelable\":true,\"ctrlKey\":true,\"key\":\"\\\"\","
            "\"metaKey\":false,\"shiftKey\":true}));");
}

}  // namespace
}  // namespace parvello::host::qt
