// One process of the browser per identifier (the shell scopes it to the data
// folder). The first launch takes a lock and listens on a Unix socket in a
// private folder of $XDG_RUNTIME_DIR named by the identifier; a later launch
// finds the lock taken, hands its working directory and argument list to the
// running process over the socket, says so when asked, and ends.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/host/app_host.h"

namespace parvello::facilities {

struct HandOver {
  std::string cwd;
  std::vector<std::string> args;  // program path first
  bool operator==(const HandOver&) const = default;
};

// A hand-over larger than this is refused unread.
inline constexpr std::size_t kMaxHandOverBytes = 64 * 1024;

// The private folder ("<runtime dir>/<identifier>", mode 0700, ours alone).
host::Result<std::filesystem::path> instance_dir(const std::filesystem::path& runtime_dir,
                                                 std::string_view identifier);
// $XDG_RUNTIME_DIR, or a folder of the user's own under the temporary folder.
std::filesystem::path default_runtime_dir();

std::string encode_hand_over(const HandOver& hand_over);
host::Result<HandOver> decode_hand_over(std::string_view bytes);

// The running side: holds the lock and serves hand-overs on a thread of its
// own. `receive` runs on that thread, once per accepted hand-over.
class InstanceServer {
 public:
  ~InstanceServer();
  void stop();
  const std::filesystem::path& socket_path() const { return socket_path_; }

 private:
  friend class InstanceLock;
  InstanceServer() = default;
  void serve();
  int lock_fd_ = -1;
  int listen_fd_ = -1;
  int wake_fds_[2] = {-1, -1};
  std::filesystem::path socket_path_;
  std::function<void(HandOver)> receive_;
  std::unique_ptr<std::thread> thread_;
};

class InstanceLock {
 public:
  // Takes the lock and starts serving, or, when another process holds it,
  // hands `hand_over` to that process and gives none. Failures are texts.
  static host::Result<std::unique_ptr<InstanceServer>> acquire_or_hand_over(
      const std::filesystem::path& dir, const HandOver& hand_over, std::function<void(HandOver)> receive);
};

// Sends one hand-over to the socket and waits for its receipt.
host::Result<> send_hand_over(const std::filesystem::path& socket_path, const HandOver& hand_over);

struct SingleInstanceOptions {
  std::string identifier;
  // Where the private folder goes; empty: default_runtime_dir().
  std::filesystem::path runtime_dir;
  // In the running process, on the main thread, once per later launch.
  std::function<void(host::AppHost&, const std::vector<std::string>& args, const std::string& cwd)>
      on_second_instance;
  // In a later launch once its hand-over arrived; ends the process with 0
  // unless a test replaces it.
  std::function<void()> on_handed_over;
  // Printed as one line on standard output by a later launch once its
  // hand-over arrived; nothing when empty.
  std::string hand_over_line;
};

host::Plugin single_instance_plugin(SingleInstanceOptions options);

}  // namespace parvello::facilities
