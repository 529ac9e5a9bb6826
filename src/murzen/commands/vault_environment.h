// What a vault command needs from outside: the credential store (for the
// session and the device key) and where the hosted backend lives.
#pragma once

#include <memory>
#include <string>

#include "platform/credstore/credstore.h"

namespace parvello::murzen {

using CredentialStore = std::shared_ptr<credstore::Backend>;

struct VaultEnvironment {
  CredentialStore store;
  std::string backend_base_url;
  std::string backend_api_key;
};

inline constexpr const char* kNoKeyYet = "This device has no key yet. Approve it again.";
inline constexpr const char* kKeyNotReadBack = "The device key could not be read back.";

}  // namespace parvello::murzen
