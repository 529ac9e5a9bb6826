/*
 * Turns a Qt key press into a named key with its modifiers, and looks that up in rows read from
 * JSON to find the browser action it stands for. The other two questions, where the keys typed
 * next should go and whether the page gets the key first, are answered through the action, so
 * key_press_of and action_of decide for them too.
 */
#include "platform/host/qt/key_table.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace parvello::host::qt {

namespace {

std::map<QString, QString> rows_of(const QJsonObject& table, const char* name) {
  std::map<QString, QString> rows;
  // A missing or non-object member gives an empty object, hence no rows; a value that is not a
  // string becomes an empty action name.
  const QJsonObject object = table.value(QLatin1String(name)).toObject();
  for (auto it = object.begin(); it != object.end(); ++it) rows.emplace(it.key(), it.value().toString());
  return rows;
}

std::optional<QString> find_row(const std::map<QString, QString>& rows, const QString& key) {
  auto it = rows.find(key);
  if (it == rows.end()) return std::nullopt;
  return it->second;
}

}  // namespace

// Letters are tested first because their codes also lie in the printable range below. Without
// Shift the code is moved to lower case: Key_C is 0x43, less 0x41 plus 0x61 gives 0x63, "c". A key
// with no name here gives no press at all.
std::optional<KeyPress> key_press_of(int qt_key, Qt::KeyboardModifiers modifiers) {
  KeyPress press;
  press.ctrl = modifiers.testFlag(Qt::ControlModifier);
  press.meta = modifiers.testFlag(Qt::MetaModifier);
  press.alt = modifiers.testFlag(Qt::AltModifier);
  press.shift = modifiers.testFlag(Qt::ShiftModifier);
  if (qt_key >= Qt::Key_A && qt_key <= Qt::Key_Z) {
    // The engine reports a letter in upper case while Shift is held.
    press.key = QChar(press.shift ? qt_key : qt_key - Qt::Key_A + 'a');
  } else if (qt_key >= 0x20 && qt_key <= 0x7e) {
    // Qt names the character the key gives with Shift ("+" for Shift with
    // "="), as the engine does.
    press.key = QChar(qt_key);
  } else if (qt_key >= Qt::Key_F1 && qt_key <= Qt::Key_F24) {
    // The F keys have consecutive codes, so Key_F5 is 4 past Key_F1 and gives "F5".
    press.key = QStringLiteral("F%1").arg(qt_key - Qt::Key_F1 + 1);
  } else {
    switch (qt_key) {
      case Qt::Key_Tab:
      // Qt reports Shift+Tab as Backtab; both share one name, and the shift flag keeps them apart.
      case Qt::Key_Backtab: press.key = QStringLiteral("Tab"); break;
      case Qt::Key_Return:
      case Qt::Key_Enter: press.key = QStringLiteral("Enter"); break;
      case Qt::Key_Escape: press.key = QStringLiteral("Escape"); break;
      case Qt::Key_Left: press.key = QStringLiteral("ArrowLeft"); break;
      case Qt::Key_Right: press.key = QStringLiteral("ArrowRight"); break;
      case Qt::Key_Up: press.key = QStringLiteral("ArrowUp"); break;
      case Qt::Key_Down: press.key = QStringLiteral("ArrowDown"); break;
      case Qt::Key_Home: press.key = QStringLiteral("Home"); break;
      case Qt::Key_End: press.key = QStringLiteral("End"); break;
      case Qt::Key_PageUp: press.key = QStringLiteral("PageUp"); break;
      case Qt::Key_PageDown: press.key = QStringLiteral("PageDown"); break;
      default: return std::nullopt;
    }
  }
  return press;
}

KeyTable KeyTable::parse(std::string_view json) {
  KeyTable table;
  // Text that does not parse gives an empty object, and so a table without rows rather than an
  // error.
  const QJsonObject object =
      QJsonDocument::fromJson(QByteArray(json.data(), static_cast<qsizetype>(json.size()))).object();
  table.plain_ = rows_of(object, "plain");
  table.alt_ = rows_of(object, "alt");
  table.ctrl_ = rows_of(object, "ctrl");
  table.ctrl_shift_ = rows_of(object, "ctrl_shift");
  // A word other than these four adds nothing, so its action answers AsTyped in keys_after().
  for (const auto& [action, where] : rows_of(object, "keys_after")) {
    if (where == QLatin1String("field")) table.keys_after_.emplace(action, KeysAfter::Field);
    if (where == QLatin1String("new-window")) table.keys_after_.emplace(action, KeysAfter::NewWindow);
    if (where == QLatin1String("tab")) table.keys_after_.emplace(action, KeysAfter::ShownTab);
    if (where == QLatin1String("page")) table.keys_after_.emplace(action, KeysAfter::NextPage);
  }
  for (const QJsonValue& action : object.value(QLatin1String("page_first")).toArray()) {
    table.page_first_.insert(action.toString());
  }
  return table;
}

std::optional<QString> KeyTable::action_of(const KeyPress& press) const {
  const bool ctrl = press.ctrl || press.meta;
  // Shift is not looked at for plain and Alt keys, so Shift+F5 finds the F5 row; the name is
  // matched in its exact case.
  if (!ctrl && !press.alt) return find_row(plain_, press.key);
  if (press.alt && !ctrl) return find_row(alt_, press.key);
  // Alt together with Ctrl or Meta has no action.
  if (press.alt) return std::nullopt;
  if (press.key == QLatin1String("Tab")) {
    return press.shift ? QStringLiteral("prev-tab") : QStringLiteral("next-tab");
  }
  // Ctrl rows are looked up in lower case: Ctrl+Shift+T arrives as "T" and finds "t" in
  // ctrl_shift, and PageUp needs a row named "pageup".
  const QString key = press.key.toLower();
  // Tested before the table, where Ctrl+Meta+F would otherwise be looked up as plain Ctrl+F.
  if (press.ctrl && press.meta && !press.shift && key == QLatin1String("f")) return QStringLiteral("toggle-fullscreen");
  return find_row(press.shift ? ctrl_shift_ : ctrl_, key);
}

KeysAfter KeyTable::keys_after(const KeyPress& press) const {
  const auto action = action_of(press);
  if (!action) return KeysAfter::AsTyped;
  auto it = keys_after_.find(*action);
  return it == keys_after_.end() ? KeysAfter::AsTyped : it->second;
}

bool KeyTable::page_first(const KeyPress& press) const {
  const auto action = action_of(press);
  return action && page_first_.contains(*action);
}

}  // namespace parvello::host::qt
