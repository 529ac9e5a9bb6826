/*
 * Turns the host part of a URL into its canonical text, appended to a string the caller owns, and
 * says which kind it is. append_host is the way in: a leading bracket leads to the IPv6 parser and
 * writer, other hosts of non-special URLs are only checked and percent-encoded, and the rest go to
 * append_domain. There a table lower-cases plain names in one pass, and harder ones are
 * percent-decoded and, if not ASCII, mapped by apply_idna_delta and then ICU. The numeric test
 * runs last, on the finished name, so an IPv4 address is recognised even when it was written with
 * escapes.
 */
#include "platform/url/host.h"

#include <unicode/uidna.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "platform/text/utf8.h"
#include "platform/url/encode.h"

namespace parvello::url::detail {
namespace {

// '%' is absent here, so a host that is not a domain may keep its escapes; is_forbidden_domain
// adds it.
constexpr bool is_forbidden_host(unsigned char c) {
  switch (c) {
    case 0x00: case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':':
    case '<': case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

constexpr bool is_forbidden_domain(unsigned char c) {
  // A '%' still there after decoding is refused: "%2541" decodes once to "%41".
  return is_forbidden_host(c) || c <= 0x1f || c == '%' || c == 0x7f;
}

// Lower-cased byte of a plain ASCII domain, or 0 for a byte that is
// forbidden, '%' or not ASCII.
constexpr std::array<char, 256> kDomainByte = [] {
  // Entries start as 0, the mark for "not plain"; NUL is itself forbidden, so the mark cannot
  // clash with a real byte.
  std::array<char, 256> table{};
  for (int c = 0; c < 0x80; ++c) {
    const auto byte = static_cast<unsigned char>(c);
    if (is_forbidden_domain(byte)) continue;
    table[byte] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  }
  return table;
}();

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The standard's IPv4 number parser: decimal, "0x" hexadecimal or leading-zero
// octal. Values above 2^32 saturate, which is enough to refuse them.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  unsigned radix = 10;
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    // "0x" with no digits leaves an empty string and yields 0.
    radix = 16;
    s.remove_prefix(2);
  } else if (s.size() >= 2 && s[0] == '0') {
    // The length test keeps a lone "0" decimal; "010" is 8, and "08" fails because 8 is not an
    // octal digit.
    radix = 8;
    s.remove_prefix(1);
  }
  std::uint64_t value = 0;
  for (char c : s) {
    int digit = hex_value(c);
    if (digit < 0 || static_cast<unsigned>(digit) >= radix) return std::nullopt;
    value = value * radix + static_cast<unsigned>(digit);
    // Clamping at each digit also keeps the 64-bit product from overflowing on a very long number.
    if (value > 0xffffffffULL) value = 0x100000000ULL;
  }
  return value;
}

// Whether the last label (ignoring one trailing empty label) is numeric, in
// which case the host must be an IPv4 address.
bool ends_in_number(std::string_view domain) {
  if (!domain.empty() && domain.back() == '.') {
    domain.remove_suffix(1);
    if (domain.empty()) return false;
  }
  const auto dot = domain.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? domain : domain.substr(dot + 1);
  if (last.empty()) return false;
  bool digits = true;
  for (char c : last) digits = digits && is_digit(c);
  if (digits) return true;
  if (last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X')) {
    for (char c : last.substr(2)) {
      if (hex_value(c) < 0) return false;
    }
    return true;
  }
  return false;
}

// Takes one to four parts; the last fills all the bytes the others leave. "1.2" puts 1 in the top
// byte and 2 in the lower three, giving 1.0.0.2.
std::optional<std::uint32_t> parse_ipv4(std::string_view input) {
  std::array<std::uint64_t, 4> numbers{};
  std::size_t count = 0;
  if (!input.empty() && input.back() == '.') input.remove_suffix(1);
  while (true) {
    const auto dot = input.find('.');
    const std::string_view part = input.substr(0, dot);
    if (count == 4) return std::nullopt;
    const auto n = parse_ipv4_number(part);
    if (!n) return std::nullopt;
    numbers[count++] = *n;
    if (dot == std::string_view::npos) break;
    input.remove_prefix(dot + 1);
  }
  for (std::size_t i = 0; i + 1 < count; ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  // count is at least 1 here. A single part may reach 2^32 - 1, two parts leave 2^24 - 1 for the
  // last, four leave 255.
  const std::uint64_t limit = 1ULL << (8 * (5 - count));
  if (numbers[count - 1] >= limit) return std::nullopt;
  std::uint64_t address = numbers[count - 1];
  for (std::size_t i = 0; i + 1 < count; ++i) address += numbers[i] << (8 * (3 - i));
  return static_cast<std::uint32_t>(address);
}

void append_ipv4(std::string& out, std::uint32_t address) {
  for (int i = 3; i >= 0; --i) {
    out += std::to_string((address >> (8 * i)) & 0xff);
    if (i != 0) out.push_back('.');
  }
}

// The standard's IPv6 parser, on the text between the brackets.
std::optional<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view input) {
  std::array<std::uint16_t, 8> address{};
  int piece_index = 0;
  // Index of the piece that follows "::", or -1 while none was seen.
  int compress = -1;
  std::size_t p = 0;
  const auto at = [&input](std::size_t i) -> int {
    // The unsigned cast keeps byte 0xFF from looking like the end mark -1.
    return i < input.size() ? static_cast<unsigned char>(input[i]) : -1;
  };
  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    // "::" counts as one zero piece already, so the next piece goes one place further.
    compress = ++piece_index;
  }
  while (at(p) != -1) {
    if (piece_index == 8) return std::nullopt;
    if (at(p) == ':') {
      if (compress != -1) return std::nullopt;
      ++p;
      compress = ++piece_index;
      continue;
    }
    unsigned value = 0;
    int length = 0;
    while (length < 4 && at(p) != -1 && hex_value(static_cast<char>(at(p))) >= 0) {
      value = value * 16 + static_cast<unsigned>(hex_value(static_cast<char>(at(p))));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0) return std::nullopt;
      // Go back over the digits, which were read as hexadecimal, to read them again as decimal.
      p -= static_cast<std::size_t>(length);
      // The IPv4 tail fills two pieces, so it can start at piece 6 at the latest.
      if (piece_index > 6) return std::nullopt;
      int numbers_seen = 0;
      while (at(p) != -1) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return std::nullopt;
          }
        }
        if (at(p) == -1 || !is_digit(static_cast<char>(at(p)))) return std::nullopt;
        while (at(p) != -1 && is_digit(static_cast<char>(at(p)))) {
          const int number = at(p) - '0';
          if (ipv4_piece == -1) {
            ipv4_piece = number;
          } else if (ipv4_piece == 0) {
            // A leading zero is refused, so "01" fails while "0" passes.
            return std::nullopt;
          } else {
            ipv4_piece = ipv4_piece * 10 + number;
          }
          if (ipv4_piece > 255) return std::nullopt;
          ++p;
        }
        // Two decimal numbers share a piece: 192.168 becomes 0xC0 * 0x100 + 0xA8 = 0xC0A8.
        address[static_cast<std::size_t>(piece_index)] =
            static_cast<std::uint16_t>(address[static_cast<std::size_t>(piece_index)] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (at(p) == ':') {
      ++p;
      // A single colon at the end is refused; in "1::" the second colon is still waiting here, so
      // that passes.
      if (at(p) == -1) return std::nullopt;
    } else if (at(p) != -1) {
      return std::nullopt;
    }
    address[static_cast<std::size_t>(piece_index)] = static_cast<std::uint16_t>(value);
    ++piece_index;
  }
  if (compress != -1) {
    // Move the pieces after the gap to the end. "1::2" has 2 at index 2 with compress 2 and
    // piece_index 3, so one swap with index 7 leaves zeros between.
    int swaps = piece_index - compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[static_cast<std::size_t>(piece_index)],
                address[static_cast<std::size_t>(compress + swaps - 1)]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    return std::nullopt;
  }
  return address;
}

void append_ipv6(std::string& out, const std::array<std::uint16_t, 8>& address) {
  // Compress the first longest run of two or more zero pieces.
  int compress = -1;
  // Starting at 1 leaves a single zero piece alone, and the strict comparison below keeps the
  // earlier of two equal runs.
  int best = 1;
  for (int i = 0; i < 8;) {
    if (address[static_cast<std::size_t>(i)] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && address[static_cast<std::size_t>(j)] == 0) ++j;
    if (j - i > best) {
      best = j - i;
      compress = i;
    }
    i = j;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('[');
  bool ignore0 = false;
  for (int i = 0; i < 8; ++i) {
    const std::uint16_t piece = address[static_cast<std::size_t>(i)];
    if (ignore0 && piece == 0) continue;
    ignore0 = false;
    if (compress == i) {
      // The piece before has already written one ":", so only a run at the start needs both.
      out.append(i == 0 ? "::" : ":");
      ignore0 = true;
      continue;
    }
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned digit = (piece >> shift) & 0xf;
      // Leading zeros are dropped, but the last digit is written regardless: 0x0db8 gives "db8"
      // and 0 gives "0".
      if (digit != 0 || started || shift == 0) {
        out.push_back(kHex[digit]);
        started = true;
      }
    }
    if (i != 7) out.push_back(':');
  }
  out.push_back(']');
}

struct IdnaReplacement {
  char32_t code_point;
  const char* utf8;
};

#include "platform/url/idna_delta.inc"

// Debian's ICU carries an older IDNA mapping table than the current one;
// code points whose mapping changed since are mapped (or refused) here
// first, and ICU does the rest. `domain` is well-formed UTF-8.
std::optional<std::string> apply_idna_delta(std::string_view domain) {
  std::string out;
  out.reserve(domain.size());
  for (const text::Utf8Char c : text::Utf8Chars(domain)) {
    const std::string_view bytes = domain.substr(c.offset, c.length);
    if (c.code_point < 0x80) {
      out.append(bytes);
      continue;
    }
    // This search and the next need their tables sorted by ascending code point.
    if (std::binary_search(kIdnaRejected.begin(), kIdnaRejected.end(), c.code_point)) return std::nullopt;
    const auto replaced = std::lower_bound(kIdnaReplaced.begin(), kIdnaReplaced.end(), c.code_point,
                                           [](const IdnaReplacement& r, char32_t cp) { return r.code_point < cp; });
    if (replaced != kIdnaReplaced.end() && replaced->code_point == c.code_point) {
      out.append(replaced->utf8);
    } else {
      out.append(bytes);
    }
  }
  return out;
}

const UIDNA* uts46() {
  // Nontransitional processing with CheckBidi and CheckJoiners, without the
  // STD3 rules. The object is immutable and safe to share between threads.
  static const UIDNA* const idna = [] {
    UErrorCode status = U_ZERO_ERROR;
    const UIDNA* made = uidna_openUTS46(
        UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII, &status);
    // A failed open is stored as null and not tried again, so each non-ASCII domain is then
    // refused.
    return U_SUCCESS(status) ? made : nullptr;
  }();
  return idna;
}

// UTS #46 to-ASCII of a domain that holds non-ASCII code points. Label
// lengths and hyphen positions are not checked (VerifyDnsLength and
// CheckHyphens are off).
std::optional<std::string> idna_to_ascii(std::string_view domain) {
  const UIDNA* idna = uts46();
  if (idna == nullptr) return std::nullopt;
  constexpr std::uint32_t ignored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                    UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                    UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
  // A first guess; if it is too small ICU reports the length it needs, and the second attempt uses
  // exactly that.
  std::string out(domain.size() * 2 + 16, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const int32_t length = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()),
                                                  out.data(), static_cast<int32_t>(out.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(static_cast<std::size_t>(length), '\0');
      continue;
    }
    // status tells of a failed call, info.errors of a domain that breaks the rules; the ignored
    // bits are masked out first.
    if (U_FAILURE(status) || (info.errors & ~ignored) != 0) return std::nullopt;
    out.resize(static_cast<std::size_t>(length));
    return out;
  }
  return std::nullopt;
}

// Appends the domain at the end of out; start marks the boundary, so each later resize leaves the
// caller's own text alone.
std::expected<HostKind, ParseError> append_domain(std::string& out, std::string_view input) {
  const std::size_t start = out.size();
  // Plain ASCII domains only need lower-casing: one pass through a table
  // that gives 0 for every byte needing more (or refusal).
  out.resize(start + input.size());
  char* written_at = out.data() + start;
  std::size_t k = 0;
  for (; k < input.size(); ++k) {
    const char c = kDomainByte[static_cast<unsigned char>(input[k])];
    if (c == 0) break;
    written_at[k] = c;
  }
  if (k != input.size()) {
    // Without escapes or non-ASCII bytes a forbidden byte stays; with them,
    // decoding or IDNA may still change it ('>' and U+0338 compose to U+226F).
    out.resize(start);
    bool plain_ascii = true;
    // Bytes before k passed the table, so they are plain ASCII and need no second look.
    for (std::size_t j = k; j < input.size(); ++j) {
      const auto c = static_cast<unsigned char>(input[j]);
      plain_ascii = plain_ascii && c < 0x80 && c != '%';
    }
    if (plain_ascii) return std::unexpected(ParseError::invalid_domain);
    std::string domain = text::to_utf8_lossy(percent_decode(input));
    bool decoded_ascii = true;
    for (char c : domain) decoded_ascii = decoded_ascii && static_cast<unsigned char>(c) < 0x80;
    std::string ascii_domain;
    if (decoded_ascii) {
      ascii_domain = std::move(domain);
      for (char& c : ascii_domain) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
      }
    } else {
      auto mapped = apply_idna_delta(domain);
      auto converted = mapped ? idna_to_ascii(*mapped) : std::nullopt;
      if (!converted) return std::unexpected(ParseError::invalid_domain);
      ascii_domain = std::move(*converted);
    }
    // Mapping can remove characters, so a lone soft hyphen (U+00AD) leaves nothing.
    if (ascii_domain.empty()) return std::unexpected(ParseError::invalid_domain);
    // Decoding can bring in forbidden bytes: "a%2Fb" becomes "a/b" and is refused.
    for (char c : ascii_domain) {
      if (is_forbidden_domain(static_cast<unsigned char>(c))) return std::unexpected(ParseError::invalid_domain);
    }
    out.append(ascii_domain);
  }
  const std::string_view written(out.data() + start, out.size() - start);
  if (ends_in_number(written)) {
    const auto address = parse_ipv4(written);
    if (!address) return std::unexpected(ParseError::invalid_ipv4);
    // The address is held by value, so the name can be dropped and rewritten: "0x7f.1" comes out
    // as 127.0.0.1.
    out.resize(start);
    append_ipv4(out, *address);
    return HostKind::ipv4;
  }
  return HostKind::domain;
}

}  // namespace

std::expected<HostKind, ParseError> append_host(std::string& out, std::string_view input, bool special) {
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return std::unexpected(ParseError::invalid_ipv6);
    const auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::unexpected(ParseError::invalid_ipv6);
    append_ipv6(out, *address);
    return HostKind::ipv6;
  }
  if (!special) {
    if (input.empty()) return HostKind::empty;
    for (char c : input) {
      if (is_forbidden_host(static_cast<unsigned char>(c))) return std::unexpected(ParseError::invalid_host);
    }
    // kC0Control leaves out '%', so existing escapes are not encoded twice.
    percent_encode_append(out, input, kC0Control);
    return HostKind::opaque;
  }
  return append_domain(out, input);
}

}  // namespace parvello::url::detail
