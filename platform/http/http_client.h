#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace parvello::http {

enum class Method { Get, Post };

struct Header {
  std::string name;
  std::string value;
};

struct Request {
  Method method = Method::Get;
  std::string url;
  std::vector<Header> headers;  // sent in this order, after the client's own
  std::string body;             // sent with POST
};

// The header that carries a bearer token: "Authorization: Bearer <token>".
Header bearer_authorization(std::string_view token);

struct Response {
  int status = 0;
  std::string body;
  bool success() const noexcept { return status >= 200 && status <= 299; }
};

enum class ErrorKind {
  InvalidRequest,  // a URL or header the client refuses to send; nothing was sent
  Transport,       // no answer: name resolution, connection, TLS, a broken reply
  Timeout,         // the client's total timeout ran out
  BodyTooLarge,    // the body grew past the client's cap
  Setup,           // the client could not be built
};

// A failure before a whole response arrived. The message names the origin
// (never the path or query, which may carry tokens) and what went wrong; it
// reads well after a colon in a caller's sentence.
struct Error {
  ErrorKind kind;
  std::string message;
};

struct ClientOptions {
  // Total time for one request: connecting, sending, waiting and reading
  // the whole body. None: no limit.
  std::optional<std::chrono::milliseconds> timeout;
  // None: the request carries no User-Agent header at all.
  std::optional<std::string> user_agent;
  // Off: a 3xx answer is the answer.
  bool follow_redirects = true;
  // Gives up (Timeout) once this long passes without a byte arriving, so a
  // stalled server cannot hold a transfer that has no total timeout.
  std::optional<std::chrono::seconds> stall_timeout;
  // None: no limit. A body of exactly this many bytes is accepted.
  std::optional<std::size_t> max_body_size;
};

// Called once with the final status before any of the body is read; false
// stops there without reading the body.
using HeadHandler = std::function<bool(int status)>;
// Called for each chunk of the body in order; false stops the transfer.
using ChunkHandler = std::function<bool(std::span<const std::uint8_t> chunk)>;

// An HTTP(S) client over libcurl with the system's certificate store. Only
// http and https are spoken, also when following redirects. Header names
// must be tokens and header values may not hold control characters other
// than tab; a request that breaks this fails before anything is sent, so a
// value can never smuggle in a header of its own. A client may be used from
// several threads at once; each request has a connection of its own.
class Client {
 public:
  static std::expected<Client, Error> create(ClientOptions options);

  // Sends the request and reads the whole body, whatever the status.
  std::expected<Response, Error> send(const Request& request) const;

  // Sends the request and hands the status and then the body to the
  // handlers as they arrive. Gives the status, also when a handler stopped
  // the transfer.
  std::expected<int, Error> stream(const Request& request, const HeadHandler& on_head,
                                   const ChunkHandler& on_chunk) const;

  const ClientOptions& options() const noexcept { return options_; }

 private:
  explicit Client(ClientOptions options) : options_(std::move(options)) {}
  ClientOptions options_;
};

// The checks the client applies before sending, for callers that want to
// refuse a value early.
bool is_valid_header_name(std::string_view name) noexcept;
bool is_valid_header_value(std::string_view value) noexcept;

}  // namespace parvello::http
