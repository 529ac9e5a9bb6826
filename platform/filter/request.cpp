#include <libpsl.h>

#include <algorithm>

#include "platform/filter/filter.h"
#include "platform/filter/internal.h"
#include "platform/filter/request_internal.h"

namespace parvello::filter {
namespace detail {

namespace {

bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
         scheme == "file";
}

}  // namespace

// The only place that reads URL structure: the scheme and where the host is.
std::optional<UrlParts> split_url(std::string_view url) {
  std::size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  char c0 = ascii_lower(url[0]);
  if (c0 < 'a' || c0 > 'z') return std::nullopt;
  for (std::size_t i = 1; i < colon; ++i) {
    char c = ascii_lower(url[i]);
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')) return std::nullopt;
  }
  if (std::any_of(url.begin(), url.end(), [](char c) { return static_cast<unsigned char>(c) <= 0x20; }))
    return std::nullopt;
  char scheme_buf[8] = {};
  std::string_view scheme;
  if (colon <= sizeof scheme_buf) {
    for (std::size_t i = 0; i < colon; ++i) scheme_buf[i] = ascii_lower(url[i]);
    scheme = std::string_view(scheme_buf, colon);
  }
  UrlParts parts;
  std::string_view rest = url.substr(colon + 1);
  if (rest.substr(0, 2) != "//") {
    if (is_special_scheme(scheme)) return std::nullopt;
    parts.host_begin = parts.host_end = colon + 1;
    return parts;
  }
  std::size_t auth_begin = colon + 3;
  std::size_t auth_end = auth_begin;
  while (auth_end < url.size() && url[auth_end] != '/' && url[auth_end] != '?' && url[auth_end] != '#' &&
         url[auth_end] != '\\')
    ++auth_end;
  std::string_view authority = url.substr(auth_begin, auth_end - auth_begin);
  std::size_t at = authority.rfind('@');
  std::size_t host_begin = at == std::string_view::npos ? auth_begin : auth_begin + at + 1;
  std::string_view hostport = url.substr(host_begin, auth_end - host_begin);
  std::size_t host_len = hostport.size();
  if (!hostport.empty() && hostport[0] == '[') {
    std::size_t close = hostport.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host_len = close + 1;
  } else if (std::size_t p = hostport.find(':'); p != std::string_view::npos) {
    host_len = p;
  }
  if (host_len == 0 && scheme != "file") return std::nullopt;
  parts.host_begin = host_begin;
  parts.host_end = host_begin + host_len;
  return parts;
}

const psl_ctx_t* suffix_list() {
  static const psl_ctx_t* ctx = [] {
    const psl_ctx_t* latest = psl_latest(nullptr);
    return latest != nullptr ? latest : psl_builtin();
  }();
  return ctx;
}

std::string_view registrable_domain(std::string_view host) {
  if (host.empty()) return host;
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

bool source_host(std::string_view source_url, std::string& host) {
  host.clear();
  auto parts = split_url(source_url);
  if (!parts || parts->host_end == parts->host_begin) return false;
  for (char c : source_url.substr(parts->host_begin, parts->host_end - parts->host_begin)) host.push_back(ascii_lower(c));
  return true;
}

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

std::expected<Request, RequestError> Request::create(std::string_view url, std::string_view source_url,
                                                     std::string_view type, std::string_view method) {
  auto parts = detail::split_url(url);
  if (!parts || url.size() > 0x3fffffff || source_url.size() > 0x3fffffff)
    return std::unexpected(RequestError::unparseable_url);
  Request r;
  r.url_len_ = static_cast<std::uint32_t>(url.size());
  r.host_begin_ = static_cast<std::uint32_t>(url.size() + parts->host_begin);
  r.host_end_ = static_cast<std::uint32_t>(url.size() + parts->host_end);
  r.buf_.reserve(url.size() * 2 + source_url.size());
  r.buf_.resize(url.size() * 2);
  r.tokens_.reserve(32);
  // One pass copies the URL, lower-cases it and cuts it into tokens.
  char* out = r.buf_.data();
  const std::size_t n = url.size();
  std::uint64_t h = detail::kFnvOffset;
  std::size_t token_start = 0;
  bool in_token = false;
  for (std::size_t i = 0; i < n; ++i) {
    const char c = detail::ascii_lower(url[i]);
    out[i] = url[i];
    out[n + i] = c;
    if (detail::is_token_char(c)) {
      if (!in_token) {
        in_token = true;
        token_start = i;
        h = detail::kFnvOffset;
      }
      h = (h ^ static_cast<unsigned char>(c)) * detail::kFnvPrime;
    } else if (in_token) {
      in_token = false;
      r.tokens_.push_back(detail::pack_token(detail::fold32(h), static_cast<std::uint32_t>(token_start)));
    }
  }
  if (in_token) r.tokens_.push_back(detail::pack_token(detail::fold32(h), static_cast<std::uint32_t>(token_start)));
  r.buf_.append(source_url);
  r.type_ = detail::type_bit(type, detail::TypeNameUse::request);
  if (r.type_ == 0) r.type_ = kTypeOther;
  r.method_ = detail::parse_method(method);
  return r;
}

std::string Request::source_host() const {
  std::string host;
  detail::source_host(source_url(), host);
  return host;
}

}  // namespace parvello::filter
