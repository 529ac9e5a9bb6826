// A file descriptor this code opened and closes once, whichever way the
// scope ends.
#pragma once

#include <unistd.h>

#include <utility>

namespace parvello::fs {

class OwnedFd {
 public:
  explicit OwnedFd(int fd) : fd_(fd) {}
  ~OwnedFd() { close_held(); }
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  OwnedFd(OwnedFd&& other) noexcept : fd_(other.release()) {}
  OwnedFd& operator=(OwnedFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }

  int get() const { return fd_; }
  // Hands the descriptor over: this no longer closes it.
  int release() { return std::exchange(fd_, -1); }
  // Closes the one held and holds `fd` instead.
  void reset(int fd) {
    close_held();
    fd_ = fd;
  }

 private:
  void close_held() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd_;
};

}  // namespace parvello::fs
