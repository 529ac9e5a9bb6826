// SIGTERM, SIGINT and SIGHUP (a logout or shutdown, Ctrl+C, a closed
// terminal) as a request to end in order instead of death. The handler only
// writes a byte to a pipe, the one thing it may safely do; whoever reads the
// pipe's other end ends the application on its main thread.
#pragma once

#include <memory>
#include <thread>

#include "platform/host/types.h"

namespace parvello::host {

class HostCore;

// Installs the handlers, or installs them again (a web engine that starts
// may put the default back). Together they handle one signal: each handler
// is reset as it runs, and none is installed again once a signal came, so a
// second signal while the program ends ends it at once. Gives the pipe's
// read end, the same for the whole process.
Result<int> install_termination_signals();

// Reads the bytes waiting in the pipe without blocking: true when a signal
// came since the last call.
bool take_termination_signal(int fd);

// Ends the application in order when a termination signal comes, from a
// thread of its own, for as long as it lives (the desktop's run loop).
class TerminationWatch {
 public:
  // Installs the handlers; the thread starts at once.
  static Result<std::unique_ptr<TerminationWatch>> start(std::shared_ptr<HostCore> core);
  ~TerminationWatch();
  TerminationWatch(const TerminationWatch&) = delete;
  TerminationWatch& operator=(const TerminationWatch&) = delete;

 private:
  TerminationWatch() = default;
  int signal_fd_ = -1;
  int stop_fds_[2] = {-1, -1};
  std::thread thread_;
};

}  // namespace parvello::host
