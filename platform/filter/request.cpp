/*
 * Turns a URL, its source page, a type name and a method into a Request that keeps its texts in
 * one buffer. Request::create parses the URL, maps type and method to bits and hands over to
 * from_parsed, which lays out the serialised URL, its lower-cased copy and the source URL one
 * after the other. The source host is not worked out then, but on each source_host call. The
 * helpers in detail also reduce a host to its registrable domain through libpsl, with one suffix
 * list kept for the whole process.
 */
#include <libpsl.h>

#include <algorithm>


#include "platform/filter/filter.h"
#include "platform/filter/internal.h"
#include "platform/filter/request_internal.h"
#include "platform/url/url.h"

namespace parvello::filter {
namespace detail {

// The only place that reads URL structure: the serialised URL and where its
// host lies in it.
std::optional<ParsedUrl> parse_url(std::string_view text) {
  auto url = url::parse(text);
  if (!url) return std::nullopt;
  ParsedUrl out;
  out.href = url->href();
  if (url->has_host()) {
    std::string_view host = url->host();
    // The offset is a pointer difference, which needs host() to be a view into the string that
    // href() refers to. It holds for the copy in out.href as well, where a pointer would not.
    out.host_begin = static_cast<std::size_t>(host.data() - url->href().data());
    out.host_end = out.host_begin + host.size();
  }
  return out;
}

// The first call chooses the list and later calls share it. The result can still be null, so the
// caller checks it.
const psl_ctx_t* suffix_list() {
  static const psl_ctx_t* ctx = [] {
    const psl_ctx_t* latest = psl_latest(nullptr);
    return latest != nullptr ? latest : psl_builtin();
  }();
  return ctx;
}

// An address is its own site: the suffix list would make 1.2.3.4 and
// 9.9.3.4 one site "3.4". A serialised host is an IPv6 address when it is
// bracketed and an IPv4 address when its last label is a number (a domain
// cannot end in one).
bool is_ip_address(std::string_view host) {
  if (host.starts_with('[')) return true;
  const std::size_t dot = host.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? host : host.substr(dot + 1);
  // The emptiness check matters for a name ending in a dot, as all_of is true on an empty range.
  return !last.empty() && std::all_of(last.begin(), last.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string_view registrable_domain(std::string_view host) {
  // "www.tp.example." is the same site as "tp.example".
  if (host.ends_with('.')) host.remove_suffix(1);
  // The dot has to be gone by now: the last label of "1.2.3.4." is empty, so the address would not
  // be recognised.
  if (host.empty() || is_ip_address(host)) return host;
  // libpsl wants a NUL-terminated name; hosts are short.
  char buf[256];
  if (host.size() >= sizeof buf) return host;
  host.copy(buf, host.size());
  buf[host.size()] = '\0';
  const psl_ctx_t* ctx = suffix_list();
  const char* reg = ctx != nullptr ? psl_registrable_domain(ctx, buf) : nullptr;
  if (reg == nullptr) return host;
  return host.substr(static_cast<std::size_t>(reg - buf));
}

// host is cleared first, so it is empty whenever this returns false.
bool source_host(std::string_view source_url, std::string& host) {
  host.clear();
  auto parsed = parse_url(source_url);
  if (!parsed || parsed->host_end == parsed->host_begin) return false;
  for (std::size_t i = parsed->host_begin; i < parsed->host_end; ++i) host.push_back(ascii_lower(parsed->href[i]));
  return true;
}

// A name counts only for the uses its row lists: "css" gives the stylesheet bit as an option but 0
// as a request type, which Request::create turns into kTypeOther. The comparison is
// case-sensitive.
std::uint16_t type_bit(std::string_view name, TypeNameUse use) {
  enum : std::uint8_t { kRequest = 1, kOption = 2, kBoth = 3 };
  struct Name {
    std::string_view name;
    std::uint16_t bit;
    std::uint8_t use;
  };
  static constexpr Name kNames[] = {
      {"script", kTypeScript, kBoth},
      {"image", kTypeImage, kBoth},
      {"stylesheet", kTypeStylesheet, kBoth},
      {"css", kTypeStylesheet, kOption},
      {"object", kTypeObject, kBoth},
      {"object-subrequest", kTypeObject, kOption},
      {"xmlhttprequest", kTypeXmlHttpRequest, kBoth},
      {"xhr", kTypeXmlHttpRequest, kBoth},
      {"fetch", kTypeXmlHttpRequest, kRequest},
      {"subdocument", kTypeSubdocument, kBoth},
      {"sub_frame", kTypeSubdocument, kRequest},
      {"frame", kTypeSubdocument, kOption},
      {"document", kTypeDocument, kRequest},  // an option with more to it
      {"main_frame", kTypeDocument, kRequest},
      {"ping", kTypePing, kBoth},
      {"beacon", kTypePing, kBoth},
      {"websocket", kTypeWebSocket, kBoth},
      {"webrtc", kTypeWebRtc, kBoth},
      {"font", kTypeFont, kBoth},
      {"media", kTypeMedia, kBoth},
      {"other", kTypeOther, kBoth},
      {"popup", kTypePopup, kBoth},
      {"all", kAllTypes, kOption},
  };
  const std::uint8_t want = use == TypeNameUse::request ? kRequest : kOption;
  for (const Name& n : kNames)
    if ((n.use & want) != 0 && n.name == name) return n.bit;
  return 0;
}

// The bit follows from the position in kMethods, so reordering the table changes the bits: "GET"
// gives 1, "Post" 2, "trace" 256. Only the argument is lower-cased, so the entries must be lower
// case.
std::uint16_t parse_method(std::string_view method) {
  static constexpr std::string_view kMethods[] = {"get", "post", "put", "delete", "head",
                                                  "options", "patch", "connect", "trace"};
  for (std::size_t i = 0; i < std::size(kMethods); ++i) {
    std::string_view m = kMethods[i];
    if (m.size() != method.size()) continue;
    bool same = true;
    for (std::size_t k = 0; k < m.size() && same; ++k) same = ascii_lower(method[k]) == m[k];
    if (same) return static_cast<std::uint16_t>(1u << i);
  }
  return 0;
}

}  // namespace detail

std::expected<Request, RequestError> Request::create(std::string_view url_text, std::string_view source_url,
                                                     std::string_view type, std::string_view method) {
  auto parsed = detail::parse_url(url_text);
  // The limits keep the 32-bit offsets in range: two copies of the URL and the source come to at
  // most 3 * 0x3fffffff, which is below 2^32.
  if (!parsed || parsed->href.size() > 0x3fffffff || source_url.size() > 0x3fffffff)
    return std::unexpected(RequestError::unparseable_url);
  std::uint16_t type_bit = detail::type_bit(type, detail::TypeNameUse::request);
  return from_parsed(std::move(*parsed), source_url, type_bit != 0 ? type_bit : std::uint16_t{kTypeOther},
                     detail::parse_method(method));
}

Request Request::from_parsed(detail::ParsedUrl&& parsed, std::string_view source_url, std::uint16_t type,
                             std::uint16_t method) {
  Request r;
  const std::size_t n = parsed.href.size();
  r.url_len_ = static_cast<std::uint32_t>(n);
  r.host_begin_ = static_cast<std::uint32_t>(n + parsed.host_begin);
  r.host_end_ = static_cast<std::uint32_t>(n + parsed.host_end);
  r.buf_ = std::move(parsed.href);
  // Room for the source URL is taken now, so the append after tokenising does not move the buffer.
  r.buf_.reserve(n * 2 + source_url.size());
  r.buf_.resize(n * 2);
  r.tokens_.reserve(32);
  detail::lower_and_tokenize(std::string_view(r.buf_).substr(0, n), r.buf_.data() + n, r.tokens_);
  r.buf_.append(source_url);
  r.type_ = type;
  r.method_ = method;
  return r;
}

std::string Request::source_host() const {
  std::string host;
  detail::source_host(source_url(), host);
  return host;
}

}  // namespace parvello::filter
