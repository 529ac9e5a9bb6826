// unwrap_device_access_key on any bytes, with a fixed device key.
#include <array>
#include <cstdint>

#include "src/murzen/commands/vault_crypto.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace parvello;
  static const auto device = [] {
    std::array<std::uint8_t, 32> scalar{};
    scalar[31] = 7;
    return *crypto::P256SecretKey::from_bytes(scalar);
  }();
  (void)murzen::unwrap_device_access_key({data, size}, device, murzen::as_bytes("murzen:device-ak:v1:dev"));
  return 0;
}
