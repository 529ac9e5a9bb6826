// The two kinds of address text that pass between the interface and the
// program, as two types that never mix. `TypedText` is what the user typed
// into a field: it is read as one of the browser's pages, an address or a
// search. `StoredAddress` is an address the browser kept (a tab's, a
// visit's, a bookmark's, a closed tab's, a saved session's, a page's
// popup): it opens only as the page it names and is never read as typed
// text, so words a page or a file put into it never become a search.
// Each is made only by its named makers, which say where its text came
// from; the JSON codecs read them from the program's files and from the
// interface's arguments, and write them as plain texts. The interface sees
// them as two branded texts of the same names (ui/src/bridge/commands.ts).
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>

#include "platform/json/codec.h"

namespace parvello {

class TypedText {
 public:
  // No text: opens nothing ("empty address").
  TypedText() = default;

  // What the user typed into a field of the interface (the address field,
  // the New Tab page's search box), as navigate_tab and create_tab carry it.
  static TypedText typed_in_interface(std::string text) { return TypedText(std::move(text)); }
  // The home page setting, which the user typed into the Settings page.
  static TypedText home_page(std::string text) { return TypedText(std::move(text)); }
  // A page's selected text that the user chose, from the page menu, to
  // search for or open.
  static TypedText chosen_selection(std::string text) { return TypedText(std::move(text)); }

  const std::string& text() const { return text_; }
  friend bool operator==(const TypedText&, const TypedText&) = default;
  friend void PrintTo(const TypedText& t, std::ostream* out) { *out << t.text_; }

  static std::string typescript_type() { return "TypedText"; }
  static std::string typescript_check() { return "'string'"; }

 private:
  explicit TypedText(std::string text) : text_(std::move(text)) {}
  friend struct json::Codec<TypedText>;
  std::string text_;
};

class StoredAddress {
 public:
  // No address: opens nothing.
  StoredAddress() = default;

  // An address the browser kept for a page: a tab's (as the engine reported
  // it, or the address of the page the tab shows), a failed load's, a page's
  // popup or download.
  static StoredAddress kept(std::string address) { return StoredAddress(std::move(address)); }
  // An address the browser made itself: one of its own pages, its sign-in
  // page.
  static StoredAddress built(std::string address) { return StoredAddress(std::move(address)); }
  // A bookmark's address as an imported file holds it, whatever its scheme:
  // it stays the user's data and is exported again, never read as typed.
  static StoredAddress imported(std::string address) { return StoredAddress(std::move(address)); }
  // An address the interface sends back, as open_stored_address, add_bookmark
  // and set_bookmark_url carry it: one the browser gave it, one of the
  // browser's own pages, or what the user typed into a bookmark's address
  // box, which the interface read as typed text once, when it was saved.
  static StoredAddress from_interface(std::string address) { return StoredAddress(std::move(address)); }

  const std::string& text() const { return text_; }
  friend bool operator==(const StoredAddress&, const StoredAddress&) = default;
  // Comparing with a text reads nothing into it.
  friend bool operator==(const StoredAddress& a, std::string_view text) { return a.text_ == text; }
  // How a test prints one.
  friend void PrintTo(const StoredAddress& a, std::ostream* out) { *out << a.text_; }

  static std::string typescript_type() { return "StoredAddress"; }
  static std::string typescript_check() { return "'string'"; }

 private:
  explicit StoredAddress(std::string address) : text_(std::move(address)) {}
  friend struct json::Codec<StoredAddress>;
  std::string text_;
};

}  // namespace parvello

// Written as their texts. Read from JSON only where the JSON says which kind
// it holds: a command argument of that type (the command table) or a field
// of that type in one of the program's files.
template <>
struct parvello::json::Codec<parvello::TypedText> {
  static bool read(Reader& r, TypedText& out) {
    std::string text;
    if (!r.read_string(text)) return false;
    out = TypedText(std::move(text));
    return true;
  }
  static void write(Writer& w, const TypedText& v) { w.write_string(v.text_); }
};

template <>
struct parvello::json::Codec<parvello::StoredAddress> {
  static bool read(Reader& r, StoredAddress& out) {
    std::string text;
    if (!r.read_string(text)) return false;
    out = StoredAddress(std::move(text));
    return true;
  }
  static void write(Writer& w, const StoredAddress& v) { w.write_string(v.text_); }
};
