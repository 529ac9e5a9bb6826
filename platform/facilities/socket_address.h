// The address of a Unix socket file. A path that does not fit an address
// with its terminating zero is reached through the process's handle on its
// folder ("/proc/self/fd/N/name"), kept open while the address lives.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>

#include <filesystem>

#include "platform/host/types.h"

namespace parvello::facilities {

class SocketAddress {
 public:
  static host::Result<SocketAddress> of(const std::filesystem::path& path);
  SocketAddress(SocketAddress&& other) noexcept;
  SocketAddress& operator=(SocketAddress&&) = delete;
  ~SocketAddress();
  const sockaddr_un& address() const { return addr_; }
  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&addr_); }
  socklen_t size() const { return sizeof addr_; }

 private:
  SocketAddress() = default;
  sockaddr_un addr_{};
  int folder_fd_ = -1;
};

}  // namespace parvello::facilities
