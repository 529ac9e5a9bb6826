/*
 * Exercises the HTTP client over real loopback sockets, so that what is checked is what travels on
 * the wire and what the caller gets back. A test scripts a local server with a handler, builds a
 * client whose options differ from the defaults only where the test needs it, then compares the
 * result with the requests or connections the server recorded. Whole answers come from send, while
 * stream hands the status to one callback and body chunks to another, either of which can stop the
 * transfer by returning false. Failures are told apart by error kind, and their texts are checked
 * for what they must not reveal. Certificate checking needs its own small TLS server, because the
 * scripted one speaks plain HTTP.
 */
#include "platform/http/http_client.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "platform/http/test_server.h"

namespace parvello::http {
namespace {

using namespace std::chrono_literals;
using testing::Reply;
using testing::TestServer;

// This helper and the three below change one option and leave the others at their defaults, so a
// test shows just the setting it depends on.
ClientOptions with_timeout(std::chrono::milliseconds timeout) {
  ClientOptions options;
  options.timeout = timeout;
  return options;
}
ClientOptions with_redirects(bool follow) {
  ClientOptions options;
  options.follow_redirects = follow;
  return options;
}
ClientOptions with_cap(std::size_t cap) {
  ClientOptions options;
  options.max_body_size = cap;
  return options;
}
ClientOptions with_user_agent(std::string agent) {
  ClientOptions options;
  options.user_agent = std::move(agent);
  return options;
}

// The error text is evaluated only when the expectation fails, so error() is not called on a
// client that was created.
Client make_client(ClientOptions options = {}) {
  auto client = Client::create(std::move(options));
  EXPECT_TRUE(client) << client.error().message;
  return std::move(*client);
}

TEST(HttpClient, StatusesAreAnswersNotFailures) {
  // The path tells the server which status to give: "GET /204 HTTP/1.1" loses its first four
  // characters, and the three after the slash become 204.
  TestServer server([](const testing::ReceivedRequest& request) {
    std::string path = request.request_line().substr(4);
    int status = std::stoi(path.substr(1, 3));
    return Reply(TestServer::response(status, "body " + std::to_string(status)));
  });
  Client client = make_client();
  for (int status : {200, 201, 204, 299, 400, 401, 404, 409, 500, 503}) {
    auto response = client.send({Method::Get, server.url("/" + std::to_string(status)), {}, {}});
    ASSERT_TRUE(response) << response.error().message;
    EXPECT_EQ(response->status, status);
    EXPECT_EQ(response->success(), status >= 200 && status <= 299);
    // The handler writes "body 204" for a 204 as well, but HTTP gives that status no body, so the
    // client has to report an empty one despite the bytes and the Content-Length.
    EXPECT_EQ(response->body, status == 204 ? "" : "body " + std::to_string(status));
  }
}

TEST(HttpClient, TransportFailuresAreToldApart) {
  Client client = make_client(with_timeout(300ms));
  // A port that nobody listens on: take a free one and let it go.
  int closed_port;
  {
    // The inner scope ends the server's life before the request is made. Its destructor closes the
    // listening socket, so the connection to the remembered port is refused instead of left
    // waiting.
    TestServer gone([](const auto&) { return Reply(); });
    closed_port = gone.port();
  }
  auto refused = client.send({Method::Get, "http://127.0.0.1:" + std::to_string(closed_port) + "/", {}, {}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, ErrorKind::Transport);
  // The origin ends at the port: the slash that the request URL has after it is not part of the
  // message.
  EXPECT_TRUE(refused.error().message.starts_with("request to http://127.0.0.1:" + std::to_string(closed_port) +
                                                  " failed: "))
      << refused.error().message;

  // The server reads the full request and then closes without writing a byte, so this failure
  // comes after a successful connection, unlike the refused one above.
  TestServer hangs_up([](const auto&) { return Reply::hang_up(); });
  auto empty = client.send({Method::Get, hangs_up.url("/secret-path?token=abc"), {}, {}});
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().kind, ErrorKind::Transport);
  // Only the origin is named: paths and queries may carry tokens.
  EXPECT_EQ(empty.error().message.find("secret-path"), std::string::npos) << empty.error().message;
  EXPECT_EQ(empty.error().message.find("token"), std::string::npos) << empty.error().message;

  // An unsupported scheme, unparsable text and an empty URL are the caller's mistakes and get
  // InvalidRequest, which keeps them apart from network trouble.
  for (const char* url : {"ftp://127.0.0.1/", "file:///etc/passwd", "not a url", ""}) {
    auto bad = client.send({Method::Get, url, {}, {}});
    ASSERT_FALSE(bad) << url;
    EXPECT_EQ(bad.error().kind, ErrorKind::InvalidRequest) << url;
  }
}

TEST(HttpClient, TotalTimeoutCoversASlowAnswer) {
  // The answer is due after 3000 ms and the client gives up after 200 ms. The test doesn't last
  // the full delay, because the server's destructor cuts the wait short.
  TestServer slow([](const auto&) { return Reply(TestServer::response(200, "late"), 3000ms); });
  Client client = make_client(with_timeout(200ms));
  auto response = client.send({Method::Get, slow.url("/"), {}, {}});
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().kind, ErrorKind::Timeout);
  EXPECT_NE(response.error().message.find("timed out"), std::string::npos) << response.error().message;
}

TEST(HttpClient, StallTimeoutEndsATransferWithoutBytes) {
  // No total timeout: only the stall ends it.
  TestServer silent([](const auto&) { return Reply(TestServer::response(200, "late"), 4000ms); });
  ClientOptions options;
  // One second without bytes is well below the 4000 ms the server stays silent, so the stall limit
  // is reached long before an answer could arrive.
  options.stall_timeout = std::chrono::seconds(1);
  auto client = Client::create(options);
  ASSERT_TRUE(client);
  auto response = client->send({Method::Get, silent.url("/"), {}, {}});
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().kind, ErrorKind::Timeout);
  // Zero is refused when the client is created; it is not taken to mean that there is no stall
  // limit.
  options.stall_timeout = std::chrono::seconds(0);
  EXPECT_FALSE(Client::create(options));
}

TEST(HttpClient, RedirectsFollowedOnlyWhenAsked) {
  TestServer server([](const testing::ReceivedRequest& request) {
    // The space after the path makes this match "/start" exactly and not a longer path that begins
    // with it.
    if (request.request_line().starts_with("GET /start ")) {
      return Reply(TestServer::response(302, "moved", {"Location: /final"}));
    }
    return Reply(TestServer::response(200, "final"));
  });
  Client plain = make_client(with_redirects(false));
  int heads = 0;
  // With redirects off, the 302 is an ordinary answer: the head callback runs once with it. The
  // null body callback shows that a caller may leave the body unhandled.
  auto status = plain.stream({Method::Get, server.url("/start"), {}, {}}, [&](int s) {
    ++heads;
    EXPECT_EQ(s, 302);
    return true;
  }, nullptr);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 302);
  EXPECT_EQ(heads, 1);
  auto response = plain.send({Method::Get, server.url("/start"), {}, {}});
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 302);
  EXPECT_EQ(response->body, "moved");
  // One request came from stream and one from send. A followed redirect would have added a third.
  EXPECT_EQ(server.requests().size(), 2u);  // /final never asked for

  Client following = make_client(with_redirects(true));
  std::vector<int> seen;
  std::string body;
  // The outcome is reused for the second client. Here the returned status belongs to the last hop,
  // and the body must hold "final" alone, without the "moved" text of the redirect answer.
  status = following.stream({Method::Get, server.url("/start"), {}, {}}, [&](int s) {
    seen.push_back(s);
    return true;
  }, [&](std::span<const std::uint8_t> chunk) {
    body.append(chunk.begin(), chunk.end());
    return true;
  });
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 200);
  EXPECT_EQ(seen, std::vector<int>{200});  // the redirect's head is not handed out
  EXPECT_EQ(body, "final");
}

TEST(HttpClient, RedirectsStayOnHttp) {
  TestServer server([](const testing::ReceivedRequest& request) {
    // Both targets leave HTTP. Were the file target followed, a remote server could make the
    // client read a local file.
    std::string target = request.request_line().starts_with("GET /file") ? "file:///etc/passwd" : "ftp://127.0.0.1/x";
    return Reply(TestServer::response(302, "", {"Location: " + target}));
  });
  Client following = make_client(with_redirects(true));
  for (const char* path : {"/file", "/ftp"}) {
    auto response = following.send({Method::Get, server.url(path), {}, {}});
    ASSERT_FALSE(response) << path;
    // The kind is Transport, although the same schemes in a caller's own URL give InvalidRequest:
    // the request was valid and it was the server's answer that could not be followed.
    EXPECT_EQ(response.error().kind, ErrorKind::Transport) << path;
  }
}

std::string chunked(std::size_t size) {
  // No Content-Length: the cap has to hold while the body streams in.
  std::string raw = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
  std::string block(4096, '!');
  std::size_t left = size;
  // A size_t takes at most 16 hex digits on 64-bit platforms, so with CR, LF and the terminating
  // zero 32 bytes are enough.
  char line[32];
  while (left > 0) {
    // Full blocks go out first and the remainder last. A size of 100000 gives 24 chunks of 4096
    // bytes, each headed "1000", and one of 1696 bytes headed "6a0".
    std::size_t n = std::min(left, block.size());
    std::snprintf(line, sizeof line, "%zx\r\n", n);
    raw += line;
    raw.append(block, 0, n);
    raw += "\r\n";
    left -= n;
  }
  // The zero-length chunk ends the body. Without it the client would see a transfer cut off, not a
  // complete answer.
  return raw + "0\r\n\r\n";
}

TEST(HttpClient, BodyCapIsExactAndHoldsWhileStreaming) {
  constexpr std::size_t kCap = 100000;
  TestServer server([](const testing::ReceivedRequest& request) {
    std::string line = request.request_line();
    // Each size is served once with a Content-Length and once chunked, so the cap is tested both
    // where the size is announced and where it only shows as bytes arrive. The last return serves
    // "/chunked-over".
    if (line.starts_with("GET /exact")) return Reply(TestServer::response(200, std::string(kCap, 'a')));
    if (line.starts_with("GET /over")) return Reply(TestServer::response(200, std::string(kCap + 1, 'a')));
    if (line.starts_with("GET /chunked-exact")) return Reply(chunked(kCap));
    return Reply(chunked(kCap + 1));
  });
  Client client = make_client(with_cap(kCap));
  for (const char* path : {"/exact", "/chunked-exact"}) {
    auto response = client.send({Method::Get, server.url(path), {}, {}});
    ASSERT_TRUE(response) << path << ": " << response.error().message;
    // A body of exactly the cap is accepted; the limit is inclusive.
    EXPECT_EQ(response->body.size(), kCap) << path;
  }
  for (const char* path : {"/over", "/chunked-over"}) {
    std::size_t handed_out = 0;
    auto status = client.stream({Method::Get, server.url(path), {}, {}}, nullptr,
                                [&](std::span<const std::uint8_t> chunk) {
                                  handed_out += chunk.size();
                                  return true;
                                });
    ASSERT_FALSE(status) << path;
    EXPECT_EQ(status.error().kind, ErrorKind::BodyTooLarge) << path;
    // How much arrives before the refusal is left open, since an announced length can be rejected
    // before any chunk. What must hold is that the callback never gets more than the cap in total.
    EXPECT_LE(handed_out, kCap) << path;
  }
}

TEST(HttpClient, HeadHandlerCanStopBeforeTheBody) {
  TestServer server([](const auto&) { return Reply(TestServer::response(404, std::string(50000, 'x'))); });
  Client client = make_client();
  std::size_t body = 0;
  // The head callback returns false for 404. That counts as the caller's choice and not as a
  // failure, so stream still returns the status, and none of the 50000 bytes may reach the body
  // callback.
  auto status = client.stream({Method::Get, server.url("/"), {}, {}}, [](int s) { return s >= 200 && s <= 299; },
                              [&](std::span<const std::uint8_t> chunk) {
                                body += chunk.size();
                                return true;
                              });
  ASSERT_TRUE(status) << status.error().message;
  EXPECT_EQ(*status, 404);
  EXPECT_EQ(body, 0u);
}

TEST(HttpClient, HeadersGoOutInOrderWithoutAnyUserAgentByDefault) {
  TestServer server([](const auto&) { return Reply(TestServer::response(201, "")); });
  Client client = make_client(with_timeout(20s));
  // The header with an empty value is there on purpose: it has to be sent as a bare "X-Empty:" and
  // not dropped.
  Request request{Method::Post, server.url("/rest/v1/murzen_items"),
                  {{"apikey", "key-1"}, bearer_authorization("token-2"), {"Prefer", "return=minimal"},
                   {"Content-Type", "application/json"}, {"X-Empty", ""}},
                  R"({"id":"1"})"};
  auto response = client.send(request);
  ASSERT_TRUE(response) << response.error().message;
  EXPECT_EQ(response->status, 201);

  auto received = server.requests();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].request_line(), "POST /rest/v1/murzen_items HTTP/1.1");
  EXPECT_EQ(received[0].body, R"({"id":"1"})");
  std::vector<std::string> ours;
  for (const auto& line : received[0].header_lines()) {
    EXPECT_FALSE(line.starts_with("User-Agent")) << line;
    EXPECT_FALSE(line.starts_with("Expect")) << line;
    // Host, Accept and Content-Length are added by the client itself, so they are taken out before
    // the caller's headers are compared for content and order.
    if (!line.starts_with("Host:") && !line.starts_with("Accept:") && !line.starts_with("Content-Length:")) {
      ours.push_back(line);
    }
  }
  EXPECT_EQ(ours, (std::vector<std::string>{"apikey: key-1", "Authorization: Bearer token-2", "Prefer: return=minimal",
                                            "Content-Type: application/json", "X-Empty:"}));
}

TEST(HttpClient, UserAgentWhenConfiguredAndNoFormTypeOnBarePost) {
  TestServer server([](const auto&) { return Reply(TestServer::response(200, "ok")); });
  Client client = make_client(with_user_agent("Parvello/1.0.0-preview.13"));
  // The request has a body but no headers, the case in which an HTTP library might add a form
  // Content-Type of its own.
  ASSERT_TRUE(client.send({Method::Post, server.url("/"), {}, "x"}));
  auto lines = server.requests().at(0).header_lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "User-Agent: Parvello/1.0.0-preview.13"), 1);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
              return l.starts_with("Content-Type");
            }),
            0);
}

TEST(HttpClient, ControlCharactersNeverReachTheServer) {
  TestServer server([](const auto&) { return Reply(TestServer::response(200, "ok")); });
  Client client = make_client();
  // Line breaks in a value or name would start a new header line on the wire. The other entries
  // cover NUL, DEL, a space inside a name and an empty name.
  const Header bad[] = {
      bearer_authorization("token\r\nX-Injected: 1"),
      bearer_authorization("token\nX-Injected: 1"),
      bearer_authorization("token\rX"),
      {"apikey", std::string("key\0more", 8)},
      {"apikey", "key\x7f"},
      {"X-Injected: 1\r\napikey", "v"},
      {"Bad Name", "v"},
      {"", "v"},
  };
  for (const auto& header : bad) {
    auto response = client.send({Method::Get, server.url("/"), {header}, {}});
    ASSERT_FALSE(response) << header.name;
    EXPECT_EQ(response.error().kind, ErrorKind::InvalidRequest);
    // The message must not repeat the refused header, since a value can hold a credential.
    EXPECT_EQ(response.error().message.find("X-Injected"), std::string::npos) << response.error().message;
  }
  EXPECT_FALSE(client.send({Method::Get, server.url("/\r\nX-Injected: 1"), {}, {}}));
  // Counting connections and not requests proves that the checks come before any connection is
  // opened. It has to stand before the valid request below, which does connect.
  EXPECT_EQ(server.connections(), 0);

  // A tab and bytes beyond ASCII are fine in a value.
  auto fine = client.send({Method::Get, server.url("/"), {{"X-Note", "a\tb \xc3\xa9"}}, {}});
  ASSERT_TRUE(fine) << fine.error().message;

  // A configured user agent becomes a header too, so it is held to the same rule, already at
  // creation.
  auto ua = Client::create(with_user_agent("Parvello\r\nX-Injected: 1"));
  ASSERT_FALSE(ua);
  EXPECT_EQ(ua.error().kind, ErrorKind::InvalidRequest);
}

// Serves TLS on 127.0.0.1 with a certificate that no system authority
// signed, and records whether a handshake completed.
class SelfSignedTlsServer {
 public:
  // Builds the key and certificate in memory, then binds and listens before the thread starts, so
  // a client can connect as soon as the constructor returns.
  SelfSignedTlsServer() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    // X.509 versions count from zero, so 2 means version 3.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Valid from an hour ago to an hour ahead, so the dates give the client no reason to refuse it
    // and the unknown issuer is what remains.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(cert), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    // Issuer equal to subject makes the certificate self-signed. Signing comes last because the
    // signature covers the fields set before it.
    X509_set_issuer_name(cert, X509_get_subject_name(cert));
    X509_set_pubkey(cert, key);
    X509_sign(cert, key, EVP_sha256());
    ctx_ = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(ctx_, cert);
    SSL_CTX_use_PrivateKey(ctx_, key);
    // The context holds its own references to both, so the local ones can be released here.
    X509_free(cert);
    EVP_PKEY_free(key);

    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof addr;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener_, 4) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &size) != 0) {
      std::abort();
    }
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] {
      // One connection is served and then the thread ends.
      int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) return;
      SSL* ssl = SSL_new(ctx_);
      SSL_set_fd(ssl, fd);
      // SSL_accept returns 1 only for a completed handshake; a client that rejects the certificate
      // leaves the count unchanged.
      handshakes_ += SSL_accept(ssl) == 1 ? 1 : 0;
      // SSL_set_fd does not hand over the descriptor, so it is closed separately.
      SSL_free(ssl);
      ::close(fd);
    });
  }
  ~SelfSignedTlsServer() {
    ::shutdown(listener_, SHUT_RDWR);
    // Shutting the listener down first wakes a thread still blocked in accept4, so the join can
    // finish even if no client came. The listener and context are released only after the thread
    // has stopped using them.
    thread_.join();
    ::close(listener_);
    SSL_CTX_free(ctx_);
  }
  std::string url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/"; }
  int handshakes() const { return handshakes_.load(); }

 private:
  SSL_CTX* ctx_ = nullptr;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<int> handshakes_{0};
  std::thread thread_;
};

TEST(HttpClient, ServerCertificatesAreVerified) {
  SelfSignedTlsServer server;
  Client client = make_client(with_timeout(10s));
  auto response = client.send({Method::Get, server.url(), {bearer_authorization("token")}, {}});
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().kind, ErrorKind::Transport);
  EXPECT_NE(response.error().message.find("certificate"), std::string::npos) << response.error().message;
  // No completed handshake means that the request, with its bearer token, was never sent.
  EXPECT_EQ(server.handshakes(), 0);
}

TEST(HttpClient, OneClientServesSeveralThreads) {
  TestServer server([](const testing::ReceivedRequest& request) {
    // The reply echoes the path: "GET /23 HTTP/1.1" yields "/23". An answer delivered to the wrong
    // thread would therefore show up as a mismatch.
    return Reply(TestServer::response(200, request.request_line().substr(4, 3)));
  });
  const Client client = make_client(with_timeout(20s));
  std::atomic<int> right{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    // The thread number is captured by value because the loop changes it while earlier threads
    // run.
    threads.emplace_back([&, i] {
      for (int j = 0; j < 5; ++j) {
        std::string path = "/" + std::to_string(i) + std::to_string(j);
        auto response = client.send({Method::Get, server.url(path), {}, {}});
        right += response && response->body == path ? 1 : 0;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // Four threads with five requests each make 20 distinct paths, all of which must come back
  // matched.
  EXPECT_EQ(right.load(), 20);
}

}  // namespace
}  // namespace parvello::http
