/*
 * Fills buffers with random bytes, from the kernel or from steps queued by the caller.
 * SystemRandom tries getrandom first and turns to /dev/urandom only on ENOSYS or EPERM, while
 * ScriptedRandom uses up its queue in order. Both zero the buffer before reporting
 * RandomUnavailable, so a caller never sees partial output.
 */
#include "platform/crypto/random.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/crypto/secret.h"

namespace parvello::crypto {
namespace {

// getrandom(2) in a loop: it may return fewer bytes than asked for or be
// interrupted by a signal. Gives the errno of a failure, or 0.
int fill_with_getrandom(std::span<std::uint8_t> out) noexcept {
  std::size_t done = 0;
  while (done < out.size()) {
    ssize_t n = getrandom(out.data() + done, out.size() - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // If 32 bytes are wanted and 20 arrive, the next call asks for 12 at offset 20.
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

bool fill_with_urandom(std::span<std::uint8_t> out) noexcept {
  // O_CLOEXEC keeps the descriptor from leaking into a program started by another thread
  // meanwhile.
  int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::size_t done = 0;
  bool ok = true;
  while (done < out.size()) {
    ssize_t n = ::read(fd, out.data() + done, out.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // End of file counts as failure too; carrying on after a read of 0 could loop forever.
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return ok;
}

}  // namespace

std::expected<void, CryptoError> SystemRandom::fill(std::span<std::uint8_t> out) noexcept {
  int err = fill_with_getrandom(out);
  if (err == 0) return {};
  // A kernel without the call, or a sandbox that filters it.
  if ((err == ENOSYS || err == EPERM) && fill_with_urandom(out)) return {};
  secure_wipe(out);
  return std::unexpected(CryptoError::RandomUnavailable);
}

RandomSource& system_random() noexcept {
  // Initialised once even when threads race here, and it has no data members for them to contend
  // over.
  static SystemRandom source;
  return source;
}

void ScriptedRandom::push_bytes(std::span<const std::uint8_t> bytes) {
  steps_.push_back(Step{false, {bytes.begin(), bytes.end()}});
}

void ScriptedRandom::push_failure() { steps_.push_back(Step{true, {}}); }

std::expected<void, CryptoError> ScriptedRandom::fill(std::span<std::uint8_t> out) noexcept {
  ++calls_;
  std::size_t done = 0;
  // One request may span steps: with 4 and then 8 bytes queued, a fill of 6 takes 4 and 2 and
  // leaves 6. An empty request succeeds even when a failure is next.
  while (done < out.size() && !steps_.empty() && !steps_.front().failure) {
    auto& bytes = steps_.front().bytes;
    std::size_t take = std::min(bytes.size(), out.size() - done);
    std::copy_n(bytes.begin(), take, out.begin() + static_cast<std::ptrdiff_t>(done));
    bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(take));
    done += take;
    if (bytes.empty()) steps_.pop_front();
  }
  if (done == out.size()) return {};
  // The failure is used up by the call it fails, so the next call goes on with the step behind it.
  // Bytes already taken for this call are not put back.
  if (!steps_.empty() && steps_.front().failure) steps_.pop_front();
  std::fill(out.begin(), out.end(), std::uint8_t{0});
  return std::unexpected(CryptoError::RandomUnavailable);
}

}  // namespace parvello::crypto
