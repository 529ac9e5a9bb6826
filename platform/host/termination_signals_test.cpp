// The termination signals in a child process of their own (the handlers are
// the process's): the first asks for an orderly end through the pipe, the
// second, of whichever kind, ends the process at once.
#include "platform/host/termination_signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>

namespace parvello::host {
namespace {

// Installs the handlers, sends `first`, checks that it was only noted, runs
// `between`, then sends `second`, which must end the child.
void second_signal_ends_the_process(int first, int second, bool install_again) {
  auto fd = install_termination_signals();
  if (!fd) std::_Exit(10);
  ::raise(first);
  if (!take_termination_signal(*fd)) std::_Exit(11);  // the first only asks
  // What the desktop does once its web engine has started.
  if (install_again && !install_termination_signals()) std::_Exit(12);
  ::raise(second);
  std::_Exit(0);  // still alive: the second signal was taken as a request too
}

TEST(TerminationSignals, TheFirstAsksForAnEndAndTheSecondEndsAtOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    int first;
    int second;
    bool install_again;
  };
  const Case cases[] = {
      {SIGTERM, SIGTERM, false}, {SIGINT, SIGINT, false}, {SIGHUP, SIGHUP, false},
      {SIGTERM, SIGINT, false},  {SIGINT, SIGHUP, false}, {SIGTERM, SIGTERM, true},
      {SIGHUP, SIGTERM, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(::strsignal(c.first)) + " then " + ::strsignal(c.second) +
                 (c.install_again ? ", installed again between" : ""));
    EXPECT_EXIT(second_signal_ends_the_process(c.first, c.second, c.install_again),
                ::testing::KilledBySignal(c.second), "");
  }
}

}  // namespace
}  // namespace parvello::host
