/*
 * Turns address text into a normalised string and a set of offsets into it, so the accessors only
 * slice that string. Parser::run trims the input, and parse then chooses a route by scheme: file,
 * authority, rooted path or opaque path. The steps must run in text order, because each one
 * appends to the shared output and takes its offset from the output's current size. Errors travel
 * back as ParseError, and a Url leaves the parser only after a full parse. append_query_pairs
 * edits the finished text in place and moves the offsets behind the insertion.
 */
#include "platform/url/url.h"

#include <array>
#include <charconv>

#include "platform/url/encode.h"
#include "platform/url/host.h"

// Layout of Url::href_ and its offsets:
//
//   scheme ":" [ "//" [ username [ ":" password ] "@" ] host [ ":" port ] ] path [ "?" query ] [ "#" fragment ]
//
// scheme_end_ is the ':' after the scheme. Without an authority,
// username_end_ == host_start_ == host_end_ == scheme_end_ + 1. With one, the
// username runs from scheme_end_ + 3 to username_end_, a password (if any)
// from username_end_ + 1 to host_start_ - 1 (the '@'). A path that would
// start with "//" without a host is written after "/." so the text parses
// back to the same URL; path_start_ skips that prefix.

namespace parvello::url {

using detail::EncodeSet;

std::string_view error_text(ParseError error) noexcept {
  switch (error) {
    case ParseError::missing_scheme: return "the address has no scheme";
    case ParseError::missing_host: return "the address has no host";
    case ParseError::invalid_host: return "the host holds a character that is not allowed";
    case ParseError::invalid_domain: return "the host is not a valid domain name";
    case ParseError::invalid_ipv4: return "the host is not a valid IPv4 address";
    case ParseError::invalid_ipv6: return "the host is not a valid IPv6 address";
    case ParseError::invalid_port: return "the port is not a number from 0 to 65535";
    case ParseError::too_long: return "the address is too long";
  }
  // Reached only by a value that matches no case. Leaving out a default label lets compilers warn
  // about an enumerator without a text.
  return "the address is not valid";
}

namespace {

constexpr detail::ByteSet kTabOrNewline("\t\n\r");
// Ends the authority of a special URL and also each path segment in parse_path, which is why '\'
// acts as a slash there.
constexpr detail::ByteSet kSpecialAuthorityEnd("/\\?#");
constexpr detail::ByteSet kAuthorityEnd("/?#");
constexpr detail::ByteSet kQueryOrFragment("?#");
// The union of both end sets and the bytes parse_authority reacts to. Its loop skips bytes outside
// this set before testing the end set, so a byte added to an end set must be added here too.
constexpr detail::ByteSet kAuthorityMarks("/\\?#@[]:");

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

struct SchemeInfo {
  std::string_view name;
  int default_port;  // -1: none
};

constexpr std::array<SchemeInfo, 6> kSpecialSchemes{{
    {"http", 80}, {"https", 443}, {"ws", 80}, {"wss", 443}, {"ftp", 21}, {"file", -1}}};

// Compares exactly, so the scheme must already be lower case. The result points into the constant
// table and is null for a scheme that is not special.
const SchemeInfo* special_scheme(std::string_view scheme) {
  for (const auto& info : kSpecialSchemes) {
    if (info.name == scheme) return &info;
  }
  return nullptr;
}

// Accepts the percent-encoded dot as well: ".", "%2e" and "%2E" are the same segment.
bool is_single_dot(std::string_view s) {
  return s == "." || (s.size() == 3 && s[0] == '%' && s[1] == '2' && lower(s[2]) == 'e');
}

// Each dot takes one byte or three, so only lengths 2, 4 and 6 can match, for example "..", ".%2e"
// and "%2E%2e". The longest form sets the six-byte limit in parse_path.
bool is_double_dot(std::string_view s) {
  switch (s.size()) {
    case 2: return s == "..";
    case 4: return (s[0] == '.' && is_single_dot(s.substr(1))) || (is_single_dot(s.substr(0, 3)) && s[3] == '.');
    case 6: return is_single_dot(s.substr(0, 3)) && is_single_dot(s.substr(3));
    default: return false;
  }
}

bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

// Tabs and newlines anywhere, and C0 controls and spaces at both ends, are
// not part of a URL.
std::string_view clean_input(std::string_view input, std::string& storage) {
  // The result views either the caller's text or `storage`, so both must outlive it. `storage` is
  // filled only when a tab or newline remains inside. Trimming first is enough: both end bytes are
  // then above 0x20, so dropping inner tabs cannot expose a new space at an end.
  std::size_t begin = 0;
  std::size_t end = input.size();
  while (begin < end && static_cast<unsigned char>(input[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(input[end - 1]) <= 0x20) --end;
  input = input.substr(begin, end - begin);
  if (detail::find_any(input, kTabOrNewline) == std::string_view::npos) return input;
  storage.reserve(input.size());
  for (char c : input) {
    if (c != '\t' && c != '\n' && c != '\r') storage.push_back(c);
  }
  return storage;
}

}  // namespace

class Parser {
 public:
  static std::expected<Url, ParseError> run(std::string_view raw) {
    std::string storage;
    const std::string_view input = clean_input(raw, storage);
    Parser parser;
    auto status = parser.parse(input);
    if (!status) return std::unexpected(status.error());
    // Offsets are 32-bit and npos_ marks an absent part. Refusing a text this long keeps a real
    // offset from being equal to the marker.
    if (parser.url_.href_.size() >= Url::npos_) return std::unexpected(ParseError::too_long);
    // The explicit move is needed because url_ is a member of a local object, which a return
    // statement would otherwise copy.
    return std::move(parser.url_);
  }

 private:
  Url url_;
  // Bound to this object's own url_, so url_ must be declared first. A copied Parser would still
  // write into the text of the one it was copied from.
  std::string& out_ = url_.href_;
  // Stays -1 for schemes that are not special. No parsed port equals that, so such URLs keep
  // whatever port they give.
  int default_port_ = -1;
  bool file_ = false;

  static std::uint32_t pos(std::size_t n) { return static_cast<std::uint32_t>(n); }

  std::expected<void, ParseError> parse(std::string_view input) {
    if (input.empty() || !is_alpha(input[0])) return std::unexpected(ParseError::missing_scheme);
    std::size_t i = 1;
    while (i < input.size() && (is_alpha(input[i]) || is_digit(input[i]) || input[i] == '+' || input[i] == '-' ||
                                input[i] == '.')) {
      ++i;
    }
    if (i == input.size() || input[i] != ':') return std::unexpected(ParseError::missing_scheme);
    out_.reserve(input.size() + 16);
    out_.append(input.data(), i);
    // At this point the output holds just the scheme, so the loop and the lookup below can work on
    // the whole string.
    for (char& c : out_) c = lower(c);
    if (const SchemeInfo* info = special_scheme(out_)) {
      url_.special_ = true;
      default_port_ = info->default_port;
      file_ = info->name == "file";
    }
    url_.scheme_end_ = pos(out_.size());
    out_.push_back(':');
    std::string_view rest = input.substr(i + 1);
    url_.username_end_ = url_.host_start_ = url_.host_end_ = pos(out_.size());

    if (file_) return parse_file(rest);
    if (url_.special_) {
      std::size_t slashes = 0;
      while (slashes < rest.size() && (rest[slashes] == '/' || rest[slashes] == '\\')) ++slashes;
      rest.remove_prefix(slashes);
      auto authority = parse_authority(rest);
      if (!authority) return authority;
      return parse_path_start(rest);
    }
    if (rest.starts_with("//")) {
      rest.remove_prefix(2);
      auto authority = parse_authority(rest);
      if (!authority) return authority;
      return parse_path_start(rest);
    }
    // A rooted path without an authority. The slash is dropped here because parse_path writes one
    // before each segment.
    if (rest.starts_with('/')) {
      rest.remove_prefix(1);
      parse_path(rest);
      return {};
    }
    parse_opaque_path(rest);
    return {};
  }

  // file: URLs always get a host, the empty one when none is given.
  std::expected<void, ParseError> parse_file(std::string_view rest) {
    out_.append("//");
    url_.username_end_ = url_.host_start_ = url_.host_end_ = pos(out_.size());
    url_.host_kind_ = HostKind::empty;
    const auto is_slash = [](char c) { return c == '/' || c == '\\'; };
    if (rest.empty() || !is_slash(rest[0])) {
      parse_path(rest);
      return {};
    }
    rest.remove_prefix(1);
    if (rest.empty() || !is_slash(rest[0])) {
      parse_path(rest);
      return {};
    }
    rest.remove_prefix(1);
    const std::size_t end = detail::find_any(rest, kSpecialAuthorityEnd);
    const std::string_view host = rest.substr(0, end);
    if (is_windows_drive_letter(host)) {
      // "file://C:/x": the drive letter starts the path.
      parse_path(rest);
      return {};
    }
    if (!host.empty()) {
      auto kind = detail::append_host(out_, host, true);
      if (!kind) return std::unexpected(kind.error());
      url_.host_kind_ = *kind;
      if (std::string_view(out_).substr(url_.host_start_) == "localhost") {
        out_.resize(url_.host_start_);
        url_.host_kind_ = HostKind::empty;
      }
      url_.host_end_ = pos(out_.size());
    }
    rest.remove_prefix(host.size());
    return parse_path_start(rest);
  }

  // Everything up to the first '/', '?', '#' (or '\' for special schemes):
  // credentials before the last '@', then host and port.
  std::expected<void, ParseError> parse_authority(std::string_view& rest) {
    out_.append("//");
    const std::size_t start = out_.size();
    url_.username_end_ = url_.host_start_ = url_.host_end_ = pos(start);
    // One pass finds the end of the authority, its last '@' and the first
    // ':' outside square brackets after that '@' (the port's).
    const detail::ByteSet& ends = url_.special_ ? kSpecialAuthorityEnd : kAuthorityEnd;
    std::size_t end = 0;
    std::size_t at = std::string_view::npos;
    std::size_t colon = std::string_view::npos;
    bool brackets = false;
    for (; end < rest.size(); ++end) {
      const auto c = static_cast<unsigned char>(rest[end]);
      if (!kAuthorityMarks.has[c]) continue;
      if (ends.has[c]) break;
      // Whatever was noted before an '@' belongs to the credentials, so the port colon and bracket
      // state start afresh. In "u:p@[::1]:80" the colon at 1 is forgotten, those inside the
      // brackets are skipped, and the one at 9 is kept.
      if (c == '@') {
        at = end;
        colon = std::string_view::npos;
        brackets = false;
      } else if (c == '[') {
        brackets = true;
      } else if (c == ']') {
        brackets = false;
      } else if (c == ':' && !brackets && colon == std::string_view::npos) {
        colon = end;
      }
    }
    std::string_view authority = rest.substr(0, end);
    rest.remove_prefix(end);

    if (at != std::string_view::npos) {
      const std::string_view credentials = authority.substr(0, at);
      authority.remove_prefix(at + 1);
      // Rebases the colon onto the shortened authority. For "u:p@h:80", `at` is 3 and the colon
      // moves from 5 to 1 in "h:80".
      if (colon != std::string_view::npos) colon -= at + 1;
      if (authority.empty()) return std::unexpected(ParseError::missing_host);
      // The first ':' separates the two parts, so a password may itself contain colons. An empty
      // password drops its colon: "u:@h" is written as "u@h".
      const std::size_t separator = credentials.find(':');
      detail::percent_encode_append(out_, credentials.substr(0, separator), detail::kUserinfo);
      url_.username_end_ = pos(out_.size());
      if (separator != std::string_view::npos && separator + 1 < credentials.size()) {
        out_.push_back(':');
        detail::percent_encode_append(out_, credentials.substr(separator + 1), detail::kUserinfo);
      }
      // Empty credentials, as in "@h" or ":@h", wrote nothing, so no '@' is written and
      // username_end_ equals host_start_. password() relies on that equality.
      if (out_.size() == start) {
        url_.username_end_ = pos(start);
      } else {
        out_.push_back('@');
      }
      url_.host_start_ = pos(out_.size());
    }

    const std::string_view host = authority.substr(0, colon);
    // An empty host is accepted only for a scheme that is not special and only without a port
    // colon.
    if (host.empty() && (colon != std::string_view::npos || url_.special_)) {
      return std::unexpected(ParseError::missing_host);
    }
    auto kind = detail::append_host(out_, host, url_.special_);
    if (!kind) return std::unexpected(kind.error());
    url_.host_kind_ = *kind;
    url_.host_end_ = pos(out_.size());
    if (colon != std::string_view::npos) {
      const std::string_view port = authority.substr(colon + 1);
      if (!port.empty()) {
        unsigned value = 0;
        for (char c : port) {
          if (!is_digit(c)) return std::unexpected(ParseError::invalid_port);
          value = value * 10 + static_cast<unsigned>(c - '0');
          // Checking after each digit keeps the value at 655359 or below, so a long run of digits
          // cannot overflow it. Leading zeros are harmless: "0080" is 80.
          if (value > 65535) return std::unexpected(ParseError::invalid_port);
        }
        if (static_cast<int>(value) != default_port_) {
          url_.port_ = static_cast<std::uint16_t>(value);
          out_.push_back(':');
          char digits[8];
          const auto written = std::to_chars(digits, digits + sizeof digits, value);
          out_.append(digits, written.ptr);
        }
      }
    }
    return {};
  }

  std::expected<void, ParseError> parse_path_start(std::string_view rest) {
    if (url_.special_) {
      if (!rest.empty() && (rest[0] == '/' || rest[0] == '\\')) rest.remove_prefix(1);
      parse_path(rest);
      return {};
    }
    // After an authority: '/' starts a path; otherwise the path stays empty.
    url_.path_start_ = pos(out_.size());
    if (rest.empty()) {
      url_.query_start_ = url_.fragment_start_ = Url::npos_;
    } else if (rest[0] == '/') {
      parse_path(rest.substr(1));
    } else {
      parse_query_and_fragment(rest);
    }
    return {};
  }

  // Hierarchical path: `rest` begins with the first segment (its leading '/'
  // already read). Each segment is written as '/' and the encoded segment.
  void parse_path(std::string_view rest) {
    url_.path_start_ = pos(out_.size());
    const detail::ByteSet& terminators = url_.special_ ? kSpecialAuthorityEnd : kAuthorityEnd;
    while (true) {
      // Write the segment while looking for its end; dot segments and drive
      // letters (at most six bytes) are then taken back and redone.
      const std::size_t segment_at = out_.size();
      out_.push_back('/');
      const std::size_t end = detail::percent_encode_until(out_, rest, detail::kPath, terminators);
      const std::string_view segment = rest.substr(0, end);
      // A '\' can be found here only for special schemes; for others it is not a terminator and
      // stays inside the segment.
      const bool slash = end < rest.size() && (rest[end] == '/' || rest[end] == '\\');
      if (segment.size() <= 6) {
        if (is_double_dot(segment)) {
          // Taking back "/.." and then the segment before it turns "/a/b/../c" into "/a/c". When
          // the dots end the path a slash is added, so "/a/b/.." gives "/a/" and not "/a".
          out_.resize(segment_at);
          shorten_path();
          if (!slash) out_.push_back('/');
        } else if (is_single_dot(segment)) {
          out_.resize(segment_at);
          if (!slash) out_.push_back('/');
        } else if (file_ && segment_at == url_.path_start_ && is_windows_drive_letter(segment)) {
          // Rewrites "/C|" as "/C:", the form shorten_path recognises. The index counts the slash
          // and the letter, and needs kPath to leave '|' as one byte. Only the first segment
          // written qualifies.
          out_[segment_at + 2] = ':';
        }
      }
      if (!slash) {
        // Must come before the query is written: it may insert two bytes, and it corrects
        // path_start_ alone.
        finish_path();
        if (end == rest.size()) {
          url_.query_start_ = url_.fragment_start_ = Url::npos_;
          return;
        }
        parse_query_and_fragment(rest.substr(end));
        return;
      }
      rest.remove_prefix(end + 1);
    }
  }

  void shorten_path() {
    const std::string_view path = std::string_view(out_).substr(url_.path_start_);
    if (file_ && path.size() == 3 && is_alpha(path[1]) && path[2] == ':') return;
    const std::size_t last = path.rfind('/');
    if (last != std::string_view::npos) out_.resize(url_.path_start_ + last);
  }

  // A path beginning with an empty segment would read back as an authority
  // when there is no host; "/." keeps it a path.
  void finish_path() {
    if (url_.host_kind_ == HostKind::none && out_.size() >= url_.path_start_ + 2 && out_[url_.path_start_] == '/' &&
        out_[url_.path_start_ + 1] == '/') {
      // For example, "x:/..//p" reduces to the path "//p" and is written as "x:/.//p". path()
      // still returns "//p" because the start moves past the prefix.
      out_.insert(url_.path_start_, "/.");
      url_.path_start_ += 2;
    }
  }

  void parse_opaque_path(std::string_view rest) {
    // Dot segments and slashes have no meaning here; the text is kept as one piece apart from
    // encoding.
    url_.opaque_path_ = true;
    url_.path_start_ = pos(out_.size());
    const std::size_t end = detail::find_any(rest, kQueryOrFragment);
    const std::string_view path = rest.substr(0, end);
    detail::percent_encode_append(out_, path, detail::kC0Control);
    if (end == std::string_view::npos) {
      url_.query_start_ = url_.fragment_start_ = Url::npos_;
      return;
    }
    // A space before the query or fragment would be lost when the URL is
    // read back; the standard keeps it as %20.
    if (!path.empty() && path.back() == ' ') {
      // Removing one byte is right only because the C0 control set leaves a space unencoded. Just
      // the last space of a run changes. Without a query or fragment, clean_input has already cut
      // trailing spaces.
      out_.pop_back();
      out_.append("%20");
    }
    parse_query_and_fragment(rest.substr(end));
  }

  // `rest` starts with '?' or '#'.
  void parse_query_and_fragment(std::string_view rest) {
    url_.query_start_ = Url::npos_;
    // Reads the first byte unchecked, so callers must not pass an empty view.
    if (rest[0] == '?') {
      url_.query_start_ = pos(out_.size());
      out_.push_back('?');
      const std::size_t hash = rest.find('#', 1);
      // For "?q#f" the hash is at 2, so one byte, "q", is taken. The search sees only the first
      // '#'; later ones belong to the fragment.
      detail::percent_encode_append(out_, rest.substr(1, hash == std::string_view::npos ? hash : hash - 1),
                                    url_.special_ ? detail::kSpecialQuery : detail::kQuery);
      rest.remove_prefix(hash == std::string_view::npos ? rest.size() : hash);
    }
    if (rest.empty()) {
      url_.fragment_start_ = Url::npos_;
      return;
    }
    url_.fragment_start_ = pos(out_.size());
    out_.push_back('#');
    detail::percent_encode_append(out_, rest.substr(1), detail::kFragment);
  }
};

std::expected<Url, ParseError> parse(std::string_view input) { return Parser::run(input); }

std::string_view Url::scheme() const noexcept { return std::string_view(href_).substr(0, scheme_end_); }

std::string_view Url::username() const noexcept {
  // Without a host there is no "//" to skip. The second test covers an empty username and keeps
  // the unsigned subtraction below from wrapping.
  if (host_kind_ == HostKind::none || username_end_ <= scheme_end_ + 3) return {};
  return std::string_view(href_).substr(scheme_end_ + 3, username_end_ - (scheme_end_ + 3));
}

std::string_view Url::password() const noexcept {
  // The offsets are compared before the byte is read: without credentials username_end_ is the
  // host's first byte. With a username alone, that byte is '@'.
  if (host_kind_ == HostKind::none || username_end_ >= host_start_ || href_[username_end_] != ':') return {};
  return std::string_view(href_).substr(username_end_ + 1, host_start_ - 1 - (username_end_ + 1));
}

std::string_view Url::host() const noexcept {
  return std::string_view(href_).substr(host_start_, host_end_ - host_start_);
}

std::string_view Url::path() const noexcept {
  std::uint32_t end = query_start_ != npos_ ? query_start_ : fragment_start_ != npos_ ? fragment_start_
                                                                                      : static_cast<std::uint32_t>(href_.size());
  return std::string_view(href_).substr(path_start_, end - path_start_);
}

std::optional<std::string_view> Url::query() const noexcept {
  // An absent query gives nullopt, while a bare "?" gives an empty view. fragment() makes the same
  // distinction for "#".
  if (query_start_ == npos_) return std::nullopt;
  const std::uint32_t end = fragment_start_ != npos_ ? fragment_start_ : static_cast<std::uint32_t>(href_.size());
  return std::string_view(href_).substr(query_start_ + 1, end - query_start_ - 1);
}

std::optional<std::string_view> Url::fragment() const noexcept {
  if (fragment_start_ == npos_) return std::nullopt;
  return std::string_view(href_).substr(fragment_start_ + 1);
}

std::string Url::origin() const {
  const std::string_view s = scheme();
  if (s == "http" || s == "https" || s == "ws" || s == "wss" || s == "ftp") {
    std::string out(s);
    out.append("://");
    out.append(host());
    if (port_) {
      out.push_back(':');
      out.append(std::to_string(*port_));
    }
    return out;
  }
  if (s == "blob") {
    auto inner = parse(path());
    if (inner && (inner->scheme() == "http" || inner->scheme() == "https")) return inner->origin();
  }
  return "null";
}

void Url::append_query_pairs(std::span<const std::pair<std::string_view, std::string_view>> pairs) {
  if (pairs.empty()) return;
  // The addition is built completely before href_ changes, so the pairs may hold views into this
  // URL's own text.
  std::string text;
  const bool has_query = query_start_ != npos_;
  if (!has_query) {
    text.push_back('?');
  } else if (!query()->empty()) {
    text.push_back('&');
  }
  text.append(serialize_form_urlencoded(pairs));
  const std::uint32_t at = fragment_start_ != npos_ ? fragment_start_ : static_cast<std::uint32_t>(href_.size());
  href_.insert(at, text);
  if (!has_query) query_start_ = at;
  if (fragment_start_ != npos_) fragment_start_ += static_cast<std::uint32_t>(text.size());
}

}  // namespace parvello::url
