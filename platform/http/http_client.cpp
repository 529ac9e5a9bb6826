/*
 * Performs one blocking HTTP request per call, on a libcurl handle made for that call. stream
 * checks the URL and headers, sets curl up and runs it; curl then calls on_header and on_body,
 * which pass the status and body chunks to the caller's handlers. They share one Transfer on
 * stream's stack, whose flags later tell a stop the caller wanted from a real failure. send is
 * stream with a handler that gathers the body.
 */
#include "platform/http/http_client.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace parvello::http {
namespace {

// An eleventh redirect fails the request as a Transport error.
constexpr long kMaxRedirects = 10;

bool curl_ready() {
  // Threads that create clients at once wait for a single global init. Its result is kept, so
  // after a failure each later create fails too.
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] { ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  return ready;
}

bool is_tchar(unsigned char c) {
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool has_control_character(std::string_view text) {
  // unsigned char matters: as a signed char, a UTF-8 byte such as 0xC3 would be negative and count
  // as a control character. NUL is caught too, which c_str() would otherwise take as the end of
  // the text.
  for (unsigned char c : text) {
    if ((c < 0x20 && c != '\t') || c == 0x7f) return true;
  }
  return false;
}

// The pointer type picks the overload. CURL can be a typedef of void, so a new libcurl type
// without an overload of its own would silently go to curl_easy_cleanup.
struct CurlDeleter {
  void operator()(CURL* p) const noexcept { curl_easy_cleanup(p); }
  void operator()(curl_slist* p) const noexcept { curl_slist_free_all(p); }
  void operator()(CURLU* p) const noexcept { curl_url_cleanup(p); }
  void operator()(char* p) const noexcept { curl_free(p); }
};

// "scheme://host[:port]" of an http or https URL, or none when the URL is
// not one. Messages name only this part: paths and queries may hold tokens.
std::optional<std::string> origin_of(const std::string& url) {
  if (has_control_character(url)) return std::nullopt;
  std::unique_ptr<CURLU, CurlDeleter> handle(curl_url());
  if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::nullopt;
  auto part = [&](CURLUPart which) -> std::optional<std::string> {
    char* raw = nullptr;
    if (curl_url_get(handle.get(), which, &raw, 0) != CURLUE_OK) return std::nullopt;
    std::unique_ptr<char, CurlDeleter> owned(raw);
    return std::string(raw);
  };
  auto scheme = part(CURLUPART_SCHEME);
  auto host = part(CURLUPART_HOST);
  if (!scheme || !host || (*scheme != "http" && *scheme != "https")) return std::nullopt;
  std::string origin = *scheme + "://" + *host;
  if (auto port = part(CURLUPART_PORT)) origin += ":" + *port;
  return origin;
}

// State of one transfer, shared by stream and both callbacks. The pointers are borrowed and must
// stay valid until curl_easy_perform returns. stopped and too_large tell apart two aborts that
// curl reports with the same code.
struct Transfer {
  const ClientOptions* options = nullptr;
  const HeadHandler* on_head = nullptr;
  const ChunkHandler* on_chunk = nullptr;
  CURL* curl = nullptr;
  bool location_seen = false;
  bool head_delivered = false;
  bool stopped = false;
  bool too_large = false;
  int status = 0;
  std::size_t received = 0;
};

// Runs once the final response's head is complete: skips interim answers
// (1xx) and redirects that curl is about to follow.
bool deliver_head(Transfer& t) {
  t.head_delivered = true;
  if (*t.on_head && !(*t.on_head)(t.status)) {
    t.stopped = true;
    return false;
  }
  return true;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  std::size_t length = size * count;
  std::string_view line(data, length);
  if (line.starts_with("HTTP/")) {
    // Each response in a redirect chain opens with its own status line, so a Location seen in the
    // previous one must not count here.
    t.location_seen = false;
    long code = 0;
    curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &code);
    t.status = static_cast<int>(code);
    return length;
  }
  if (line.size() >= 9 && curl_strnequal(line.data(), "location:", 9)) t.location_seen = true;
  if (line == "\r\n" || line == "\n") {
    bool interim = t.status >= 100 && t.status < 200;
    // With redirects on, a 302 with a Location is passed over and the next response awaited; a 302
    // without one is final. Returning 0 below makes curl abort with CURLE_WRITE_ERROR.
    bool followed = t.options->follow_redirects && t.status >= 300 && t.status < 400 && t.location_seen;
    if (!interim && !followed && !t.head_delivered && !deliver_head(t)) return 0;
  }
  return length;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  std::size_t length = size * count;
  if (!t.head_delivered && !deliver_head(t)) return 0;
  // Subtracting avoids a sum that could overflow, and received never exceeds the cap, so the
  // difference cannot wrap. With a cap of 100 and 60 received, a chunk of 40 passes and one of 41
  // is refused whole, before on_chunk sees it.
  if (t.options->max_body_size && length > *t.options->max_body_size - t.received) {
    t.too_large = true;
    return 0;
  }
  t.received += length;
  if (*t.on_chunk && !(*t.on_chunk)(std::span(reinterpret_cast<const std::uint8_t*>(data), length))) {
    t.stopped = true;
    return 0;
  }
  return length;
}

Error invalid(std::string message) { return Error{ErrorKind::InvalidRequest, std::move(message)}; }

}  // namespace

Header bearer_authorization(std::string_view token) {
  return Header{"Authorization", "Bearer " + std::string(token)};
}

bool is_valid_header_name(std::string_view name) noexcept {
  if (name.empty()) return false;
  for (unsigned char c : name) {
    if (!is_tchar(c)) return false;
  }
  return true;
}

bool is_valid_header_value(std::string_view value) noexcept { return !has_control_character(value); }

std::expected<Client, Error> Client::create(ClientOptions options) {
  if (!curl_ready()) return std::unexpected(Error{ErrorKind::Setup, "the HTTP library could not be set up"});
  if (options.user_agent && !is_valid_header_value(*options.user_agent)) {
    return std::unexpected(invalid("the User-Agent holds a character that a header value may not hold"));
  }
  // Zero is refused because curl takes a zero timeout as no limit, the opposite of a very short
  // one.
  if (options.stall_timeout && options.stall_timeout->count() <= 0) {
    return std::unexpected(invalid("the stall timeout must be positive"));
  }
  if (options.timeout && options.timeout->count() <= 0) {
    return std::unexpected(invalid("the request timeout must be positive"));
  }
  return Client(std::move(options));
}

std::expected<Response, Error> Client::send(const Request& request) const {
  Response response;
  // Null gives an empty HeadHandler, which deliver_head treats as consent. If the transfer fails
  // midway, the part already gathered is dropped.
  auto status = stream(request, nullptr, [&](std::span<const std::uint8_t> chunk) {
    response.body.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
    return true;
  });
  if (!status) return std::unexpected(std::move(status.error()));
  response.status = *status;
  return response;
}

std::expected<int, Error> Client::stream(const Request& request, const HeadHandler& on_head,
                                         const ChunkHandler& on_chunk) const {
  auto origin = origin_of(request.url);
  if (!origin) return std::unexpected(invalid("the address is not a valid http or https URL"));

  // Checked before anything goes out: curl itself would pass a CR or LF in
  // a value straight onto the wire.
  std::unique_ptr<curl_slist, CurlDeleter> headers;
  auto append = [&](const std::string& line) {
    // curl_slist_append returns the head of the list, the same pointer once the list is not empty.
    // The old pointer is released before the reset, or reset would free the list it is about to
    // hold. On failure the old list stays owned.
    curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
    if (grown == nullptr) return false;
    (void)headers.release();
    headers.reset(grown);
    return true;
  };
  bool has_content_type = false;
  for (const auto& header : request.headers) {
    if (!is_valid_header_name(header.name)) {
      return std::unexpected(invalid("a header name holds a character that a header name may not hold"));
    }
    if (!is_valid_header_value(header.value)) {
      return std::unexpected(
          invalid("the header '" + header.name + "' holds a character that a header value may not hold"));
    }
    if (curl_strequal(header.name.c_str(), "Content-Type")) has_content_type = true;
    // "Name:" with nothing after it would tell curl to drop the header.
    if (!append(header.value.empty() ? header.name + ";" : header.name + ": " + header.value)) {
      return std::unexpected(Error{ErrorKind::Setup, "out of memory"});
    }
  }
  // No 100-continue round trip, and no form content type that nobody asked for.
  if (!append("Expect:") || (!has_content_type && !append("Content-Type:"))) {
    return std::unexpected(Error{ErrorKind::Setup, "out of memory"});
  }

  // Declared after headers so that it is destroyed first: curl does not copy the list, and the
  // handle still points to it.
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) return std::unexpected(Error{ErrorKind::Setup, "the HTTP library could not be set up"});
  CURL* c = curl.get();
  char errors[CURL_ERROR_SIZE] = {};
  Transfer t;
  t.options = &options_;
  t.on_head = &on_head;
  t.on_chunk = &on_chunk;
  t.curl = c;

  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // origin_of saw only the first address; this holds redirect targets to the same schemes.
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errors);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  if (options_.timeout) curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(options_.timeout->count()));
  if (options_.stall_timeout) {
    // Under 1 byte a second for the whole stall timeout ends the transfer with the same code as
    // the total timeout, so both become Timeout.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options_.stall_timeout->count()));
  }
  if (options_.user_agent) curl_easy_setopt(c, CURLOPT_USERAGENT, options_.user_agent->c_str());
  if (options_.follow_redirects) {
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, kMaxRedirects);
  }
  if (request.method == Method::Post) {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    // The explicit size lets a body hold NUL bytes. curl does not copy the data, so request.body
    // must stay unchanged until the perform ends.
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
  }

  CURLcode rc = curl_easy_perform(c);
  // A handler that returned false also ends in CURLE_WRITE_ERROR, but stopped marks it as the
  // caller's choice, so the status is returned as a success.
  if (rc == CURLE_OK || (rc == CURLE_WRITE_ERROR && t.stopped)) {
    // A redirect that on_header passed over but curl did not follow can end without a body; its
    // head is delivered here. The result is ignored, as nothing is left to stop.
    if (rc == CURLE_OK && !t.head_delivered) {
      long code = 0;
      curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
      t.status = static_cast<int>(code);
      deliver_head(t);
    }
    return t.status;
  }
  if (rc == CURLE_WRITE_ERROR && t.too_large) {
    return std::unexpected(Error{ErrorKind::BodyTooLarge, "the response from " + *origin + " is larger than " +
                                                              std::to_string(*options_.max_body_size) + " bytes"});
  }
  // curl may leave the buffer empty, so the general text for the code stands in.
  std::string detail = errors[0] != '\0' ? std::string(errors) : std::string(curl_easy_strerror(rc));
  // The address itself was checked above, so a refused scheme or address
  // here comes from a redirect: the server's doing, not the caller's.
  ErrorKind kind = rc == CURLE_OPERATION_TIMEDOUT ? ErrorKind::Timeout : ErrorKind::Transport;
  return std::unexpected(Error{kind, "request to " + *origin + " failed: " + detail});
}

}  // namespace parvello::http
