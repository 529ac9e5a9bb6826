// One process of the browser per data folder, and so one writer of its files.
//
// A start takes an OS lock (flock) on a file in the data folder itself, so
// every way of reaching the folder (another spelling of its path, a bind
// mount, another $XDG_RUNTIME_DIR) meets the same lock. The process keeps
// the lock until it ends (or its claim is destroyed), after its last write.
// The holder listens on a Unix socket in a private folder of the runtime
// folder, named by the identifier and the data folder's identity (device and
// inode); a later start that finds the lock taken hands its working directory
// and argument list over there and ends. One that can neither take the lock
// nor hand over within a few seconds (the holder is stopped, or it listens
// in another runtime folder) is refused, having written nothing.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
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

// The file of the data folder that carries the lock.
inline constexpr std::string_view kFolderLockName = "instance.lock";

// The private folder ("<runtime dir>/<name>", mode 0700, ours alone).
host::Result<std::filesystem::path> instance_dir(const std::filesystem::path& runtime_dir, std::string_view name);
// $XDG_RUNTIME_DIR, or a folder of the user's own under the temporary folder.
std::filesystem::path default_runtime_dir();

// What names a folder whichever way it is reached: its device and inode
// ("fd01-1a2b3c"), or, when it cannot be read, a hash of its path as written.
std::string folder_identity(const std::filesystem::path& folder);

std::string encode_hand_over(const HandOver& hand_over);
host::Result<HandOver> decode_hand_over(std::string_view bytes);

// Sends one hand-over to the socket and waits for its receipt, at most until
// `deadline`.
host::Result<> send_hand_over(const std::filesystem::path& socket_path, const HandOver& hand_over,
                              std::chrono::steady_clock::time_point deadline);

// Where this start stands once it has asked: the writer (it holds the lock
// and serves hand-overs), or handed over to the writer.
class InstanceClaim {
 public:
  ~InstanceClaim();
  InstanceClaim(const InstanceClaim&) = delete;
  InstanceClaim& operator=(const InstanceClaim&) = delete;

  // Hand-overs that came before this are delivered at once; `receive` runs
  // on the claim's own thread, once per hand-over.
  void deliver_to(std::function<void(HandOver)> receive);
  // Takes no more hand-overs (an ending process); the lock stays.
  void stop_serving();
  const std::filesystem::path& socket_path() const { return socket_path_; }

 private:
  friend struct ClaimAccess;
  InstanceClaim() = default;
  void serve();
  int lock_fd_ = -1;
  int listen_fd_ = -1;
  int wake_fds_[2] = {-1, -1};
  std::filesystem::path socket_path_;
  std::mutex mutex_;
  std::function<void(HandOver)> receive_;
  std::deque<HandOver> waiting_;
  std::unique_ptr<std::thread> thread_;
};

struct ClaimOptions {
  std::string identifier;
  // The folder whose one writer this process is to be; made when missing.
  std::filesystem::path data_dir;
  // Where the socket's private folder goes; empty: default_runtime_dir().
  std::filesystem::path runtime_dir;
  // How long a start tries to hand over to the holder (or to take the lock
  // once the holder has ended) before it gives up.
  std::chrono::milliseconds patience{5000};
};

struct ClaimFailure {
  enum class Kind {
    // Another process holds the data folder and did not take the hand-over.
    InUse,
    // The lock or the socket could not be set up.
    Failed,
  };
  Kind kind = Kind::Failed;
  std::string detail;
  // The holder's process id, as it wrote it in the lock file.
  std::optional<long> holder;
};

// Makes this process the data folder's writer, or hands `hand_over` to the
// process that is (then gives no claim). A data folder whose lock file cannot
// be made or locked (a read-only folder, a file system without locks) is
// held through a lock in the runtime folder instead.
std::expected<std::unique_ptr<InstanceClaim>, ClaimFailure> claim_instance(const ClaimOptions& options,
                                                                          const HandOver& hand_over);

struct SingleInstanceOptions {
  // This process's claim, made by claim_instance before the application's
  // backend exists; the plugin serves it and keeps it as long as it lives.
  std::shared_ptr<InstanceClaim> claim;
  // In the running process, on the main thread, once per later launch.
  std::function<void(host::AppHost&, const std::vector<std::string>& args, const std::string& cwd)>
      on_second_instance;
};

host::Plugin single_instance_plugin(SingleInstanceOptions options);

}  // namespace parvello::facilities
