/*
 * Runs a scripted HTTP server on one background thread, which accepts a connection, reads one
 * request, records it, asks the handler for a reply and writes that out. Waits are short polls
 * that recheck the stop flag, so destruction doesn't hang on an idle client. The recorded requests
 * are shared with the test's thread under a mutex; the connection count and stop flag are atomic.
 */
#include "platform/http/test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <strings.h>

#include <cstdlib>

namespace parvello::http::testing {

std::vector<std::string> ReceivedRequest::header_lines() const {
  std::vector<std::string> lines;
  std::size_t start = head.find("\r\n");
  while (start != std::string::npos) {
    // Skips the CRLF just found, so the request line is left out. The last header has no CRLF
    // after it: the search then gives npos, the rest is taken and the loop ends.
    start += 2;
    std::size_t end = head.find("\r\n", start);
    std::string line = head.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty()) lines.push_back(line);
    start = end;
  }
  return lines;
}

TestServer::TestServer(Handler handler) : handler_(std::move(handler)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;  // the kernel picks a free port
  socklen_t size = sizeof addr;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &size) != 0) {
    std::abort();
  }
  port_ = ntohs(addr.sin_port);
  // Started last, since the thread uses the listener at once.
  thread_ = std::thread([this] { run(); });
}

TestServer::~TestServer() {
  stopping_ = true;
  thread_.join();
  ::close(listener_);
}

std::string TestServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<ReceivedRequest> TestServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::string TestServer::response(int status, const std::string& body, const std::vector<std::string>& headers) {
  std::string raw = "HTTP/1.1 " + std::to_string(status) + " Status\r\n";
  for (const auto& header : headers) raw += header + "\r\n";
  raw += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  return raw;
}

void TestServer::run() {
  while (!stopping_) {
    pollfd p{listener_, POLLIN, 0};
    // The 20 ms limit lets the loop notice the stop flag when nobody connects.
    if (::poll(&p, 1, 20) <= 0) continue;
    int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    ++connections_;
    serve(fd);
    ::close(fd);
  }
}

void TestServer::serve(int fd) {
  std::string data;
  char buffer[65536];
  // Appends whatever one read gives. False means end of stream, a read error or a stopping server,
  // and the request is then abandoned unrecorded.
  auto read_more = [&] {
    pollfd p{fd, POLLIN, 0};
    while (!stopping_) {
      if (::poll(&p, 1, 20) > 0) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) return false;
        data.append(buffer, static_cast<std::size_t>(n));
        return true;
      }
    }
    return false;
  };
  std::size_t end;
  while ((end = data.find("\r\n\r\n")) == std::string::npos) {
    if (!read_more()) return;
  }
  ReceivedRequest request;
  request.head = data.substr(0, end);
  std::size_t length = 0;
  for (const auto& line : request.header_lines()) {
    // The prefix is 15 characters long and header names ignore case. Without this header the body
    // counts as empty.
    if (line.size() > 15 && strncasecmp(line.c_str(), "content-length:", 15) == 0) {
      length = std::strtoul(line.c_str() + 15, nullptr, 10);
    }
  }
  data.erase(0, end + 4);
  while (data.size() < length) {
    if (!read_more()) return;
  }
  request.body = data.substr(0, length);
  {
    // Recorded before the reply is sent, so a client that has its answer will find the request in
    // the list. The lock is released before the handler runs.
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
  }
  Reply reply = handler_(request);
  auto until = std::chrono::steady_clock::now() + reply.delay;
  while (!stopping_ && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (reply.close_without_reply) return;
  std::size_t sent = 0;
  while (sent < reply.raw.size()) {
    // A send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a client that left
    // early into an error return instead of a SIGPIPE that would end the test program.
    ssize_t n = ::send(fd, reply.raw.data() + sent, reply.raw.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
  ::shutdown(fd, SHUT_WR);
}

}  // namespace parvello::http::testing
