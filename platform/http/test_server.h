#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace parvello::http::testing {

// What the server received: the request head as sent, and the body.
struct ReceivedRequest {
  std::string head;  // request line and header lines, CRLF-separated
  std::string body;
  std::string request_line() const { return head.substr(0, head.find("\r\n")); }
  // The header lines in the order they arrived.
  std::vector<std::string> header_lines() const;
};

struct Reply {
  Reply() = default;
  explicit Reply(std::string raw, std::chrono::milliseconds delay = std::chrono::milliseconds(0))
      : raw(std::move(raw)), delay(delay) {}
  static Reply hang_up() {
    Reply reply;
    reply.close_without_reply = true;
    return reply;
  }

  std::string raw;                     // written to the socket as is
  std::chrono::milliseconds delay{0};  // waited before writing
  bool close_without_reply = false;
};

// A plain HTTP/1.1 server on 127.0.0.1 with a free port, one connection at
// a time, answering each request with what the handler gives.
class TestServer {
 public:
  using Handler = std::function<Reply(const ReceivedRequest&)>;
  explicit TestServer(Handler handler);
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  int port() const { return port_; }
  std::string url(const std::string& path) const;
  std::vector<ReceivedRequest> requests() const;
  int connections() const { return connections_.load(); }

  // A reply with the status, extra header lines and the body.
  static std::string response(int status, const std::string& body, const std::vector<std::string>& headers = {});

 private:
  void run();
  void serve(int fd);

  Handler handler_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  mutable std::mutex mutex_;
  std::vector<ReceivedRequest> requests_;
  std::thread thread_;
};

}  // namespace parvello::http::testing
