#include "src/murzen/repository/vault_error.h"

namespace parvello::murzen {

std::string VaultError::display() const {
  switch (kind_) {
    case Kind::Malformed:
      return "the vault returned a malformed value: " + detail_;
    case Kind::Undecryptable:
      return "the vault could not be decrypted";
    case Kind::UnsupportedKeyType:
      return "this device cannot use that key type: " + detail_;
    case Kind::RandomUnavailable:
      return "the system random source is unavailable";
    case Kind::Refused:
      return "the vault refused that request (" + std::to_string(status_) + "): " + detail_;
  }
  return {};
}

}  // namespace parvello::murzen
