/*
 * Wipes and compares secret bytes through libsodium, handling empty input before the library is
 * called.
 */
#include "platform/crypto/secret.h"

#include <sodium.h>

namespace parvello::crypto {

void secure_wipe(void* data, std::size_t size) noexcept {
  if (data != nullptr && size != 0) sodium_memzero(data, size);
}

bool constant_time_equal(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) noexcept {
  // Lengths are not treated as secret, so a mismatch returns at once.
  if (a.size() != b.size()) return false;
  if (a.empty()) return true;
  return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace parvello::crypto
