#include "platform/facilities/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <thread>
#include <utility>

#include "platform/facilities/process.h"
#include "platform/facilities/socket_address.h"
#include "platform/fs/held_folder.h"
#include "platform/log/log.h"

namespace parvello::facilities {

namespace {

std::string errno_text(std::string_view what) { return std::string(what) + ": " + std::strerror(errno); }

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool read_all(int fd, char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::recv(fd, data, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

void set_timeouts(int fd, std::chrono::milliseconds limit) {
  // Zero would mean no limit at all.
  const auto ms = std::max<std::chrono::milliseconds::rep>(limit.count(), 1);
  timeval tv{static_cast<time_t>(ms / 1000), static_cast<suseconds_t>(ms % 1000 * 1000)};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

enum class LockTry { Taken, Held, Unsupported };

LockTry try_lock(int fd) {
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    return errno == EWOULDBLOCK ? LockTry::Held : LockTry::Unsupported;
  }
  return LockTry::Taken;
}

// The data folder itself carries the lock: a descriptor of the folder,
// opened for reading only (one open for writing would keep its file system
// from being remounted read-only while the browser runs). Whoever reaches
// the folder, by any spelling, a link or a bind mount, meets the lock; no
// file in it, and no state of its disk (read-only, out of inodes), can make
// a second writer.
int open_data_folder(const std::filesystem::path& data_dir) {
  return ::open(data_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// A browser of an earlier version locked the file "instance.lock" in the
// folder instead. One that is still ending when this one starts (an update's
// relaunch), or that runs beside it, holds that file's lock: where the file
// is there it is locked too. It is opened without following a link and
// without waiting on a pipe, never made and never written.
int open_earlier_lock(const std::filesystem::path& data_dir) {
  const auto path = data_dir / std::string(kEarlierLockName);
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The process that holds a lock on the file or folder open on `fd`, as the
// kernel lists it (/proc/locks): nothing of it is written anywhere.
std::optional<long> lock_holder(int fd) {
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) return std::nullopt;
  char wanted[64];
  std::snprintf(wanted, sizeof wanted, "%02x:%02x:%lu", ::major(st.st_dev), ::minor(st.st_dev),
                static_cast<unsigned long>(st.st_ino));
  std::FILE* locks = std::fopen("/proc/locks", "re");
  if (!locks) return std::nullopt;
  std::optional<long> holder;
  char line[256];
  while (!holder && std::fgets(line, sizeof line, locks)) {
    // "1: FLOCK  ADVISORY  WRITE 1234 fe:00:5678 0 EOF"
    char kind[16], mode[16], access[16], file[64];
    long pid = 0;
    if (std::sscanf(line, "%*d: %15s %15s %15s %ld %63s", kind, mode, access, &pid, file) == 5 &&
        std::string_view(kind) == "FLOCK" && std::string_view(file) == wanted && pid > 0) {
      holder = pid;
    }
  }
  std::fclose(locks);
  return holder;
}

// An earlier version wrote its process id into its lock file.
std::optional<long> holder_written_in(int fd) {
  char text[32] = {};
  const ssize_t n = fd < 0 ? -1 : ::pread(fd, text, sizeof text - 1, 0);
  if (n <= 0) return std::nullopt;
  char* end = nullptr;
  const long pid = std::strtol(text, &end, 10);
  if (end == text || pid <= 0 || (*end != '\n' && *end != '\0')) return std::nullopt;
  return pid;
}

}  // namespace

std::filesystem::path default_runtime_dir() {
  if (const char* dir = std::getenv("XDG_RUNTIME_DIR"); dir && *dir == '/') return dir;
  return std::filesystem::temp_directory_path() / ("parvello-runtime-" + std::to_string(::getuid()));
}

host::Result<std::filesystem::path> instance_dir(const std::filesystem::path& runtime_dir, std::string_view name) {
  std::filesystem::path dir = runtime_dir / std::string(name);
  if (::mkdir(runtime_dir.c_str(), 0700) != 0 && errno != EEXIST) {
    return std::unexpected(errno_text("mkdir " + runtime_dir.string()));
  }
  // Whoever may write the parent folder could swap ours for a link, so the
  // parent must be ours and closed to everyone else too.
  struct stat parent {};
  if (::lstat(runtime_dir.c_str(), &parent) != 0) return std::unexpected(errno_text("stat " + runtime_dir.string()));
  if (!S_ISDIR(parent.st_mode) || parent.st_uid != ::getuid() || (parent.st_mode & 0022) != 0) {
    return std::unexpected("the runtime folder " + runtime_dir.string() + " is not a private folder of this user");
  }
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(errno_text("mkdir " + dir.string()));
  // Another user must not be able to plant or read the socket: the folder
  // has to be a real folder of ours that nobody else may enter.
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return std::unexpected(errno_text("stat " + dir.string()));
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
    return std::unexpected("the instance folder " + dir.string() + " is not a folder of this user");
  }
  if ((st.st_mode & 0077) != 0 && ::chmod(dir.c_str(), 0700) != 0) {
    return std::unexpected(errno_text("chmod " + dir.string()));
  }
  return dir;
}

std::string encode_hand_over(const HandOver& hand_over) {
  json::Object o;
  o.set("cwd", hand_over.cwd);
  json::Array args;
  for (const auto& a : hand_over.args) args.emplace_back(a);
  o.set("args", json::Value(std::move(args)));
  return json::write(json::Value(std::move(o)));
}

host::Result<HandOver> decode_hand_over(std::string_view bytes) {
  auto value = json::parse(bytes);
  if (!value) return std::unexpected(value.error().to_string());
  const json::Value* cwd = value->find("cwd");
  const json::Value* args = value->find("args");
  if (!cwd || !cwd->as_string() || !args || !args->as_array()) return std::unexpected(std::string("not a hand-over"));
  HandOver out;
  out.cwd = *cwd->as_string();
  for (const auto& a : *args->as_array()) {
    if (!a.as_string()) return std::unexpected(std::string("not a hand-over"));
    out.args.push_back(*a.as_string());
  }
  return out;
}


std::string folder_identity(const std::filesystem::path& folder) {
  static constexpr char kHex[] = "0123456789abcdef";
  const auto hex = [](std::uint64_t value) {
    std::string out;
    do {
      out.insert(out.begin(), kHex[value & 15]);
      value >>= 4;
    } while (value != 0);
    return out;
  };
  // A bind mount and every spelling of the path show the same device and inode.
  struct stat st {};
  if (::stat(folder.c_str(), &st) == 0) {
    return hex(static_cast<std::uint64_t>(st.st_dev)) + "-" + hex(static_cast<std::uint64_t>(st.st_ino));
  }
  std::error_code ec;
  const std::string text = std::filesystem::weakly_canonical(std::filesystem::absolute(folder, ec), ec).string();
  std::uint64_t hash = 1469598103934665603ull;  // FNV-1a
  for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
  std::string out = "path-";
  for (int shift = 60; shift >= 0; shift -= 4) out += kHex[(hash >> shift) & 15];
  return out;
}

host::Result<SocketAddress> SocketAddress::of(const std::filesystem::path& path) {
  SocketAddress out;
  out.addr_.sun_family = AF_UNIX;
  std::string p = path.native();
  // The path and its terminating zero must fit.
  if (p.size() >= sizeof out.addr_.sun_path) {
    out.folder_fd_ = ::open(path.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (out.folder_fd_ < 0) return std::unexpected(errno_text("open " + path.parent_path().string()));
    p = "/proc/self/fd/" + std::to_string(out.folder_fd_) + "/" + path.filename().string();
    if (p.size() >= sizeof out.addr_.sun_path) return std::unexpected("socket path too long: " + path.string());
  }
  std::memcpy(out.addr_.sun_path, p.c_str(), p.size() + 1);
  return out;
}

SocketAddress::SocketAddress(SocketAddress&& other) noexcept
    : addr_(other.addr_), folder_fd_(std::exchange(other.folder_fd_, -1)) {}

SocketAddress::~SocketAddress() {
  if (folder_fd_ >= 0) ::close(folder_fd_);
}

host::Result<HandOverAnswer> send_hand_over(const std::filesystem::path& socket_path, const HandOver& hand_over,
                                            std::chrono::steady_clock::time_point deadline) {
  auto addr = SocketAddress::of(socket_path);
  if (!addr) return std::unexpected(addr.error());
  std::string body = encode_hand_over(hand_over);
  if (body.size() > kMaxHandOverBytes) return std::unexpected(std::string("the argument list is too long"));
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(errno_text("socket"));
  set_timeouts(fd, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()));
  host::Result<HandOverAnswer> result;
  unsigned char header[4] = {static_cast<unsigned char>(body.size() >> 24), static_cast<unsigned char>(body.size() >> 16),
                             static_cast<unsigned char>(body.size() >> 8), static_cast<unsigned char>(body.size())};
  char answer = 0;
  if (::connect(fd, addr->get(), addr->size()) != 0) {
    result = std::unexpected(errno_text("connect " + socket_path.string()));
  } else if (!write_all(fd, reinterpret_cast<const char*>(header), 4) || !write_all(fd, body.data(), body.size()) ||
             !read_all(fd, &answer, 1) || (answer != kTakenByte && answer != kEndingByte)) {
    result = std::unexpected(std::string("it did not take the hand-over in time"));
  } else {
    result = answer == kTakenByte ? HandOverAnswer::Taken : HandOverAnswer::Ending;
  }
  ::close(fd);
  return result;
}

namespace {

enum class FolderTry { Taken, Held, Unsupported };

// Where the writer's lock lies, and what it holds while it has it.
struct FolderLocks {
  int folder_fd = -1;   // the data folder, open; -1 when it could not be opened
  int lock_fd = -1;     // what is locked: the folder, or the runtime folder's file
  int earlier_fd = -1;  // an earlier version's lock file, when there is one
  bool in_data_folder = false;

  void close_all() {
    if (earlier_fd >= 0) ::close(earlier_fd);
    if (lock_fd >= 0 && lock_fd != folder_fd) ::close(lock_fd);
    if (folder_fd >= 0) ::close(folder_fd);
    earlier_fd = lock_fd = folder_fd = -1;
  }

  // Both locks, or neither: a folder whose earlier lock file is held is held.
  FolderTry take(const std::filesystem::path& data_dir) {
    const LockTry mine = try_lock(lock_fd);
    if (mine != LockTry::Taken) return mine == LockTry::Held ? FolderTry::Held : FolderTry::Unsupported;
    if (earlier_fd < 0 && in_data_folder) earlier_fd = open_earlier_lock(data_dir);
    if (earlier_fd >= 0 && try_lock(earlier_fd) == LockTry::Held) {
      ::flock(lock_fd, LOCK_UN);
      return FolderTry::Held;
    }
    return FolderTry::Taken;
  }

  std::optional<long> holder() const {
    if (auto pid = lock_holder(lock_fd)) return pid;
    if (auto pid = lock_holder(earlier_fd)) return pid;
    return holder_written_in(earlier_fd);
  }
};

}  // namespace

struct ClaimAccess {
  // The writer's claim: the locks taken, the folder held for its writes, the
  // socket listening, its thread taking hand-overs (kept until the
  // application asks for them).
  static std::expected<std::unique_ptr<InstanceClaim>, ClaimFailure> start(FolderLocks& locks,
                                                                          const std::filesystem::path& data_dir,
                                                                          const std::filesystem::path& sock_path) {
    auto claim = std::unique_ptr<InstanceClaim>(new InstanceClaim());
    claim->folder_fd_ = std::exchange(locks.folder_fd, -1);
    claim->lock_fd_ = std::exchange(locks.lock_fd, -1);
    claim->earlier_fd_ = std::exchange(locks.earlier_fd, -1);
    claim->held_ = std::make_unique<fs::HeldFolder>(data_dir, claim->folder_fd_);
    claim->socket_path_ = sock_path;
    const auto failed = [](std::string detail) {
      return std::unexpected(ClaimFailure{ClaimFailure::Kind::Failed, std::move(detail), std::nullopt});
    };
    // Left by a process that did not end in order: the lock says it is gone.
    ::unlink(sock_path.c_str());
    auto addr = SocketAddress::of(sock_path);
    if (!addr) return failed(addr.error());
    claim->listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (claim->listen_fd_ < 0) return failed(errno_text("socket"));
    if (::bind(claim->listen_fd_, addr->get(), addr->size()) != 0 || ::listen(claim->listen_fd_, 8) != 0) {
      return failed(errno_text("listen " + sock_path.string()));
    }
    if (::pipe2(claim->wake_fds_, O_CLOEXEC) != 0) return failed(errno_text("pipe"));
    claim->thread_ = std::make_unique<std::thread>([c = claim.get()] { c->serve(); });
    return claim;
  }
};

std::expected<std::unique_ptr<InstanceClaim>, ClaimFailure> claim_instance(const ClaimOptions& options,
                                                                          const HandOver& hand_over) {
  const auto failed = [](std::string detail) {
    return std::unexpected(ClaimFailure{ClaimFailure::Kind::Failed, std::move(detail), std::nullopt});
  };
  // A folder that cannot be made is left to the saves to report.
  std::error_code ignored;
  std::filesystem::create_directories(options.data_dir, ignored);
  const auto runtime = options.runtime_dir.empty() ? default_runtime_dir() : options.runtime_dir;
  auto dir = instance_dir(runtime, options.identifier + "-" + folder_identity(options.data_dir));
  if (!dir) return failed(dir.error());
  const auto sock_path = *dir / "instance.sock";

  // The lock on the data folder, or, where the folder cannot be opened or
  // its file system keeps no locks, in the runtime folder (and then a
  // folder that could not be opened is never written: fs::HeldFolder).
  FolderLocks locks;
  locks.folder_fd = open_data_folder(options.data_dir);
  locks.lock_fd = locks.folder_fd;
  locks.in_data_folder = locks.folder_fd >= 0;
  FolderTry first = locks.in_data_folder ? locks.take(options.data_dir) : FolderTry::Unsupported;
  if (first == FolderTry::Unsupported) {
    const std::string why = std::strerror(errno);
    log::log_line("parvello: could not lock the data folder " + options.data_dir.string() + ": " + why +
                  "; one process per folder is kept through " + dir->string() + " alone");
    locks.in_data_folder = false;
    const auto runtime_lock = *dir / "instance.lock";
    locks.lock_fd = ::open(runtime_lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (locks.lock_fd < 0) {
      auto error = errno_text("open " + runtime_lock.string());
      locks.close_all();
      return failed(std::move(error));
    }
    first = locks.take(options.data_dir);
    if (first == FolderTry::Unsupported) {
      auto error = errno_text("flock " + runtime_lock.string());
      locks.close_all();
      return failed(std::move(error));
    }
  }

  auto deadline = std::chrono::steady_clock::now() + options.patience;
  bool holder_ending = false;
  std::string last_error;
  for (FolderTry now = first;; now = locks.take(options.data_dir)) {
    if (now == FolderTry::Taken) return ClaimAccess::start(locks, options.data_dir, sock_path);
    // The holder may still be setting up its socket, or be ending: try
    // until the patience is spent. One that says it is ending is waited
    // for (longer), and this start then takes the folder itself.
    if (!holder_ending) {
      auto sent = send_hand_over(sock_path, hand_over, deadline);
      if (sent && *sent == HandOverAnswer::Taken) {
        locks.close_all();
        return nullptr;
      }
      if (sent) {
        holder_ending = true;
        deadline = std::chrono::steady_clock::now() + options.ending_patience;
        last_error = "it was ending, and still held the folder when this start stopped waiting";
      } else {
        last_error = sent.error();
      }
    }
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) break;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
        left, holder_ending ? std::chrono::milliseconds(20) : std::chrono::milliseconds(100)));
  }
  ClaimFailure in_use{ClaimFailure::Kind::InUse, std::move(last_error), locks.holder()};
  locks.close_all();
  return std::unexpected(std::move(in_use));
}

void InstanceClaim::deliver_to(std::function<void(HandOver)> receive) {
  std::lock_guard lock(mutex_);
  receive_ = std::move(receive);
  while (!waiting_.empty()) {
    receive_(std::move(waiting_.front()));
    waiting_.pop_front();
  }
}

void InstanceClaim::serve() {
  while (true) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_fds_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    set_timeouts(fd, std::chrono::seconds(2));
    // Only a process of the same user may hand anything over.
    ucred cred{};
    socklen_t len = sizeof cred;
    bool same_user = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
    unsigned char header[4];
    std::optional<HandOver> received;
    if (same_user && read_all(fd, reinterpret_cast<char*>(header), 4)) {
      std::size_t size = (std::size_t{header[0]} << 24) | (std::size_t{header[1]} << 16) |
                         (std::size_t{header[2]} << 8) | std::size_t{header[3]};
      if (size <= kMaxHandOverBytes) {
        std::string body(size, '\0');
        if (read_all(fd, body.data(), size)) {
          if (auto decoded = decode_hand_over(body)) received = std::move(*decoded);
        }
      }
    }
    if (received) {
      bool taken = false;
      {
        // Before the application takes them, hand-overs wait here. An
        // ending process takes none: the start waits for the folder instead.
        std::lock_guard lock(mutex_);
        if (!ending_) {
          taken = true;
          if (receive_) {
            receive_(std::move(*received));
          } else {
            waiting_.push_back(std::move(*received));
          }
        }
      }
      write_all(fd, taken ? &kTakenByte : &kEndingByte, 1);
      if (!taken) ++ending_answers_;
    } else {
      log::log_line("parvello: refused a hand-over from another launch: " +
                    std::string(same_user ? "malformed message" : "different user"));
    }
    ::close(fd);
  }
}

void InstanceClaim::set_ending(bool ending) {
  std::lock_guard lock(mutex_);
  ending_ = ending;
}

void InstanceClaim::stop_serving() {
  set_ending(true);
  if (thread_) {
    (void)!::write(wake_fds_[1], "x", 1);
    thread_->join();
    thread_.reset();
  }
  if (listen_fd_ >= 0) {
    ::close(listen_fd_);
    ::unlink(socket_path_.c_str());
    listen_fd_ = -1;
  }
  for (int& fd : wake_fds_) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

InstanceClaim::~InstanceClaim() {
  stop_serving();
  held_.reset();
  // The locks go last: whoever takes the folder next finds it written.
  if (earlier_fd_ >= 0) ::close(earlier_fd_);
  if (lock_fd_ >= 0 && lock_fd_ != folder_fd_) ::close(lock_fd_);
  if (folder_fd_ >= 0) ::close(folder_fd_);
}

namespace {

// The plugin's claim, where the application's other parts reach it.
struct ManagedClaim {
  std::shared_ptr<InstanceClaim> claim;
};

}  // namespace

host::Result<> start_successor(host::AppHost& app, const std::filesystem::path& program) {
  const auto managed = app.try_state<ManagedClaim>();
  InstanceClaim* claim = managed ? managed->claim.get() : nullptr;
  // The successor must find this process ending, or it would hand its start
  // over to a process that is about to go.
  if (claim) claim->set_ending(true);
  auto started = spawn_detached(program);
  if (!started && claim) claim->set_ending(false);
  if (!started) return std::unexpected(started.error());
  return {};
}

host::Plugin single_instance_plugin(SingleInstanceOptions options) {
  struct Shared {
    SingleInstanceOptions options;
  };
  auto shared = std::make_shared<Shared>();
  shared->options = std::move(options);
  host::Plugin plugin;
  plugin.name = "single-instance";
  plugin.initialize = [shared](host::AppHost& app) -> host::Result<> {
    if (!shared->options.claim) return std::unexpected(std::string("no claim on the data folder was made"));
    app.manage(ManagedClaim{shared->options.claim});
    // Held weakly: the claim lives inside the application it reports to.
    auto receive = [weak_shared = std::weak_ptr<Shared>(shared),
                    weak_core = std::weak_ptr<host::HostCore>(app.core())](HandOver h) {
      auto core = weak_core.lock();
      if (!core) return;
      host::AppHost target(core);
      target.post_to_main_thread([weak_shared, target, h = std::move(h)]() mutable {
        auto owner = weak_shared.lock();
        if (owner && owner->options.on_second_instance) owner->options.on_second_instance(target, h.args, h.cwd);
      });
    };
    shared->options.claim->deliver_to(std::move(receive));
    return {};
  };
  // An ending process takes no more hand-overs: a start that comes now is
  // told so and takes the folder once this process is gone, so what it was
  // started for (a link from another program) is not lost with this one.
  // The lock stays until the last write is done, that is until the claim
  // goes with the application (or the process ends).
  plugin.on_run_event = [shared](host::AppHost&, const host::RunEvent& event) {
    if (event.kind == host::RunEvent::Kind::ExitRequested && shared->options.claim) {
      shared->options.claim->set_ending(true);
    }
  };
  return plugin;
}

}  // namespace parvello::facilities
