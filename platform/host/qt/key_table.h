#pragma once
// The browser's key table as the window's keys read it: the rows that give
// each key press its action, read as the chrome's key table reads them, and
// where the keys typed after an action belong. The text is the one table the
// chrome and the page script read (the browser hands it over,
// `QtBackendOptions::key_table`), so the three cannot differ.

#include <QString>
#include <Qt>
#include <map>
#include <optional>
#include <set>
#include <string_view>

namespace parvello::host::qt {

// A key press as the chrome's key table reads it (the DOM's `key` and
// modifier flags); none for a key no browser key is made of.
struct KeyPress {
  QString key;
  bool ctrl = false;
  bool meta = false;
  bool alt = false;
  bool shift = false;
  bool operator==(const KeyPress&) const = default;
};
std::optional<KeyPress> key_press_of(int qt_key, Qt::KeyboardModifiers modifiers);

// Where the keys typed after a press belong.
enum class KeysAfter {
  // Wherever the keyboard is when they come.
  AsTyped,
  // A field of the window's chrome (the address field, the find bar's):
  // they wait until the chrome says the field has the keyboard.
  Field,
  // The address field of the window the press opens: they wait until that
  // window's chrome says so.
  NewWindow,
  // The tab the press shows: they wait until the chrome says it is shown
  // (its page then has the keyboard).
  ShownTab,
  // The next page of the tab (back, forward, reload, home): they wait until
  // the chrome says the page was asked for, and then for its document.
  NextPage,
};

class KeyTable {
 public:
  // The table of the JSON text (its rows `plain`, `alt`, `ctrl` and
  // `ctrl_shift`, `page_first` and `keys_after`); a text that is no such
  // table gives a table without rows.
  static KeyTable parse(std::string_view json);

  // The action `press` asks for, as the chrome reads it: Ctrl is Control or
  // Meta, Shift is looked at only with Ctrl, and a Ctrl key is lower-cased.
  std::optional<QString> action_of(const KeyPress& press) const;
  KeysAfter keys_after(const KeyPress& press) const;
  // Whether a page has the press first (a page may use the key for itself,
  // and the browser acts on it only when the page leaves it).
  bool page_first(const KeyPress& press) const;

 private:
  std::map<QString, QString> plain_;
  std::map<QString, QString> alt_;
  std::map<QString, QString> ctrl_;
  std::map<QString, QString> ctrl_shift_;
  std::map<QString, KeysAfter> keys_after_;
  std::set<QString> page_first_;
};

}  // namespace parvello::host::qt
