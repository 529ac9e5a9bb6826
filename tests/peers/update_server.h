// The update server as the suites run it: a static file server on
// 127.0.0.1 that serves a folder (GET only; 404 for anything missing), with
// a publisher that writes the manifest, its signature and the artifacts
// signed by a key made for this run.
#pragma once

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/crypto/encoding.h"
#include "platform/crypto/hash.h"
#include "platform/crypto/test_signer.h"
#include "platform/fs/fs.h"
#include "platform/http/test_server.h"

namespace parvello::testing {

class StaticFileServer {
 public:
  explicit StaticFileServer(std::filesystem::path root)
      : root_(std::move(root)), server_([this](const http::testing::ReceivedRequest& r) { return serve(r); }) {}

  // "http://127.0.0.1:PORT": the update endpoint, before "/parvello".
  std::string endpoint() const { return "http://127.0.0.1:" + std::to_string(server_.port()); }
  const std::filesystem::path& root() const { return root_; }
  // The paths requested so far, in order.
  std::vector<std::string> paths() const {
    std::vector<std::string> out;
    for (const auto& r : server_.requests()) {
      const std::string line = r.request_line();
      const auto start = line.find(' ') + 1;
      out.push_back(line.substr(start, line.find(' ', start) - start));
    }
    return out;
  }
  std::vector<http::testing::ReceivedRequest> requests() const { return server_.requests(); }
  // Every answer waits this long first (a slow server).
  void set_delay(std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    delay_ = delay;
  }

  static constexpr const char* kNotFound = "<html><body>404 Not Found</body></html>";

 private:
  http::testing::Reply serve(const http::testing::ReceivedRequest& r) {
    std::chrono::milliseconds delay;
    {
      std::lock_guard lock(mutex_);
      delay = delay_;
    }
    const std::string line = r.request_line();
    const auto start = line.find(' ') + 1;
    const std::string path = line.substr(start, line.find(' ', start) - start);
    if (!line.starts_with("GET ") || path.find("..") != std::string::npos) {
      return http::testing::Reply(http::testing::TestServer::response(405, ""), delay);
    }
    auto bytes = fs::read_file(root_ / path.substr(1));
    if (!bytes) return http::testing::Reply(http::testing::TestServer::response(404, kNotFound), delay);
    return http::testing::Reply(http::testing::TestServer::response(200, *bytes), delay);
  }

  std::filesystem::path root_;
  mutable std::mutex mutex_;
  std::chrono::milliseconds delay_{0};
  http::testing::TestServer server_;
};

// Writes a server's folder: "parvello/manifest.json" and its ".sig" (signed
// by `key` unless told otherwise), and artifacts under
// "parvello/<platform>/<branch>/<path>".
class UpdatePublisher {
 public:
  UpdatePublisher(std::filesystem::path root, crypto::testing::Ed25519TestKey key)
      : root_(std::move(root) / "parvello"), key_(std::move(key)) {}

  const crypto::testing::Ed25519TestKey& key() const { return key_; }

  void manifest(const std::string& body) { manifest(body, key_.sign_base64(bytes(body)) + "\n"); }
  void manifest(const std::string& body, const std::string& signature_file) {
    write(root_ / "manifest.json", body);
    write(root_ / "manifest.json.sig", signature_file);
  }
  void remove_manifest() {
    std::error_code ec;
    std::filesystem::remove(root_ / "manifest.json", ec);
    std::filesystem::remove(root_ / "manifest.json.sig", ec);
  }

  struct Artifact {
    std::string sha256;  // lower-case hexadecimal
    std::string sig;     // over the 32 raw digest bytes
  };
  Artifact artifact(const std::string& platform, const std::string& branch, const std::string& path,
                    const std::string& content) {
    write(root_ / platform / branch / path, content);
    return describe(content);
  }
  Artifact describe(const std::string& content) const {
    const auto digest = crypto::sha256(bytes(content));
    return {crypto::hex_encode(digest), key_.sign_base64(digest)};
  }

  static std::span<const std::uint8_t> bytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
  }

 private:
  static void write(const std::filesystem::path& p, const std::string& content) {
    std::filesystem::create_directories(p.parent_path());
    (void)fs::write_file_bytes(p, content);
  }

  std::filesystem::path root_;
  crypto::testing::Ed25519TestKey key_;
};

}  // namespace parvello::testing
