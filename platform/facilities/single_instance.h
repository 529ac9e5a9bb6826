// One process of the browser per data folder, and so one writer of its files.
//
// A start takes an OS lock (flock) on the data folder itself, so every way
// of reaching the folder (another spelling of its path, a link, a bind
// mount, another $XDG_RUNTIME_DIR) meets the same lock, and no file in the
// folder (deleted, replaced, a link, a pipe) and no state of its disk
// (read-only, out of inodes) can make a second writer. The process keeps the
// lock until it ends (or its claim is destroyed), after its last write, and
// holds the folder for its writes meanwhile (fs::HeldFolder): a folder moved
// away or replaced under its name is written no more. Nothing is written to
// take the lock: a refused start learns the holder's process id from the
// kernel's list of locks.
// The holder listens on a Unix socket in a private folder of the runtime
// folder, named by the identifier and the data folder's identity (device and
// inode); a later start that finds the lock taken hands its working directory
// and argument list over there and ends. An ending holder takes no more
// hand-overs: it answers that it is ending, and the start waits for the
// folder and then takes it itself. One that can neither take the lock nor
// hand over within a few seconds (the holder is stopped, or it listens in
// another runtime folder) is refused, having written nothing.
#pragma once

#include <atomic>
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

#include "platform/fs/held_folder.h"
#include "platform/host/app_host.h"

namespace parvello::facilities {

struct HandOver {
  std::string cwd;
  std::vector<std::string> args;  // program path first
  bool operator==(const HandOver&) const = default;
};

// A hand-over larger than this is refused unread.
inline constexpr std::size_t kMaxHandOverBytes = 64 * 1024;

// The file an earlier version of the browser locked in the data folder:
// locked too where it is there, so a start of this version never runs beside
// an earlier one still ending (an update's relaunch). Never made or written.
inline constexpr std::string_view kEarlierLockName = "instance.lock";

// What a holder answers a hand-over: taken, or not, as it is ending.
inline constexpr char kTakenByte = '1';
inline constexpr char kEndingByte = 'e';
enum class HandOverAnswer { Taken, Ending };

// The private folder ("<runtime dir>/<name>", mode 0700, ours alone).
host::Result<std::filesystem::path> instance_dir(const std::filesystem::path& runtime_dir, std::string_view name);
// $XDG_RUNTIME_DIR, or a folder of the user's own under the temporary folder.
std::filesystem::path default_runtime_dir();

// What names a folder whichever way it is reached: its device and inode
// ("fd01-1a2b3c"), or, when it cannot be read, a hash of its path as written.
std::string folder_identity(const std::filesystem::path& folder);

std::string encode_hand_over(const HandOver& hand_over);
host::Result<HandOver> decode_hand_over(std::string_view bytes);

// Sends one hand-over to the socket and waits for the holder's answer, at
// most until `deadline`.
host::Result<HandOverAnswer> send_hand_over(const std::filesystem::path& socket_path, const HandOver& hand_over,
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
  // An ending process takes no more hand-overs: each is answered that it is
  // ending, so its start waits and takes the folder once this one is gone
  // (false again: an ending that did not go ahead). The lock stays.
  void set_ending(bool ending);
  // Serves no more (the claim's end); the lock stays.
  void stop_serving();
  // How many starts it has told that it is ending.
  std::size_t ending_answers() const { return ending_answers_.load(); }
  const std::filesystem::path& socket_path() const { return socket_path_; }

 private:
  friend struct ClaimAccess;
  InstanceClaim() = default;
  void serve();
  int folder_fd_ = -1;   // the data folder, open (-1: it could not be opened)
  int lock_fd_ = -1;     // what is locked: the folder, or a file of the runtime folder
  int earlier_fd_ = -1;  // an earlier version's lock file, locked too
  std::unique_ptr<fs::HeldFolder> held_;
  bool ending_ = false;  // under mutex_
  std::atomic<std::size_t> ending_answers_{0};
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
  // How long a start waits for a holder that said it is ending to let the
  // folder go.
  std::chrono::milliseconds ending_patience{120000};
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
  // The holder's process id, as the kernel lists its lock.
  std::optional<long> holder;
};

// Makes this process the data folder's writer, or hands `hand_over` to the
// process that is (then gives no claim). A data folder that cannot be opened,
// or whose file system keeps no locks, is held through a lock in the runtime
// folder instead; one that could not be opened is then never written.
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

// Starts the program's successor (an update's relaunch, spawn_detached) with
// this process already ending, so the successor waits for the data folder
// instead of handing its start over to a process about to go. A successor
// that cannot start leaves this process serving as before.
host::Result<> start_successor(host::AppHost& app, const std::filesystem::path& program);

}  // namespace parvello::facilities
