#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <set>
#include <string>
#include <vector>

#include "platform/host/qt/window_keys.h"
#include "tests/support/test_paths.h"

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
           Row{Qt::Key_Return, kNone, "Enter"},
           Row{Qt::Key_Enter, kShift, "Enter"},  // the keypad's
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
           Row{Qt::Key_L, kCtrl, false},  // taken as a key that asks for the address field
           Row{Qt::Key_1, kCtrl, false},
           Row{Qt::Key_Home, kAlt, false},
           Row{Qt::Key_F5, kNone, false},
       }) {
    auto press = key_press_of(row.key, row.modifiers);
    ASSERT_TRUE(press);
    EXPECT_EQ(is_reserved(*press), row.reserved) << press->key.toStdString() << " " << row.modifiers.toInt();
  }
}

// The chrome's key table, whose rows the chrome and the page script read.
QJsonObject chrome_key_table() {
  QFile file(QString::fromUtf8(PARVELLO_SOURCE_DIR) + QStringLiteral("/ui/src/chrome/key_table.json"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QJsonDocument::fromJson(file.readAll()).object();
}

KeyTable browser_key_table() {
  QFile file(QString::fromUtf8(PARVELLO_SOURCE_DIR) + QStringLiteral("/ui/src/chrome/key_table.json"));
  if (!file.open(QIODevice::ReadOnly)) return KeyTable::parse("");
  const QByteArray text = file.readAll();
  return KeyTable::parse(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
}

// The presses whose action gives a browser field the keyboard are taken as
// they come, and what is typed after them waits for that field; the table
// says which, read as the chrome reads a press.
TEST(WindowKeys, TheKeyTableSaysWhichPressesGiveAFieldTheKeyboard) {
  const KeyTable table = browser_key_table();
  struct Row {
    int key;
    Qt::KeyboardModifiers modifiers;
    const char* action;
    KeysAfter after;
  };
  for (const Row& row : {
           Row{Qt::Key_L, kCtrl, "focus-address", KeysAfter::Field},
           Row{Qt::Key_L, kMeta, "focus-address", KeysAfter::Field},  // Meta counts as Ctrl
           Row{Qt::Key_T, kCtrl, "new-tab", KeysAfter::Field},
           Row{Qt::Key_F, kCtrl, "find", KeysAfter::Field},
           Row{Qt::Key_A, kCtrl | kShift, "tab-search", KeysAfter::Field},
           Row{Qt::Key_N, kCtrl, "new-window", KeysAfter::NewWindow},
           Row{Qt::Key_N, kCtrl | kShift, "new-private-window", KeysAfter::NewWindow},
           // Keys that show another tab, whose page is to have what follows.
           Row{Qt::Key_Tab, kCtrl, "next-tab", KeysAfter::ShownTab},
           Row{Qt::Key_Backtab, kCtrl | kShift, "prev-tab", KeysAfter::ShownTab},
           Row{Qt::Key_T, kCtrl | kShift, "reopen-tab", KeysAfter::ShownTab},
           Row{Qt::Key_4, kCtrl, "jump-tab-4", KeysAfter::ShownTab},
           Row{Qt::Key_9, kMeta, "jump-tab-9", KeysAfter::ShownTab},
           // Keys after which the keyboard stays where it is.
           Row{Qt::Key_F, kCtrl | kMeta, "toggle-fullscreen", KeysAfter::AsTyped},
           Row{Qt::Key_H, kCtrl, "show-history", KeysAfter::AsTyped},
           Row{Qt::Key_Escape, kShift, "stop", KeysAfter::AsTyped},
           // Keys that ask for the tab's next page, which is to have what follows.
           Row{Qt::Key_F5, kNone, "reload", KeysAfter::NextPage},
           Row{Qt::Key_R, kCtrl, "reload", KeysAfter::NextPage},
           Row{Qt::Key_Left, kAlt, "back", KeysAfter::NextPage},
           Row{Qt::Key_Right, kAlt, "forward", KeysAfter::NextPage},
           Row{Qt::Key_Home, kAlt, "home", KeysAfter::NextPage},
           Row{Qt::Key_L, kCtrl | kAlt, nullptr, KeysAfter::AsTyped},  // Ctrl+Alt reads nothing
           Row{Qt::Key_F, kCtrl | kShift, nullptr, KeysAfter::AsTyped},
           Row{Qt::Key_L, kNone, nullptr, KeysAfter::AsTyped},
           Row{Qt::Key_Return, kNone, nullptr, KeysAfter::AsTyped},
       }) {
    auto press = key_press_of(row.key, row.modifiers);
    ASSERT_TRUE(press);
    const std::string what = press->key.toStdString() + " " + std::to_string(row.modifiers.toInt());
    const auto action = table.action_of(*press);
    EXPECT_EQ(action ? action->toStdString() : std::string("none"), row.action ? row.action : "none") << what;
    EXPECT_EQ(table.keys_after(*press), row.after) << what;
  }
  // Ctrl+1 to Ctrl+9 a page has first; what follows waits for its answer.
  EXPECT_TRUE(table.page_first(*key_press_of(Qt::Key_4, kCtrl)));
  EXPECT_FALSE(table.page_first(*key_press_of(Qt::Key_Tab, kCtrl)));
  EXPECT_FALSE(table.page_first(*key_press_of(Qt::Key_T, kCtrl | kShift)));
  // Not the table: nothing gives a field the keyboard.
  EXPECT_EQ(KeyTable::parse("not json").keys_after(*key_press_of(Qt::Key_L, kCtrl)), KeysAfter::AsTyped);
}

// Every action the table marks is an action of its rows, marked for a field
// of this window or of a new one, for the tab it shows or for its next page.
TEST(WindowKeys, EveryMarkedActionIsOneTheTableGives) {
  const QJsonObject table = chrome_key_table();
  const QJsonObject marked = table.value(QLatin1String("keys_after")).toObject();
  ASSERT_FALSE(marked.isEmpty());
  // Ctrl+Tab, Ctrl+Shift+Tab and Control+Meta+F are read without a row.
  std::set<QString> given{QStringLiteral("next-tab"), QStringLiteral("prev-tab"), QStringLiteral("toggle-fullscreen")};
  for (const char* rows : {"plain", "alt", "ctrl", "ctrl_shift"}) {
    for (const QJsonValue& action : table.value(QLatin1String(rows)).toObject()) given.insert(action.toString());
  }
  for (auto it = marked.begin(); it != marked.end(); ++it) {
    EXPECT_TRUE(given.contains(it.key())) << it.key().toStdString();
    EXPECT_TRUE(it.value() == QLatin1String("field") || it.value() == QLatin1String("new-window") ||
                it.value() == QLatin1String("tab") || it.value() == QLatin1String("page"))
        << it.key().toStdString();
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

// Every function key, Shift or not: the PDF viewer and a window whose
// active tab has no page (an internal page) reach the chrome only through
// this filter, so a key lost here is dead there.
TEST(WindowKeys, EveryFunctionKeyIsPassedOn) {
  for (int n = 1; n <= 24; ++n) {
    for (auto modifiers : {Qt::KeyboardModifiers(kNone), Qt::KeyboardModifiers(kShift)}) {
      auto press = key_press_of(Qt::Key_F1 + n - 1, modifiers);
      ASSERT_TRUE(press) << "F" << n;
      EXPECT_EQ(press->key.toStdString(), "F" + std::to_string(n));
      EXPECT_TRUE(could_be_browser_key(*press)) << "F" << n;
      EXPECT_FALSE(is_reserved(*press)) << "F" << n;
    }
  }
}


// A key of the chrome's table pressed in a page that leaves it (or in the
// PDF viewer, where no page script runs) comes back unhandled: it must be a
// press this filter can read and passes on to the chrome.
TEST(WindowKeys, EveryKeyOfTheChromesTableIsPassedOnFromAPage) {
  const QJsonObject table = chrome_key_table();
  ASSERT_FALSE(table.isEmpty()) << "ui/src/chrome/key_table.json";
  // The Qt keys a press of the table can be made of.
  std::vector<int> qt_keys;
  for (int key = 0x20; key <= 0x7e; ++key) qt_keys.push_back(key);
  for (int key = Qt::Key_F1; key <= Qt::Key_F24; ++key) qt_keys.push_back(key);
  for (int key : {Qt::Key_Tab, Qt::Key_Escape, Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down, Qt::Key_Home,
                  Qt::Key_End, Qt::Key_PageUp, Qt::Key_PageDown}) {
    qt_keys.push_back(key);
  }
  struct Rows {
    const char* name;
    Qt::KeyboardModifiers modifiers;
    bool lower_cased;  // the chrome lower-cases the key of a Ctrl row
  };
  std::size_t keys = 0;
  for (const Rows& rows : {Rows{"plain", kNone, false}, Rows{"alt", kAlt, false}, Rows{"ctrl", kCtrl, true},
                           Rows{"ctrl_shift", kCtrl | kShift, true}}) {
    const QJsonObject row = table.value(QLatin1String(rows.name)).toObject();
    ASSERT_FALSE(row.isEmpty()) << rows.name;
    for (const QString& key : row.keys()) {
      ++keys;
      bool made = false;
      for (int qt_key : qt_keys) {
        const auto press = key_press_of(qt_key, rows.modifiers);
        if (!press || (rows.lower_cased ? press->key.toLower() : press->key) != key) continue;
        made = true;
        EXPECT_TRUE(could_be_browser_key(*press)) << rows.name << " " << key.toStdString();
      }
      EXPECT_TRUE(made) << "no Qt key gives " << rows.name << " " << key.toStdString();
    }
  }
  EXPECT_GE(keys, 30u);
}

TEST(WindowKeys, ThePressReachesTheChromeAsAKeyEventOnItsWindow) {
  KeyPress press{QStringLiteral("\""), true, false, false, true};
  EXPECT_EQ(key_press_script(press).toStdString(),
            "window.dispatchEvent(new KeyboardEvent('keydown', "
            "{\"altKey\":false,\"bubbles\":true,\"cancelable\":true,\"ctrlKey\":true,\"key\":\"\\\"\","
            "\"metaKey\":false,\"shiftKey\":true}));");
}

TEST(WindowKeys, APressTypedForAPageNamesItsPage) {
  // A label is data: it reaches the chrome quoted, whatever it holds.
  const KeyPress press{QStringLiteral("w"), true, false, false, false};
  EXPECT_EQ(key_press_script(press, QStringLiteral("tab-3'\"")).toStdString(),
            "window.dispatchEvent(Object.assign(new KeyboardEvent('keydown', "
            "{\"altKey\":false,\"bubbles\":true,\"cancelable\":true,\"ctrlKey\":true,\"key\":\"w\","
            "\"metaKey\":false,\"shiftKey\":false}), {\"page\":\"tab-3'\\\"\"}));");
}

}  // namespace
}  // namespace parvello::host::qt
