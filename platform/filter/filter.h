// Ad-block filter engine for the Adblock Plus list syntax.
//
// An Engine is built once from one list text and never changes afterwards, so
// any number of threads may query it at the same time. Network rules are
// indexed by host and by one rare token of their pattern; a request's URL is
// tokenised once when the Request is created.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace parvello::filter {

namespace detail {
struct ParsedUrl;
}

// Resource types a request can carry (one bit each).
enum RequestType : std::uint16_t {
  kTypeOther = 1 << 0,
  kTypeScript = 1 << 1,
  kTypeImage = 1 << 2,
  kTypeStylesheet = 1 << 3,
  kTypeObject = 1 << 4,
  kTypeXmlHttpRequest = 1 << 5,
  kTypeSubdocument = 1 << 6,
  kTypePing = 1 << 7,
  kTypeWebSocket = 1 << 8,
  kTypeWebRtc = 1 << 9,
  kTypeDocument = 1 << 10,
  kTypeFont = 1 << 11,
  kTypeMedia = 1 << 12,
  kTypePopup = 1 << 13,
};

enum class RequestError {
  unparseable_url,
};

// One request to check: URL, the URL of the page that sent it, its type and
// method. Cheap to move; holds the lower-cased URL and its tokens.
class Request {
 public:
  // Type names: "script", "image", "stylesheet", "object", "xmlhttprequest"
  // (also "xhr", "fetch"), "sub_frame" (also "subdocument"), "document" (also
  // "main_frame"), "ping" (also "beacon"), "websocket", "webrtc", "font",
  // "media", "popup"; anything else is "other". A source URL that does not
  // parse means the request has no known source.
  static std::expected<Request, RequestError> create(std::string_view url, std::string_view source_url,
                                                     std::string_view type, std::string_view method);

  std::string_view url() const { return std::string_view(buf_).substr(0, url_len_); }
  std::string_view host() const { return std::string_view(buf_).substr(host_begin_, host_end_ - host_begin_); }
  std::string_view source_url() const { return std::string_view(buf_).substr(2 * url_len_); }
  // The lower-cased host of the source page; empty when there is none.
  std::string source_host() const;
  std::uint16_t type() const { return type_; }

 private:
  friend class Engine;
  friend struct MatchContext;
  Request() = default;
  static Request from_parsed(detail::ParsedUrl&& url, std::string_view source_url, std::uint16_t type,
                             std::uint16_t method);

  std::string buf_;  // url, lower-cased url, source url (read only when a rule needs it)
  std::vector<std::uint64_t> tokens_;  // hash and position of each token
  std::uint32_t url_len_ = 0;
  std::uint32_t host_begin_ = 0;
  std::uint32_t host_end_ = 0;
  std::uint16_t type_ = kTypeOther;
  std::uint16_t method_ = 0;
};

struct NetworkResult {
  bool matched = false;    // blocked: a block rule matched and nothing lifted it, or an important one did
  bool important = false;  // the block came from an important rule
  bool excepted = false;   // a block rule matched but an exception lifted it
};

struct CosmeticResources {
  // Selectors to hide on this page: those for its host and parent domains and,
  // unless generic hiding is off, the generic ones not keyed on a class or id.
  std::vector<std::string> hide_selectors;
  // Selectors that must not be hidden on this page.
  std::unordered_set<std::string> exceptions;
  // True when generic cosmetic rules must not apply to this page.
  bool generichide = false;
};

// Metadata comments at the head of a list ("! Title: …").
struct ListMetadata {
  std::string title;
  std::string homepage;
  std::string expires;
  std::string redirect;
};

struct BuildStats {
  std::size_t network_rules = 0;
  std::size_t cosmetic_rules = 0;
  std::size_t comments = 0;
  std::size_t skipped = 0;  // lines that are malformed or carry what this engine does not apply
};

class Engine {
 public:
  // An engine without rules.
  Engine();
  // Builds from one list text (LF or CRLF line ends). Never fails: each line
  // that cannot be used is skipped on its own.
  static Engine build(std::string_view list_text);

  Engine(Engine&&) noexcept;
  Engine& operator=(Engine&&) noexcept;
  ~Engine();

  NetworkResult check_network(const Request& request) const;

  // Cosmetic resources for the page itself (type "document", source = url).
  // A page URL that does not parse gets empty resources.
  CosmeticResources url_cosmetic_resources(std::string_view page_url) const;

  // Generic hide selectors keyed on the given class names and ids, less the
  // given exception selectors.
  std::vector<std::string> hidden_class_id_selectors(std::span<const std::string> classes,
                                                     std::span<const std::string> ids,
                                                     const std::unordered_set<std::string>& exceptions) const;

  const ListMetadata& metadata() const;
  const BuildStats& stats() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace parvello::filter
