/*
 * Turns bookmark HTML into a flat list of entries, each with the path of the folders around it.
 * Scanner moves once through the text and hands out tags, skipping comments and collecting the
 * text between tags on request. parse_netscape_bookmarks reads those tags and keeps a stack of
 * folder names that follows the open lists. Character references are decoded in attribute values
 * while a tag is read, and in titles and folder names after their text has been gathered. Broken
 * markup is tolerated: an unclosed tag, quote or comment simply runs to the end of the text.
 */
#include "src/store/netscape_bookmarks.h"

#include <optional>

#include "platform/text/text.h"

namespace parvello {

namespace {

constexpr std::string_view kDoctype = "<!DOCTYPE NETSCAPE-Bookmark-file-1>";

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Changes ASCII letters alone and ignores the locale, so the bytes of multi-byte UTF-8 characters
// pass through untouched.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Zero, surrogates and values past 0x10FFFF become U+FFFD, so the output stays valid UTF-8. For
// example 0xE9 takes the two-byte branch: 0xC0 | 3 gives C3 and 0x80 | 0x29 gives A9.
void append_utf8(std::string& out, char32_t cp) {
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// One tag: its lower-case name (with a leading "/" for an end tag) and its
// attributes with lower-case names.
struct Tag {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
  // The first of several attributes with the same name wins. The pointer leads into this tag, so
  // it is valid only as long as the tag lives and its attributes are unchanged.
  const std::string* attribute(std::string_view key) const {
    for (const auto& [k, v] : attributes) {
      if (k == key) return &v;
    }
    return nullptr;
  }
};

// Holds a view and a position that only moves forward; the text must outlive the scanner.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  bool at_end() const { return pos_ >= text_.size(); }

  // Text up to the next "<", then the tag there; none at the end.
  std::optional<Tag> next_tag(std::string* text_before) {
    for (;;) {
      const std::size_t open = text_.find('<', pos_);
      // The text is appended, not assigned, so pieces on both sides of a comment or an inner tag
      // join into one title.
      if (text_before) text_before->append(text_.substr(pos_, open == std::string_view::npos ? text_.npos : open - pos_));
      if (open == std::string_view::npos) {
        pos_ = text_.size();
        return std::nullopt;
      }
      pos_ = open + 1;
      // A comment may contain "<" and ">", so it is jumped over whole. Without a closing mark it
      // swallows the rest of the text.
      if (text_.substr(pos_).starts_with("!--")) {
        const std::size_t close = text_.find("-->", pos_ + 3);
        pos_ = close == std::string_view::npos ? text_.size() : close + 3;
        continue;
      }
      return read_tag();
    }
  }

 private:
  // Expects the position just after "<" and leaves it just after ">". At the end of the text it
  // returns what was read so far.
  Tag read_tag() {
    Tag tag;
    while (pos_ < text_.size() && text_[pos_] != '>' && !is_space(text_[pos_])) tag.name += lower(text_[pos_++]);
    for (;;) {
      while (pos_ < text_.size() && is_space(text_[pos_])) ++pos_;
      if (pos_ >= text_.size()) break;
      if (text_[pos_] == '>') {
        ++pos_;
        break;
      }
      std::string key;
      while (pos_ < text_.size() && text_[pos_] != '=' && text_[pos_] != '>' && !is_space(text_[pos_])) {
        key += lower(text_[pos_++]);
      }
      while (pos_ < text_.size() && is_space(text_[pos_])) ++pos_;
      // Stays empty for an attribute without "=", which is still recorded under its name.
      std::string value;
      if (pos_ < text_.size() && text_[pos_] == '=') {
        ++pos_;
        while (pos_ < text_.size() && is_space(text_[pos_])) ++pos_;
        if (pos_ < text_.size() && (text_[pos_] == '"' || text_[pos_] == '\'')) {
          const char quote = text_[pos_++];
          // Looking for the same quote lets a value contain ">", blanks or the other kind of
          // quote.
          const std::size_t end = text_.find(quote, pos_);
          value = text_.substr(pos_, end == std::string_view::npos ? text_.npos : end - pos_);
          pos_ = end == std::string_view::npos ? text_.size() : end + 1;
        } else {
          while (pos_ < text_.size() && text_[pos_] != '>' && !is_space(text_[pos_])) value += text_[pos_++];
        }
      }
      if (key.empty()) {
        if (pos_ < text_.size() && text_[pos_] != '>') ++pos_;  // a stray character
        continue;
      }
      tag.attributes.emplace_back(std::move(key), decode_html_references(value));
    }
    return tag;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

// ADD_DATE counts seconds; digits only, else unknown (0).
std::uint64_t seconds_to_ms(const std::string* value) {
  if (!value || value->empty()) return 0;
  std::uint64_t seconds = 0;
  for (const char c : *value) {
    if (c < '0' || c > '9') return 0;
    const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    // Tested before the digit is added: it keeps seconds * 10 + d at or below UINT64_MAX / 1000,
    // so neither this step nor the final multiplication can overflow.
    if (seconds > (UINT64_MAX / 1000 - d) / 10) return 0;
    seconds = seconds * 10 + d;
  }
  return seconds * 1000;
}

// Unnamed lists leave no gap in the path: "", "Work", "", "News" gives "Work/News".
std::string join(const std::vector<std::string>& names) {
  std::string joined;
  for (const auto& n : names) {
    if (n.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += n;
  }
  return joined;
}

}  // namespace

bool looks_like_netscape_bookmarks(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // a byte-order mark
  text = text::trim_start(text);
  return text::starts_with_ignore_ascii_case(text, kDoctype);
}

// One pass that does not decode its own output: "&amp;lt;" becomes "&lt;", not "<". Anything that
// is not a known reference stays as written.
std::string decode_html_references(std::string_view text) {
  static constexpr std::pair<std::string_view, char32_t> kNamed[] = {
      {"amp", U'&'}, {"lt", U'<'}, {"gt", U'>'}, {"quot", U'"'}, {"apos", U'\''}, {"nbsp", 0xA0}};
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '&') {
      out += text[i++];
      continue;
    }
    const std::size_t semi = text.find(';', i + 1);
    // A semicolon more than ten characters on does not belong to this ampersand. The limit leaves
    // room for the longest ordinary forms, such as "&#x10FFFF;", where the distance is 9.
    if (semi == std::string_view::npos || semi - i > 10) {
      out += text[i++];
      continue;
    }
    const std::string_view name = text.substr(i + 1, semi - i - 1);
    std::optional<char32_t> cp;
    if (name.starts_with('#') && name.size() > 1) {
      const bool hex = name[1] == 'x' || name[1] == 'X';
      const std::string_view digits = name.substr(hex ? 2 : 1);
      std::uint32_t value = 0;
      bool ok = !digits.empty();
      for (const char c : digits) {
        int d = -1;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        // Checking the value before it is multiplied keeps it within 32 bits. A digit that follows
        // a value already past 0x10FFFF makes the whole reference plain text; a value that passes
        // the limit with its last digit becomes U+FFFD below.
        if (d < 0 || value > 0x10FFFF) {
          ok = false;
          break;
        }
        value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
      }
      if (ok) cp = value > 0x10FFFF ? 0xFFFD : value;
    } else {
      for (const auto& [n, c] : kNamed) {
        if (n == name) cp = c;
      }
    }
    if (!cp) {
      // Copies the ampersand alone, so that a real reference starting before the semicolon is
      // still found.
      out += text[i++];
      continue;
    }
    append_utf8(out, *cp);
    i = semi + 1;
  }
  return out;
}

std::expected<std::vector<ImportEntry>, std::string> parse_netscape_bookmarks(std::string_view text) {
  Scanner scanner(text);
  std::vector<ImportEntry> entries;
  std::vector<std::string> folders;  // one name per open <DL>; empty for an unnamed list
  // The last folder heading, waiting for the list it names. A link or the end of a list clears it,
  // so a heading cannot name a later, unrelated list.
  std::optional<std::string> pending_folder;
  while (!scanner.at_end()) {
    auto tag = scanner.next_tag(nullptr);
    if (!tag) break;
    if (tag->name == "h3") {
      std::string name;
      // Inner tags are dropped and their text kept: "My <B>Work</B>" gives "My Work". A heading
      // without an end tag takes in all the text that is left.
      for (;;) {
        auto inner = scanner.next_tag(&name);
        if (!inner || inner->name == "/h3") break;
      }
      pending_folder = std::string(text::trim(decode_html_references(name)));
    } else if (tag->name == "dl") {
      // Tested before the push, so 128 open lists are accepted and the next one refuses the file.
      if (folders.size() >= kNetscapeMaxDepth) {
        return std::unexpected(std::string(kNotABookmarksFile) + "folders are nested more than " +
                               std::to_string(kNetscapeMaxDepth) + " levels deep");
      }
      // An unnamed list is pushed too, as an empty name, so that its end tag does not remove the
      // folder around it.
      folders.push_back(pending_folder.value_or(std::string()));
      pending_folder.reset();
    } else if (tag->name == "/dl") {
      // An end tag with no open list is ignored.
      if (!folders.empty()) folders.pop_back();
      pending_folder.reset();
    } else if (tag->name == "a") {
      pending_folder.reset();
      std::string title;
      for (;;) {
        auto inner = scanner.next_tag(&title);
        if (!inner || inner->name == "/a") break;
      }
      const std::string* href = tag->attribute("href");
      // The title has already been read, so the scan goes on after the skipped link. Addresses of
      // other schemes are left out here.
      if (!href || !(href->starts_with("http://") || href->starts_with("https://"))) continue;
      ImportEntry entry;
      entry.url = *href;
      entry.title = std::string(text::trim(decode_html_references(title)));
      // A link outside any named folder leaves the entry's folder unset.
      if (std::string path = join(folders); !path.empty()) entry.folder = std::move(path);
      entry.added_at = seconds_to_ms(tag->attribute("add_date"));
      entries.push_back(std::move(entry));
    }
  }
  if (entries.empty()) return std::unexpected(std::string(kNoBookmarksFound));
  return entries;
}

}  // namespace parvello
