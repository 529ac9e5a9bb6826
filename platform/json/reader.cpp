/*
 * Pulls typed values from a borrowed range of JSON bytes, building a tree only when read_value is
 * asked for one. The methods share one cursor: peek() skips whitespace and shows the next byte,
 * and the read, begin and next methods choose their path from it. Failures are recorded in the
 * object and signalled by a false return, so callers stop at once, and take_error() later turns
 * the stored byte index into a line and column. Containers are walked in a fixed order: begin,
 * then next_element or next_key (with value_separator) until no more are left, then the matching
 * end call, which is needed after a failure inside too.
 */
#include "platform/json/reader.h"

#include "platform/json/lexical.h"
#include "platform/text/utf8.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace parvello::json {

namespace {

using detail::scan_string;
using detail::shortest_decimal;
using detail::Decimal;

// Failure texts of the reader; callers and stored logs rely on the wording.
constexpr std::string_view kEofList = "EOF while parsing a list";
constexpr std::string_view kEofObject = "EOF while parsing an object";
constexpr std::string_view kEofString = "EOF while parsing a string";
constexpr std::string_view kEofValue = "EOF while parsing a value";
constexpr std::string_view kExpectedColon = "expected `:`";
constexpr std::string_view kExpectedListCommaOrEnd = "expected `,` or `]`";
constexpr std::string_view kExpectedObjectCommaOrEnd = "expected `,` or `}`";
constexpr std::string_view kExpectedIdent = "expected ident";
constexpr std::string_view kExpectedValue = "expected value";
constexpr std::string_view kInvalidEscape = "invalid escape";
constexpr std::string_view kInvalidNumber = "invalid number";
constexpr std::string_view kNumberOutOfRange = "number out of range";
constexpr std::string_view kInvalidCodePoint = "invalid unicode code point";
constexpr std::string_view kControlCharacter = "control character (\\u0000-\\u001F) found while parsing a string";
constexpr std::string_view kKeyMustBeString = "key must be a string";
constexpr std::string_view kLoneSurrogate = "lone leading surrogate in hex escape";
constexpr std::string_view kTrailingComma = "trailing comma";
constexpr std::string_view kTrailingCharacters = "trailing characters";
constexpr std::string_view kUnexpectedEndOfHex = "unexpected end of hex escape";
constexpr std::string_view kRecursionLimit = "recursion limit exceeded";

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// Plain decimal notation, never an exponent, ".0" on whole numbers: how a
// float is quoted inside a failure text.
std::string display_float(double d) {
  // The digits stand for 0.DIGITS x 10^point, so the three branches below differ only in where the
  // point falls: before the digits, after them, or among them.
  const Decimal dec = shortest_decimal(d);
  std::string out = dec.negative ? "-" : "";
  const int len = static_cast<int>(dec.digits.size());
  // For 0.001 the digits are "1" and point is -2, which gives "0." plus two zeros plus "1".
  if (dec.point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-dec.point), '0');
    out += dec.digits;
  } else if (dec.point >= len) {
    // For 1e21 the digits are "1" and point is 22, so 21 zeros follow before ".0". Zero has the
    // digit "0" and point 1, and comes out as "0.0".
    out += dec.digits;
    out.append(static_cast<std::size_t>(dec.point - len), '0');
    out += ".0";
  } else {
    // For 12.5 the digits are "125" and point is 2, so the text splits into "12" and "5".
    out += dec.digits.substr(0, static_cast<std::size_t>(dec.point));
    out += '.';
    out += dec.digits.substr(static_cast<std::size_t>(dec.point));
  }
  return out;
}

// A string quoted inside a failure text, with its control and invisible
// characters escaped.
std::string debug_string(std::string_view s) {
  std::string out = "\"";
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::uint32_t cp = c;
    std::size_t len = 1;
    // The lead byte gives the sequence length, and the index checks keep the continuation bytes
    // inside the view. The continuation bytes themselves are not checked, because the caller
    // passes text that parse_string has already accepted as UTF-8. The bytes C2 A0 give (2 << 6) |
    // 0x20 = 0xA0.
    if (c >= 0xF0 && i + 3 < s.size()) {
      cp = ((c & 0x07u) << 18) | ((s[i + 1] & 0x3Fu) << 12) | ((s[i + 2] & 0x3Fu) << 6) | (s[i + 3] & 0x3Fu);
      len = 4;
    } else if (c >= 0xE0 && i + 2 < s.size()) {
      cp = ((c & 0x0Fu) << 12) | ((s[i + 1] & 0x3Fu) << 6) | (s[i + 2] & 0x3Fu);
      len = 3;
    } else if (c >= 0xC0 && i + 1 < s.size()) {
      cp = ((c & 0x1Fu) << 6) | (s[i + 1] & 0x3Fu);
      len = 2;
    }
    switch (cp) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case 0: out += "\\0"; break;
      default: {
        const bool invisible = cp < 0x20 || (cp >= 0x7F && cp <= 0xA0) || cp == 0xAD || cp == 0x1680 ||
                               (cp >= 0x2000 && cp <= 0x200F) || (cp >= 0x2028 && cp <= 0x202F) ||
                               (cp >= 0x205F && cp <= 0x206F) || cp == 0x3000 || cp == 0xFEFF;
        if (invisible) {
          char buf[16];
          auto r = std::to_chars(buf, buf + sizeof buf, cp, 16);
          out += "\\u{";
          out.append(buf, r.ptr);
          out += '}';
        } else {
          // The source bytes are copied whole, so a multi-byte character is neither split nor
          // encoded again.
          out.append(s.substr(i, len));
        }
      }
    }
    i += len;
  }
  out += '"';
  return out;
}

std::string expected_text(Expected e) {
  std::string s(e.text);
  s += e.name;
  return s;
}

}  // namespace

// ---------------------------------------------------------------------------
// Error

std::string Error::to_string() const {
  if (line == 0) return message;
  return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

std::expected<void, Error> validate_utf8(std::string_view bytes) {
  auto checked = text::validate_utf8(bytes);
  if (!checked) return std::unexpected(Error{checked.error().message()});
  return {};
}

// ---------------------------------------------------------------------------
// Reader

Reader::Reader(std::string_view input) : data_(input.data()), size_(input.size()) {}

// Returns the byte as 0 to 255, or -1 at the end of input. The cast to unsigned char keeps byte
// 0xFF apart from -1. The byte is not consumed: pos_ is left on it, and callers advance past it
// themselves.
int Reader::peek() {
  while (pos_ < size_) {
    const char c = data_[pos_];
    if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return static_cast<unsigned char>(c);
    ++pos_;
  }
  return -1;
}

// Records a failure whose position is already known. Setting positioned_ makes a later
// fix_position leave the index alone. The result is false so that callers can return the call
// directly.
bool Reader::fail_code(std::string_view message, std::size_t index) {
  failed_ = true;
  positioned_ = true;
  message_.assign(message);
  error_index_ = index;
  return false;
}

// The index is one past the peeked byte, which makes the column count from 1. For "[x" with pos_
// at 1 the index is 2 and the column 2, the place of the x. At the end of input it is held to
// size_.
bool Reader::error_at_peek(std::string_view message) {
  return fail_code(message, pos_ + 1 < size_ ? pos_ + 1 : size_);
}

// Places a failure that has no position yet at the current cursor. It changes nothing if there is
// no failure or its position is already set, so container ends can call it on the way out.
bool Reader::fix_position() {
  if (failed_ && !positioned_) {
    positioned_ = true;
    error_index_ = pos_;
  }
  return false;
}

// Records a text without a position. The enclosing end_array or end_object supplies one through
// fix_position; if none does, take_error reports the message without a line.
bool Reader::fail(std::string message) {
  failed_ = true;
  positioned_ = false;
  message_ = std::move(message);
  return false;
}

// Places the failure at the cursor at once, which is just after the value when that value has been
// consumed.
bool Reader::fail_here(std::string message) {
  fail(std::move(message));
  return fix_position();
}

// For a value of the right kind but outside the permitted range; invalid_type covers the wrong
// kind. The number must already be consumed, since the position is taken from the cursor.
bool Reader::fail_invalid_value(std::string_view unexpected, Expected expected) {
  return fail_here("invalid value: " + std::string(unexpected) + ", expected " + expected_text(expected));
}

// Left without a position on purpose of the container protocol: end_array then places it after the
// closing bracket. A length failure on "[1]" is reported at column 3.
bool Reader::fail_invalid_length(std::size_t length, Expected expected) {
  return fail("invalid length " + std::to_string(length) + ", expected " + expected_text(expected));
}

Error Reader::take_error() {
  Error e;
  e.message = std::move(message_);
  if (positioned_) {
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < error_index_; ++i) {
      if (data_[i] == '\n') {
        ++line;
        line_start = i + 1;
      }
    }
    e.line = line;
    e.column = error_index_ - line_start;
  }
  return e;
}

// Call after the last value: only whitespace may remain. An earlier failure is kept and not
// replaced by the trailing-characters one.
bool Reader::finish() {
  if (failed_) return false;
  if (peek() >= 0) return error_at_peek(kTrailingCharacters);
  return true;
}

// The count is lowered before the test, so a budget of N allows N - 1 open containers. This is
// what bounds the recursion of read_value; end_array and end_object call leave() for the matching
// step back.
bool Reader::enter() {
  if (--remaining_depth_ == 0) return error_at_peek(kRecursionLimit);
  return true;
}

// The caller has consumed the first letter and passes the rest. A wrong byte is consumed before
// the failure is recorded. What follows the word is not looked at: in "nullx" the x is left for
// the next call to reject.
bool Reader::parse_ident(std::string_view rest) {
  for (char expected : rest) {
    if (pos_ >= size_) return error_here(kEofValue);
    if (data_[pos_++] != expected) return error_here(kExpectedIdent);
  }
  return true;
}

// After the opening quote.
bool Reader::parse_string(std::string_view& out) {
  // Without escapes the result is a view straight into the input. With an escape it is a view of
  // scratch_, which the next escaped string overwrites, so callers must copy it if they read on.
  std::size_t start = pos_;
  bool copied = false;
  std::uint64_t high = 0;
  for (;;) {
    pos_ = scan_string(data_, pos_, size_, high);
    if (pos_ >= size_) return error_here(kEofString);
    const char c = data_[pos_];
    if (c == '"') {
      if (copied) {
        scratch_.append(data_ + start, pos_ - start);
        out = scratch_;
      } else {
        out = std::string_view(data_ + start, pos_ - start);
      }
      ++pos_;
      // The high bits gathered by scan_string show whether a raw byte was 0x80 or above; pure
      // ASCII skips the check. The check covers the whole result, so it runs once at the closing
      // quote.
      if ((high & 0x8080808080808080ULL) && !text::is_valid_utf8(out)) return error_here(kInvalidCodePoint);
      return true;
    }
    if (c == '\\') {
      if (!copied) {
        scratch_.clear();
        copied = true;
      }
      // Adds the plain run before the backslash, then lets the escape add its own bytes. In a\nb
      // the run "a" goes in here, the escape adds a newline, start moves to the b, and the closing
      // quote adds that last run.
      scratch_.append(data_ + start, pos_ - start);
      ++pos_;
      if (!parse_escape(scratch_, true)) return false;
      start = pos_;
      continue;
    }
    ++pos_;
    return error_here(kControlCharacter);
  }
}

// Finds the closing quote without building the text. Since scratch_ is left untouched, a key
// obtained from next_key stays readable after its value has been skipped.
bool Reader::ignore_string() {
  std::uint64_t high = 0;
  for (;;) {
    pos_ = scan_string(data_, pos_, size_, high);
    if (pos_ >= size_) return error_here(kEofString);
    const char c = data_[pos_];
    if (c == '"') {
      ++pos_;
      return true;
    }
    if (c == '\\') {
      ++pos_;
      if (!parse_escape(scratch_, false)) return false;
      continue;
    }
    return error_here(kControlCharacter);
  }
}

// Expects the cursor on the first hex digit. "00e9" builds up as 0, 0, 14, then 14 * 16 + 9 = 233.
// The output is written only on success.
bool Reader::decode_hex_escape(std::uint16_t& out) {
  // pos_ is at most size_ here, so the unsigned difference cannot wrap. A short escape moves the
  // cursor to the end and counts as an unfinished string, whatever the remaining bytes are.
  if (size_ - pos_ < 4) {
    pos_ = size_;
    return error_here(kEofString);
  }
  std::uint16_t v = 0;
  bool ok = true;
  for (int k = 0; k < 4; ++k) {
    const char c = data_[pos_ + static_cast<std::size_t>(k)];
    int d;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      d = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      d = c - 'A' + 10;
    } else {
      ok = false;
      d = 0;
    }
    v = static_cast<std::uint16_t>(v * 16 + d);
  }
  // The four bytes are consumed even if one is not a hex digit, so the failure is recorded after
  // the whole group.
  pos_ += 4;
  if (!ok) return error_here(kInvalidEscape);
  out = v;
  return true;
}

// After the backslash. When !decode the escape is only checked (skipped
// strings), and \u takes any four hex digits.
bool Reader::parse_escape(std::string& scratch, bool decode) {
  if (pos_ >= size_) return error_here(kEofString);
  const char ch = data_[pos_++];
  switch (ch) {
    case '"': if (decode) scratch.push_back('"'); return true;
    case '\\': if (decode) scratch.push_back('\\'); return true;
    case '/': if (decode) scratch.push_back('/'); return true;
    case 'b': if (decode) scratch.push_back('\b'); return true;
    case 'f': if (decode) scratch.push_back('\f'); return true;
    case 'n': if (decode) scratch.push_back('\n'); return true;
    case 'r': if (decode) scratch.push_back('\r'); return true;
    case 't': if (decode) scratch.push_back('\t'); return true;
    case 'u': {
      // Skipped strings take the four digits alone, so surrogate pairing is not checked there.
      if (!decode) {
        std::uint16_t ignored;
        return decode_hex_escape(ignored);
      }
      return parse_unicode_escape(scratch);
    }
    default: return error_here(kInvalidEscape);
  }
}

// Turns one escape, or a surrogate pair of two, into UTF-8. Surrogate halves are not code points
// of their own and must not reach append_utf8 singly; a trailing half in first place is therefore
// refused before anything else.
bool Reader::parse_unicode_escape(std::string& scratch) {
  std::uint16_t n = 0;
  if (!decode_hex_escape(n)) return false;
  if (n >= 0xDC00 && n <= 0xDFFF) return error_here(kLoneSurrogate);
  if (n < 0xD800 || n > 0xDBFF) {
    text::append_utf8(scratch, n);
    return true;
  }
  // A leading surrogate: the trailing one must follow as another \u escape.
  if (pos_ >= size_) return error_here(kEofString);
  if (data_[pos_] != '\\') {
    ++pos_;
    return error_here(kUnexpectedEndOfHex);
  }
  ++pos_;
  if (pos_ >= size_) return error_here(kEofString);
  if (data_[pos_] != 'u') {
    ++pos_;
    return error_here(kUnexpectedEndOfHex);
  }
  ++pos_;
  std::uint16_t n2 = 0;
  if (!decode_hex_escape(n2)) return false;
  if (n2 < 0xDC00 || n2 > 0xDFFF) return error_here(kLoneSurrogate);
  const std::uint32_t cp = ((static_cast<std::uint32_t>(n - 0xD800) << 10) | (n2 - 0xDC00u)) + 0x10000u;
  text::append_utf8(scratch, cp);
  return true;
}

// At '-' or a digit.
bool Reader::parse_number(Number& out) {
  // The start is kept because a float is converted again from its full text, sign included.
  // Results come in three kinds: UInt for integers from zero up, Int for negative ones, and Float
  // for the rest.
  const std::size_t start = pos_;
  bool positive = true;
  if (data_[pos_] == '-') {
    positive = false;
    ++pos_;
  }
  if (pos_ >= size_) return error_here(kEofValue);
  const char first = data_[pos_++];
  std::uint64_t significand = 0;
  if (first == '0') {
    // JSON allows no leading zeros, so "01" fails here while "0", "0.5" and "0e1" go on.
    if (pos_ < size_ && is_digit(static_cast<unsigned char>(data_[pos_]))) return error_at_peek(kInvalidNumber);
  } else if (first >= '1' && first <= '9') {
    significand = static_cast<std::uint64_t>(first - '0');
    while (pos_ < size_ && is_digit(static_cast<unsigned char>(data_[pos_]))) {
      const auto digit = static_cast<std::uint64_t>(data_[pos_] - '0');
      // Tested before multiplying, as the product could wrap unnoticed. With 1844674407370955161
      // read so far, a next digit 5 still fits and gives the largest 64-bit value, while a 6
      // exceeds the limit.
      if (significand > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
        // Too long for an integer: it is read as a float.
        while (pos_ < size_ && is_digit(static_cast<unsigned char>(data_[pos_]))) ++pos_;
        return parse_float_tail(start, positive, out);
      }
      significand = significand * 10 + digit;
      ++pos_;
    }
  } else {
    return error_here(kInvalidNumber);
  }
  if (pos_ < size_ && (data_[pos_] == '.' || data_[pos_] == 'e' || data_[pos_] == 'E')) {
    return parse_float_tail(start, positive, out);
  }
  if (positive) {
    out.kind = Number::UInt;
    out.u = significand;
  } else if (significand == 0 || significand > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1) {
    // -0 and integers below the i64 range are floats.
    out.kind = Number::Float;
    // The negation comes after the conversion to double, since an integer zero would lose the sign
    // of -0.
    out.f = -static_cast<double>(significand);
  } else {
    out.kind = Number::Int;
    // The unsigned subtraction wraps to the two's complement pattern. This also covers a
    // significand of 2^63, which cannot be negated as a signed value because it has no positive
    // counterpart.
    out.i = static_cast<std::int64_t>(0 - significand);
  }
  return true;
}

// At an optional fraction and exponent; the integer digits are read.
bool Reader::parse_float_tail(std::size_t start, bool positive, Number& out) {
  // Checks the form by hand first and converts afterwards, so the text given to from_chars already
  // follows the JSON grammar. Both parts may be absent when an integer was too long for 64 bits.
  bool has_exponent = false;
  bool negative_exponent = false;
  if (pos_ < size_ && data_[pos_] == '.') {
    ++pos_;
    bool digits = false;
    while (pos_ < size_ && is_digit(static_cast<unsigned char>(data_[pos_]))) {
      ++pos_;
      digits = true;
    }
    // A point needs at least one digit after it: "1.x" is an invalid number, while "1." at the end
    // of input is reported as cut short.
    if (!digits) return error_at_peek(pos_ < size_ ? kInvalidNumber : kEofValue);
  }
  if (pos_ < size_ && (data_[pos_] == 'e' || data_[pos_] == 'E')) {
    has_exponent = true;
    ++pos_;
    if (pos_ < size_ && (data_[pos_] == '+' || data_[pos_] == '-')) {
      negative_exponent = data_[pos_] == '-';
      ++pos_;
    }
    if (pos_ >= size_) return error_here(kEofValue);
    if (!is_digit(static_cast<unsigned char>(data_[pos_++]))) return error_here(kInvalidNumber);
    while (pos_ < size_ && is_digit(static_cast<unsigned char>(data_[pos_]))) ++pos_;
  }
  double value = 0;
  const char* begin = data_ + start;
  const char* end = data_ + pos_;
  auto res = std::from_chars(begin, end, value, std::chars_format::general);
  // from_chars uses the same code for too large and too small and leaves the value unset. Too
  // large is an error; too small becomes zero.
  if (res.ec == std::errc::result_out_of_range) {
    // Decide between overflow and underflow from the decimal magnitude.
    const std::string_view tok(begin, static_cast<std::size_t>(end - begin));
    const std::size_t e = tok.find_first_of("eE");
    const std::string_view mant = tok.substr(0, e);
    // Counts the power of ten as Decimal::point does. For 1e400 it is 1 + 400 = 401, too large;
    // for 0.001e-400 it is -2 - 400 = -402, so zero. Doubles run out near 10^308 and 10^-324, far
    // from either side of zero, so the sign of the magnitude is enough.
    long long magnitude = 0;
    const std::size_t dot = mant.find('.');
    // The dot index counts from the start of the mantissa, so the length is shortened by one when
    // a minus sign was dropped.
    const std::string_view int_part = mant.substr(positive ? 0 : 1, dot == std::string_view::npos ? mant.npos : dot - (positive ? 0 : 1));
    const std::size_t nz = int_part.find_first_not_of('0');
    if (nz != std::string_view::npos) {
      magnitude = static_cast<long long>(int_part.size() - nz);
    } else if (dot != std::string_view::npos) {
      const std::string_view frac = mant.substr(dot + 1);
      const std::size_t fnz = frac.find_first_not_of('0');
      // A mantissa of zeros has no magnitude. Half the minimum stays far below zero whatever
      // exponent is added, and leaves room to subtract one without overflow.
      magnitude = fnz == std::string_view::npos ? std::numeric_limits<long long>::min() / 2 : -static_cast<long long>(fnz);
    } else {
      magnitude = std::numeric_limits<long long>::min() / 2;
    }
    if (has_exponent) {
      std::string_view digits = tok.substr(e + 1);
      if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
      const std::size_t dnz = digits.find_first_not_of('0');
      long long exp = 0;
      if (dnz != std::string_view::npos) {
        digits.remove_prefix(dnz);
        // Leading zeros are gone, so more than 15 digits means at least 10^15; the cap keeps the
        // value within long long and still outweighs the length of the mantissa.
        exp = digits.size() > 15 ? 1000000000000000LL : 0;
        if (exp == 0) std::from_chars(digits.data(), digits.data() + digits.size(), exp);
      }
      magnitude += negative_exponent ? -exp : exp;
    }
    if (magnitude > 0) return error_here(kNumberOutOfRange);
    value = positive ? 0.0 : -0.0;
  } else if (res.ec != std::errc() || !std::isfinite(value)) {
    return error_here(kNumberOutOfRange);
  }
  out.kind = Number::Float;
  out.f = value;
  return true;
}

// Numbers inside skipped values are only checked for their form.
bool Reader::ignore_number() {
  // Follows the grammar of parse_number without converting, so 1e999 passes here but fails when it
  // is read. A number cut off by the end of input counts as invalid here, not as an end of file.
  if (data_[pos_] == '-') ++pos_;
  if (pos_ >= size_) return error_here(kInvalidNumber);
  const char first = data_[pos_++];
  if (first == '0') {
    if (pos_ < size_ && is_digit(static_cast<unsigned char>(data_[pos_]))) return error_at_peek(kInvalidNumber);
  } else if (first >= '1' && first <= '9') {
    while (pos_ < size_ && is_digit(static_cast<unsigned char>(data_[pos_]))) ++pos_;
  } else {
    return error_here(kInvalidNumber);
  }
  if (pos_ < size_ && data_[pos_] == '.') {
    ++pos_;
    bool digits = false;
    while (pos_ < size_ && is_digit(static_cast<unsigned char>(data_[pos_]))) {
      ++pos_;
      digits = true;
    }
    if (!digits) return error_at_peek(kInvalidNumber);
  }
  if (pos_ < size_ && (data_[pos_] == 'e' || data_[pos_] == 'E')) {
    ++pos_;
    if (pos_ < size_ && (data_[pos_] == '+' || data_[pos_] == '-')) ++pos_;
    if (pos_ >= size_ || !is_digit(static_cast<unsigned char>(data_[pos_++]))) return error_here(kInvalidNumber);
    while (pos_ < size_ && is_digit(static_cast<unsigned char>(data_[pos_]))) ++pos_;
  }
  return true;
}

// At a value of the wrong kind: name what was found, positioned after it.
bool Reader::invalid_type(Expected expected) {
  std::string found;
  // The end of input becomes 0, which matches no case and ends as an expected-value failure.
  const int c = pos_ < size_ ? static_cast<unsigned char>(data_[pos_]) : 0;
  switch (c) {
    case 'n':
      // Scalars are read to their end before being named, so a malformed one reports its own fault
      // and not the wrong type. "nul" in place of a boolean is an unexpected end of input.
      ++pos_;
      if (!parse_ident("ull")) return false;
      found = "null";
      break;
    case 't':
      ++pos_;
      if (!parse_ident("rue")) return false;
      found = "boolean `true`";
      break;
    case 'f':
      ++pos_;
      if (!parse_ident("alse")) return false;
      found = "boolean `false`";
      break;
    case '"': {
      ++pos_;
      std::string_view s;
      if (!parse_string(s)) return false;
      found = "string " + debug_string(s);
      break;
    }
    // Brackets are named without being consumed; the contents are not read and the cursor stays on
    // the bracket.
    case '[': found = "sequence"; break;
    case '{': found = "map"; break;
    default:
      if (c == '-' || is_digit(static_cast<unsigned char>(c))) {
        Number n{};
        if (!parse_number(n)) return false;
        if (n.kind == Number::UInt) {
          found = "integer `" + std::to_string(n.u) + "`";
        } else if (n.kind == Number::Int) {
          found = "integer `" + std::to_string(n.i) + "`";
        } else {
          found = "floating point `" + display_float(n.f) + "`";
        }
        break;
      }
      return error_at_peek(kExpectedValue);
  }
  return fail_here("invalid type: " + found + ", expected " + expected_text(expected));
}

// The output is set before the rest of the word is checked, so it means something only when the
// result is true.
bool Reader::read_bool(bool& out) {
  const int c = peek();
  if (c < 0) return error_at_peek(kEofValue);
  if (c == 't') {
    ++pos_;
    out = true;
    return parse_ident("rue");
  }
  if (c == 'f') {
    ++pos_;
    out = false;
    return parse_ident("alse");
  }
  return invalid_type({"a boolean"});
}

// The view follows the rules of parse_string: it may point into scratch_ and then lasts only until
// the next string with an escape.
bool Reader::read_string_view(std::string_view& out, Expected expected) {
  const int c = peek();
  if (c < 0) return error_at_peek(kEofValue);
  if (c != '"') return invalid_type(expected);
  ++pos_;
  return parse_string(out);
}

// Copies the text, so the result outlives both the input and later reads.
bool Reader::read_string(std::string& out) {
  std::string_view v;
  if (!read_string_view(v)) return false;
  out.assign(v);
  return true;
}

// Any other kind of value gets the plain expected-value failure, without the found and expected
// kinds that read_string_view names.
bool Reader::read_variant_text(std::string_view& out) {
  const int c = peek();
  if (c < 0) return error_at_peek(kEofValue);
  if (c != '"') return error_at_peek(kExpectedValue);
  ++pos_;
  return parse_string(out);
}

// The limit is inclusive: with max 255, 256 is an invalid value, and so is -1. Numbers stored as
// floats are an invalid type even if whole, which takes in 1.0, -0 and integers too long for 64
// bits.
bool Reader::read_u64(std::uint64_t& out, std::uint64_t max, Expected expected) {
  const int c = peek();
  if (c < 0) return error_at_peek(kEofValue);
  if (c != '-' && !is_digit(static_cast<unsigned char>(c))) return invalid_type(expected);
  Number n{};
  if (!parse_number(n)) return false;
  switch (n.kind) {
    case Number::UInt:
      if (n.u > max) return fail_invalid_value("integer `" + std::to_string(n.u) + "`", expected);
      out = n.u;
      return true;
    case Number::Int:
      return fail_invalid_value("integer `" + std::to_string(n.i) + "`", expected);
    case Number::Float:
      break;
  }
  return fail_here("invalid type: floating point `" + display_float(n.f) + "`, expected " + expected_text(expected));
}

bool Reader::read_i64(std::int64_t& out, std::int64_t min, std::int64_t max, Expected expected) {
  const int c = peek();
  if (c < 0) return error_at_peek(kEofValue);
  if (c != '-' && !is_digit(static_cast<unsigned char>(c))) return invalid_type(expected);
  Number n{};
  if (!parse_number(n)) return false;
  switch (n.kind) {
    case Number::UInt:
      // Compared as unsigned, since the number may exceed the signed range; max must therefore not
      // be negative. The Int case holds only negative numbers, so it needs just the lower bound.
      if (n.u > static_cast<std::uint64_t>(max)) {
        return fail_invalid_value("integer `" + std::to_string(n.u) + "`", expected);
      }
      out = static_cast<std::int64_t>(n.u);
      return true;
    case Number::Int:
      if (n.i < min) return fail_invalid_value("integer `" + std::to_string(n.i) + "`", expected);
      out = n.i;
      return true;
    case Number::Float:
      break;
  }
  return fail_here("invalid type: floating point `" + display_float(n.f) + "`, expected " + expected_text(expected));
}

// Integers are accepted and converted, so those beyond 2^53 may be rounded to the nearest double.
bool Reader::read_f64(double& out, Expected expected) {
  const int c = peek();
  if (c < 0) return error_at_peek(kEofValue);
  if (c != '-' && !is_digit(static_cast<unsigned char>(c))) return invalid_type(expected);
  Number n{};
  if (!parse_number(n)) return false;
  out = n.kind == Number::UInt ? static_cast<double>(n.u) : n.kind == Number::Int ? static_cast<double>(n.i) : n.f;
  return true;
}

// False has two meanings: no null is present and the value is still to be read, or a word
// beginning with n was broken and a failure is recorded. Callers must tell the two apart before
// reading on.
bool Reader::read_null_if_present() {
  if (peek() != 'n') return false;
  ++pos_;
  return parse_ident("ull");
}

// Past the opening bracket, counted against the depth limit.
bool Reader::open_container() {
  // The depth is checked before anything changes, so at the limit the bracket is not consumed and
  // no slot is taken. The caller must have the cursor on the bracket.
  if (!enter()) return false;
  ++pos_;
  // One flag for each open container, the innermost at open_ - 1. It stays true until the first
  // element or key is handed out, which is how the next calls know whether to demand a comma.
  first_[open_++] = true;
  return true;
}

bool Reader::begin_container(char bracket, Expected expected) {
  const int c = peek();
  if (c < 0) return error_at_peek(kEofValue);
  if (c != bracket) return invalid_type(expected);
  return open_container();
}

bool Reader::begin_array(Expected expected) { return begin_container('[', expected); }

// The result tells success from failure, and more tells whether an element follows. The closing
// bracket is left for end_array. In "[1,2]" the first call clears the flag at the 1, the second
// steps over the comma, and the third sees the bracket and sets more to false.
bool Reader::next_element(bool& more) {
  const int c = peek();
  if (c < 0) return error_at_peek(kEofList);
  if (c == ']') {
    more = false;
    return true;
  }
  bool& first = first_[open_ - 1];
  if (first) {
    first = false;
    more = true;
    return true;
  }
  if (c != ',') return error_at_peek(kExpectedListCommaOrEnd);
  ++pos_;
  const int d = peek();
  // A comma promises another element, so "[1,]" fails here and not in the reader of the next
  // value.
  if (d == ']') return error_at_peek(kTrailingComma);
  if (d < 0) return error_at_peek(kEofValue);
  more = true;
  return true;
}

// Must be called for each container that was opened, with ok telling whether its elements were
// read, because it gives back the depth and the flag slot.
bool Reader::end_array(bool ok) {
  leave();
  --open_;
  // The closing bracket is looked for even after a failure: a failure
  // without a position of its own is placed after it.
  const bool was_failed = failed_;
  const int c = peek();
  if (c == ']') {
    ++pos_;
  } else if (c == ',') {
    ++pos_;
    const int d = peek();
    // A comma is met here when the caller stopped before the last element: "[1,2]" read for one
    // element gives trailing characters. An earlier failure is kept, being the cause.
    if (!was_failed) error_at_peek(d == ']' ? kTrailingComma : kTrailingCharacters);
  } else if (!was_failed) {
    error_at_peek(c >= 0 ? kTrailingCharacters : kEofList);
  }
  if (!ok || failed_) return fix_position();
  return true;
}

bool Reader::begin_object(Expected expected) { return begin_container('{', expected); }

// Returns the bracket that was opened, so the caller knows whether to go on with keys or with
// elements, and 0 on failure.
int Reader::begin_record(Expected expected, bool allow_array) {
  const int c = peek();
  if (c < 0) return error_at_peek(kEofValue), 0;
  if (c != '{' && !(c == '[' && allow_array)) return invalid_type(expected), 0;
  return open_container() ? c : 0;
}

// Works as next_element does but also reads the key, leaving the cursor before the colon.
// value_separator and a read or skip of the value must follow before the next call. The key may
// lie in scratch_, so copy it if a value with escapes is read while it is still needed.
bool Reader::next_key(std::string_view& key, bool& more) {
  const int c = peek();
  if (c < 0) return error_at_peek(kEofObject);
  if (c == '}') {
    more = false;
    return true;
  }
  bool& first = first_[open_ - 1];
  if (first) {
    first = false;
    if (c != '"') return error_at_peek(kKeyMustBeString);
  } else if (c == ',') {
    ++pos_;
    const int d = peek();
    if (d == '}') return error_at_peek(kTrailingComma);
    if (d < 0) return error_at_peek(kEofValue);
    if (d != '"') return error_at_peek(kKeyMustBeString);
  } else {
    return error_at_peek(kExpectedObjectCommaOrEnd);
  }
  ++pos_;
  more = true;
  return parse_string(key);
}

bool Reader::value_separator() {
  const int c = peek();
  if (c == ':') {
    ++pos_;
    return true;
  }
  return error_at_peek(c < 0 ? kEofObject : kExpectedColon);
}

// The counterpart of end_array, with the same duty to run after a failure. A comma is not consumed
// here, and is reported as trailing without looking at what follows it.
bool Reader::end_object(bool ok) {
  leave();
  --open_;
  const bool was_failed = failed_;
  const int c = peek();
  if (c == '}') {
    ++pos_;
  } else if (!was_failed) {
    error_at_peek(c == ',' ? kTrailingComma : c >= 0 ? kTrailingCharacters : kEofObject);
  }
  if (!ok || failed_) return fix_position();
  return true;
}

// The output is assigned only after the closing bracket is accepted, so a failed array leaves it
// as it was.
bool Reader::read_array_value(Value& out) {
  if (!open_container()) return false;
  Array items;
  const bool ok = elements([&] {
    items.emplace_back();
    return read_value(items.back());
  });
  if (!end_array(ok)) return false;
  out = Value(std::move(items));
  return true;
}

bool Reader::read_object_value(Value& out) {
  if (!open_container()) return false;
  Object::Members members;
  // The local list hides the method of the same name, hence the explicit this.
  const bool ok = this->members([&](std::string_view key) {
    // The key is copied before its value is read, because an escaped string in that value would
    // overwrite scratch_. Repeated keys are appended in input order without a check.
    members.emplace_back(std::string(key), Value());
    return value_separator() && read_value(members.back().second);
  });
  if (!end_object(ok)) return false;
  out = Value(Object(std::move(members)));
  return true;
}

// Recurses through the array and object readers, with the depth limit of open_container as its
// bound. After a failure the output may already hold a partly checked literal, so use it only on
// success.
bool Reader::read_value(Value& out) {
  const int c = peek();
  switch (c) {
    case -1: return error_at_peek(kEofValue);
    case 'n':
      ++pos_;
      out = Value();
      return parse_ident("ull");
    case 't':
      ++pos_;
      out = Value(true);
      return parse_ident("rue");
    case 'f':
      ++pos_;
      out = Value(false);
      return parse_ident("alse");
    case '"': {
      ++pos_;
      std::string_view s;
      if (!parse_string(s)) return false;
      out = Value(s);
      return true;
    }
    case '[': return read_array_value(out);
    case '{': return read_object_value(out);
    default: break;
  }
  if (c == '-' || is_digit(static_cast<unsigned char>(c))) {
    Number n{};
    if (!parse_number(n)) return false;
    out = n.kind == Number::UInt ? Value(n.u) : n.kind == Number::Int ? Value(n.i) : Value(n.f);
    return true;
  }
  return error_at_peek(kExpectedValue);
}

// Skips one well-formed value of any depth without recursion; strings inside
// it are not decoded, so their UTF-8 is not checked.
bool Reader::skip_value() {
  // Holds the brackets of the outer containers, one byte each; the innermost is kept in enclosing
  // or frame and pushed only when another opens inside it. In [1,{"a":2}] the "[" is pushed at the
  // "{" and popped at the "}". Nesting costs memory here, not call depth, and does not count
  // against the limit.
  std::string stack;
  int enclosing = 0;
  for (;;) {
    const int peeked = peek();
    int frame = 0;
    switch (peeked) {
      case -1: return error_at_peek(kEofValue);
      case 'n': ++pos_; if (!parse_ident("ull")) return false; break;
      case 't': ++pos_; if (!parse_ident("rue")) return false; break;
      case 'f': ++pos_; if (!parse_ident("alse")) return false; break;
      case '"': ++pos_; if (!ignore_string()) return false; break;
      case '[':
      case '{':
        if (enclosing) stack.push_back(static_cast<char>(enclosing));
        enclosing = 0;
        ++pos_;
        frame = peeked;
        break;
      default:
        if (peeked == '-' || is_digit(static_cast<unsigned char>(peeked))) {
          if (!ignore_number()) return false;
          break;
        }
        return error_at_peek(kExpectedValue);
    }
    bool accept_comma;
    if (frame) {
      // Just after an opening bracket a comma is not allowed but an immediate close is, which
      // admits "[]" and "{}".
      accept_comma = false;
    } else if (enclosing) {
      frame = enclosing;
      enclosing = 0;
      accept_comma = true;
    } else if (!stack.empty()) {
      frame = static_cast<unsigned char>(stack.back());
      stack.pop_back();
      accept_comma = true;
    } else {
      return true;
    }
    for (;;) {
      const int c = peek();
      // Once a comma is taken, the loop ends without looking for a close. "[1,]" thus fails as an
      // expected value and {"a":1,} as a key that must be a string.
      if (c == ',' && accept_comma) {
        ++pos_;
        break;
      }
      if ((c == ']' && frame == '[') || (c == '}' && frame == '{')) {
        ++pos_;
        // Closing the outermost container completes the value. Otherwise the container around it
        // becomes current, and the loop goes on, since several may close in a row.
        if (stack.empty()) return true;
        frame = static_cast<unsigned char>(stack.back());
        stack.pop_back();
        accept_comma = true;
        continue;
      }
      if (c < 0) return error_at_peek(frame == '[' ? kEofList : kEofObject);
      if (accept_comma) return error_at_peek(frame == '[' ? kExpectedListCommaOrEnd : kExpectedObjectCommaOrEnd);
      break;
    }
    // An object needs a key and colon before the next value; they are consumed here so that the
    // outer loop starts at a value for both kinds of container.
    if (frame == '{') {
      const int c = peek();
      if (c < 0) return error_at_peek(kEofObject);
      if (c != '"') return error_at_peek(kKeyMustBeString);
      ++pos_;
      if (!ignore_string()) return false;
      const int d = peek();
      if (d < 0) return error_at_peek(kEofObject);
      if (d != ':') return error_at_peek(kExpectedColon);
      ++pos_;
    }
    enclosing = frame;
  }
}
}  // namespace parvello::json
