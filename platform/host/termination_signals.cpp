#include "platform/host/termination_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/host/app_host.h"

namespace parvello::host {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Written only once, before any handler is installed.
int g_pipe[2] = {-1, -1};

// Set by the first signal: from then on the default action stands, so a
// second signal ends the process at once.
volatile sig_atomic_t g_signalled = 0;

void on_termination_signal(int) {
  const int saved = errno;
  g_signalled = 1;
  // The first of the three restores the default of all (sigaction may be
  // called here), whichever comes second.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  for (int signal : kSignals) ::sigaction(signal, &fallback, nullptr);
  // A full pipe already holds a request; nothing is lost by dropping this.
  (void)!::write(g_pipe[1], "t", 1);
  errno = saved;
}

std::string errno_text(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

Result<int> install_termination_signals() {
  static std::once_flag made;
  static int made_error = 0;
  std::call_once(made, [] {
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) made_error = errno;
  });
  if (made_error != 0) {
    errno = made_error;
    return std::unexpected(errno_text("pipe"));
  }
  // Installing again after a signal came would take its way out from the next one.
  if (g_signalled) return g_pipe[0];
  struct sigaction action {};
  action.sa_handler = on_termination_signal;
  ::sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  for (int signal : kSignals) {
    if (::sigaction(signal, &action, nullptr) != 0) return std::unexpected(errno_text("sigaction"));
  }
  return g_pipe[0];
}

bool take_termination_signal(int fd) {
  bool came = false;
  char bytes[64];
  while (true) {
    const ssize_t n = ::read(fd, bytes, sizeof bytes);
    if (n > 0) {
      came = true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return came;
  }
}

Result<std::unique_ptr<TerminationWatch>> TerminationWatch::start(std::shared_ptr<HostCore> core) {
  auto fd = install_termination_signals();
  if (!fd) return std::unexpected(fd.error());
  auto watch = std::unique_ptr<TerminationWatch>(new TerminationWatch());
  watch->signal_fd_ = *fd;
  if (::pipe2(watch->stop_fds_, O_CLOEXEC) != 0) return std::unexpected(errno_text("pipe"));
  watch->thread_ = std::thread([signal_fd = *fd, stop_fd = watch->stop_fds_[0], core = std::move(core)] {
    while (true) {
      pollfd fds[2] = {{signal_fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents != 0) return;
      // The same way out as closing the last window: the exit events, then
      // the loop ends (queued for the main thread).
      if (take_termination_signal(signal_fd)) AppHost(core).exit(0);
    }
  });
  return watch;
}

TerminationWatch::~TerminationWatch() {
  if (thread_.joinable()) {
    (void)!::write(stop_fds_[1], "x", 1);
    thread_.join();
  }
  for (int& fd : stop_fds_) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

}  // namespace parvello::host
