#include "platform/facilities/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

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

void set_timeouts(int fd, int seconds) {
  timeval tv{seconds, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// The address of a socket file. A path longer than an address holds is
// reached through the process's handle on its folder ("/proc/self/fd/N/name"),
// kept open while the address is in use.
class SocketAddress {
 public:
  static host::Result<SocketAddress> of(const std::filesystem::path& path) {
    SocketAddress out;
    out.addr_.sun_family = AF_UNIX;
    std::string p = path.native();
    if (p.size() >= sizeof out.addr_.sun_path) {
      out.folder_fd_ = ::open(path.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (out.folder_fd_ < 0) return std::unexpected(errno_text("open " + path.parent_path().string()));
      p = "/proc/self/fd/" + std::to_string(out.folder_fd_) + "/" + path.filename().string();
      if (p.size() >= sizeof out.addr_.sun_path) return std::unexpected("socket path too long: " + path.string());
    }
    std::memcpy(out.addr_.sun_path, p.c_str(), p.size() + 1);
    return out;
  }
  SocketAddress(SocketAddress&& other) noexcept : addr_(other.addr_), folder_fd_(std::exchange(other.folder_fd_, -1)) {}
  SocketAddress& operator=(SocketAddress&&) = delete;
  ~SocketAddress() {
    if (folder_fd_ >= 0) ::close(folder_fd_);
  }
  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&addr_); }
  socklen_t size() const { return sizeof addr_; }

 private:
  SocketAddress() = default;
  sockaddr_un addr_{};
  int folder_fd_ = -1;
};

}  // namespace

std::filesystem::path default_runtime_dir() {
  if (const char* dir = std::getenv("XDG_RUNTIME_DIR"); dir && *dir == '/') return dir;
  return std::filesystem::temp_directory_path() / ("parvello-runtime-" + std::to_string(::getuid()));
}

host::Result<std::filesystem::path> instance_dir(const std::filesystem::path& runtime_dir,
                                                 std::string_view identifier) {
  std::filesystem::path dir = runtime_dir / std::string(identifier);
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

host::Result<> send_hand_over(const std::filesystem::path& socket_path, const HandOver& hand_over) {
  auto addr = SocketAddress::of(socket_path);
  if (!addr) return std::unexpected(addr.error());
  std::string body = encode_hand_over(hand_over);
  if (body.size() > kMaxHandOverBytes) return std::unexpected(std::string("the argument list is too long"));
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(errno_text("socket"));
  set_timeouts(fd, 5);
  host::Result<> result;
  unsigned char header[4] = {static_cast<unsigned char>(body.size() >> 24), static_cast<unsigned char>(body.size() >> 16),
                             static_cast<unsigned char>(body.size() >> 8), static_cast<unsigned char>(body.size())};
  char ack = 0;
  if (::connect(fd, addr->get(), addr->size()) != 0) {
    result = std::unexpected(errno_text("connect " + socket_path.string()));
  } else if (!write_all(fd, reinterpret_cast<const char*>(header), 4) || !write_all(fd, body.data(), body.size()) ||
             !read_all(fd, &ack, 1) || ack != '1') {
    result = std::unexpected(std::string("the running instance did not take the hand-over"));
  }
  ::close(fd);
  return result;
}

host::Result<std::unique_ptr<InstanceServer>> InstanceLock::acquire_or_hand_over(
    const std::filesystem::path& dir, const HandOver& hand_over, std::function<void(HandOver)> receive) {
  std::filesystem::path lock_path = dir / "instance.lock";
  std::filesystem::path sock_path = dir / "instance.sock";
  int lock_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock_fd < 0) return std::unexpected(errno_text("open " + lock_path.string()));
  if (::flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(lock_fd);
    if (errno != EWOULDBLOCK) return std::unexpected(errno_text("flock " + lock_path.string()));
    // The holder may still be setting up its socket: try for a short while.
    host::Result<> sent;
    for (int attempt = 0; attempt < 50; ++attempt) {
      sent = send_hand_over(sock_path, hand_over);
      if (sent) return std::unique_ptr<InstanceServer>();
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return std::unexpected(sent.error());
  }
  auto server = std::unique_ptr<InstanceServer>(new InstanceServer());
  server->lock_fd_ = lock_fd;
  server->socket_path_ = sock_path;
  server->receive_ = std::move(receive);
  ::unlink(sock_path.c_str());  // left by a process that did not end in order
  auto addr = SocketAddress::of(sock_path);
  if (!addr) return std::unexpected(addr.error());
  server->listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (server->listen_fd_ < 0) return std::unexpected(errno_text("socket"));
  if (::bind(server->listen_fd_, addr->get(), addr->size()) != 0 ||
      ::listen(server->listen_fd_, 8) != 0) {
    return std::unexpected(errno_text("listen " + sock_path.string()));
  }
  if (::pipe2(server->wake_fds_, O_CLOEXEC) != 0) return std::unexpected(errno_text("pipe"));
  server->thread_ = std::make_unique<std::thread>([s = server.get()] { s->serve(); });
  return server;
}

void InstanceServer::serve() {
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
    set_timeouts(fd, 2);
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
      receive_(std::move(*received));
      write_all(fd, "1", 1);
    } else {
      log::log_line("parvello: refused a hand-over from another launch: " +
                    std::string(same_user ? "malformed message" : "different user"));
    }
    ::close(fd);
  }
}

void InstanceServer::stop() {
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
  if (lock_fd_ >= 0) {
    ::close(lock_fd_);
    lock_fd_ = -1;
  }
}

InstanceServer::~InstanceServer() { stop(); }

host::Plugin single_instance_plugin(SingleInstanceOptions options) {
  struct Shared {
    SingleInstanceOptions options;
    std::unique_ptr<InstanceServer> server;
  };
  auto shared = std::make_shared<Shared>();
  shared->options = std::move(options);
  host::Plugin plugin;
  plugin.name = "single-instance";
  plugin.initialize = [shared](host::AppHost& app) -> host::Result<> {
    const auto& opts = shared->options;
    auto dir = instance_dir(opts.runtime_dir.empty() ? default_runtime_dir() : opts.runtime_dir, opts.identifier);
    if (!dir) return std::unexpected(dir.error());
    std::error_code ec;
    HandOver mine{std::filesystem::current_path(ec).string(), app.launch().args};
    // Held weakly: the server lives inside the application it reports to.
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
    auto server = InstanceLock::acquire_or_hand_over(*dir, mine, std::move(receive));
    if (!server) return std::unexpected(server.error());
    if (!*server) {
      if (!opts.hand_over_line.empty()) {
        std::fputs((opts.hand_over_line + "\n").c_str(), stdout);
        std::fflush(stdout);
      }
      if (opts.on_handed_over) {
        opts.on_handed_over();
      } else {
        std::fflush(nullptr);
        std::_Exit(0);
      }
      return {};
    }
    shared->server = std::move(*server);
    return {};
  };
  plugin.on_run_event = [shared](host::AppHost&, const host::RunEvent& event) {
    if (event.kind == host::RunEvent::Kind::Exit && shared->server) shared->server->stop();
  };
  return plugin;
}

}  // namespace parvello::facilities
