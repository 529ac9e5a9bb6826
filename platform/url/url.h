// Absolute URL parsing and serialisation as the WHATWG URL Standard defines
// them, plus the application/x-www-form-urlencoded reader and writer.
//
// Only absolute URLs are parsed (there is no base URL). Input is UTF-8;
// invalid sequences count as U+FFFD. Failures are values, never exceptions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace parvello::url {

enum class HostKind : std::uint8_t {
  none,    // no host at all: "about:blank", "mailto:a@b", "web+x:/p"
  empty,   // a host that is the empty string: "file:///p", "foo://"
  domain,  // special scheme: ASCII form after IDNA, lower case
  ipv4,    // dotted decimal
  ipv6,    // compressed, in square brackets
  opaque,  // non-special scheme: kept as written, percent-encoded
};

enum class ParseError : std::uint8_t {
  missing_scheme,      // no "scheme:" prefix: a relative reference
  missing_host,        // special scheme or "user@" without a host
  invalid_host,        // forbidden host code point
  invalid_domain,      // IDNA to-ASCII failed or forbidden domain code point
  invalid_ipv4,
  invalid_ipv6,
  invalid_port,        // not digits, or above 65535
  too_long,            // the serialisation would reach 4 GiB
};

// A short English sentence for logs and command errors.
std::string_view error_text(ParseError error) noexcept;

// A parsed URL. Holds its serialisation and the offsets of the components
// inside it, so every accessor is a view into href().
class Url {
 public:
  // The serialisation ("href"), e.g. "https://example.com/a?b#c".
  const std::string& href() const noexcept { return href_; }

  // Lower case, without the ':' ("https", "parvello-shortcut").
  std::string_view scheme() const noexcept;
  // http, https, ws, wss, ftp and file.
  bool is_special() const noexcept { return special_; }

  std::string_view username() const noexcept;  // "" when none
  std::string_view password() const noexcept;  // "" when none

  HostKind host_kind() const noexcept { return host_kind_; }
  bool has_host() const noexcept { return host_kind_ != HostKind::none; }
  // The serialised host without the port ("example.com", "127.0.0.1",
  // "[::1]", an opaque host as written). Empty when there is none.
  std::string_view host() const noexcept;
  // None when absent or equal to the scheme's default port.
  std::optional<std::uint16_t> port() const noexcept { return port_; }

  // "/a/b" for hierarchical URLs ("/" at least for special schemes); the
  // opaque path as written for URLs such as "mailto:x" or "about:blank".
  std::string_view path() const noexcept;
  bool has_opaque_path() const noexcept { return opaque_path_; }

  // Without the leading '?' / '#'. None differs from an empty one ("x:?").
  std::optional<std::string_view> query() const noexcept;
  std::optional<std::string_view> fragment() const noexcept;

  // The serialised origin: "https://example.com:8443" for http, https, ws,
  // wss and ftp (and for blob: URLs wrapping an http(s) URL), "null" for
  // every opaque origin.
  std::string origin() const;

  // Appends name=value pairs to the query with the form-urlencoded
  // serializer, after an "&" when the query is not empty; creates the query
  // when there is none. The fragment stays where it is.
  void append_query_pairs(
      std::span<const std::pair<std::string_view, std::string_view>> pairs);

  friend bool operator==(const Url& a, const Url& b) noexcept { return a.href_ == b.href_; }

 private:
  friend class Parser;

  std::string href_;
  // Offsets into href_ (see url.cpp for the layout).
  std::uint32_t scheme_end_ = 0;      // position of ':'
  std::uint32_t username_end_ = 0;    // end of username
  std::uint32_t host_start_ = 0;      // start of host
  std::uint32_t host_end_ = 0;        // end of host
  std::uint32_t path_start_ = 0;      // start of path
  std::uint32_t query_start_ = UINT32_MAX;     // position of '?', or npos_
  std::uint32_t fragment_start_ = UINT32_MAX;  // position of '#', or npos_
  std::optional<std::uint16_t> port_;
  HostKind host_kind_ = HostKind::none;
  bool special_ = false;
  bool opaque_path_ = false;

  static constexpr std::uint32_t npos_ = UINT32_MAX;
};

// Parses an absolute URL. Leading and trailing C0 controls and spaces are
// trimmed and ASCII tabs and newlines removed, as the standard does.
std::expected<Url, ParseError> parse(std::string_view input);

// application/x-www-form-urlencoded -----------------------------------

struct FormPair {
  std::string name;
  std::string value;
};

// Reads the next pair from `cursor` and moves the cursor past it: pieces are
// split at '&' (empty ones skipped), each at its first '=' (none gives an
// empty value), '+' read as a space, then percent-decoded; invalid UTF-8
// becomes U+FFFD. Returns none, with the cursor empty, when no pair is left.
std::optional<FormPair> next_form_pair(std::string_view& cursor);

// Every pair of a query text, in order.
std::vector<FormPair> parse_form_urlencoded(std::string_view query);

// Encodes one name or value: A-Z a-z 0-9 * - . _ stay, a space becomes '+',
// every other byte "%XX" with upper-case hex digits.
std::string form_urlencode(std::string_view bytes);

// "name=value" pairs, each side encoded as above, joined by '&'.
std::string serialize_form_urlencoded(
    std::span<const std::pair<std::string_view, std::string_view>> pairs);

}  // namespace parvello::url
