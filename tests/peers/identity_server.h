// The identity service as the suites run it: oauth2-mock-server
// (identity_server.mjs) on 127.0.0.2, authorize at `/auth/connect/login`,
// tokens at `/api/connect/token`, PKCE S256 checked. Its token answers carry
// `user` and an HS256 access token for that user signed with `jwt_secret`,
// the secret a PostgrestServer of the same suite accepts.
//
// Needs this folder's npm packages installed.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <memory>
#include <optional>
#include <string>

#include "tests/peers/child_process.h"
#include "tests/support/test_paths.h"

namespace parvello::testing {

class IdentityServer {
 public:
  struct Options {
    std::string jwt_secret;  // 32 characters or more
    std::string user_id;
    std::string user_email;
    std::string host = "127.0.0.2";
  };

  explicit IdentityServer(Options options) : options_(std::move(options)) {
    const std::string dir = PARVELLO_TEST_PEERS_DIR;
    process_ = std::make_unique<ChildProcess>(ChildProcess::Options{
        .argv = {"/usr/bin/node", dir + "/identity_server.mjs", options_.host},
        .env = {{"PEER_JWT_SECRET", options_.jwt_secret},
                {"PEER_USER_ID", options_.user_id},
                {"PEER_USER_EMAIL", options_.user_email}},
        .cwd = dir,
        .quiet = false});
    if (auto line = process_->read_line(); line && line->starts_with("{\"port\":")) {
      port_ = std::atoi(line->c_str() + 8);
    }
  }

  bool ready() const { return port_ > 0; }
  // "http://127.0.0.2:PORT", the identity origin.
  std::string origin() const { return "http://" + options_.host + ":" + std::to_string(port_); }
  const Options& options() const { return options_; }

  // GETs an authorize URL of this server as a browser's first request would
  // and gives the 302's `Location` (the redirect to the callback); none for
  // any other answer.
  std::optional<std::string> authorize(const std::string& url) const {
    const std::string prefix = origin();
    if (!url.starts_with(prefix + "/")) return std::nullopt;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port_));
    ::inet_pton(AF_INET, options_.host.c_str(), &address.sin_addr);
    std::string reply;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      const std::string request = "GET " + url.substr(prefix.size()) + " HTTP/1.1\r\nHost: " + options_.host +
                                  "\r\nConnection: close\r\n\r\n";
      if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        char chunk[4096];
        for (ssize_t n; (n = ::recv(fd, chunk, sizeof chunk, 0)) > 0;) reply.append(chunk, static_cast<std::size_t>(n));
      }
    }
    ::close(fd);
    if (!reply.starts_with("HTTP/1.1 302")) return std::nullopt;
    const auto head_end = reply.find("\r\n\r\n");
    for (std::size_t pos = reply.find("\r\n"); pos < head_end; pos = reply.find("\r\n", pos + 2)) {
      const std::size_t end = reply.find("\r\n", pos + 2);
      const std::string header = reply.substr(pos + 2, end - pos - 2);
      std::string name = header.substr(0, header.find(':'));
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (name == "location") return header.substr(header.find(':') + 2);
    }
    return std::nullopt;
  }

 private:
  Options options_;
  std::unique_ptr<ChildProcess> process_;
  int port_ = 0;
};

}  // namespace parvello::testing
