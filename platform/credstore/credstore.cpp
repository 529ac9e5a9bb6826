#include "platform/credstore/credstore.h"

#include <glib.h>

#include <vector>

namespace parvello::credstore {
namespace {

// GLib frees its buffers with g_free; wipe them first, they hold secrets.
template <class T>
struct WipingGFree {
  std::size_t bytes;
  void operator()(T* p) const noexcept {
    crypto::secure_wipe(p, bytes);
    g_free(p);
  }
};

bool is_name_text(const std::string& text) {
  return !text.empty() && text.find('\0') == std::string::npos &&
         g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
}

}  // namespace

Error Error::platform_failure(std::string detail) { return Error(ErrorKind::PlatformFailure, std::move(detail), {}); }
Error Error::no_storage_access(std::string detail) { return Error(ErrorKind::NoStorageAccess, std::move(detail), {}); }
Error Error::no_entry() { return Error(ErrorKind::NoEntry, {}, {}); }
Error Error::bad_encoding() { return Error(ErrorKind::BadEncoding, {}, {}); }
Error Error::too_long(std::string attribute, std::size_t limit) {
  return Error(ErrorKind::TooLong, std::move(attribute), {}, limit);
}
Error Error::invalid(std::string attribute, std::string reason) {
  return Error(ErrorKind::Invalid, std::move(attribute), std::move(reason));
}

std::string Error::description() const {
  switch (kind_) {
    case ErrorKind::PlatformFailure: return "Platform secure storage failure: " + first_;
    case ErrorKind::NoStorageAccess: return "Couldn't access platform secure storage: " + first_;
    case ErrorKind::NoEntry: return "No matching entry found in secure storage";
    case ErrorKind::BadEncoding: return "Data is not UTF-8 encoded";
    case ErrorKind::TooLong:
      return "Attribute '" + first_ + "' is longer than platform limit of " + std::to_string(limit_) + " chars";
    case ErrorKind::Invalid: return "Attribute " + first_ + " is invalid: " + second_;
  }
  return {};
}

std::expected<crypto::SecretBytes, Error> encode_secret(std::string_view text) {
  if (text.find('\0') != std::string_view::npos ||
      !g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
    return std::unexpected(Error::bad_encoding());
  }
  glong units = 0;
  gunichar2* raw = g_utf8_to_utf16(text.data(), static_cast<glong>(text.size()), nullptr, &units, nullptr);
  if (raw == nullptr) return std::unexpected(Error::bad_encoding());
  std::size_t size = static_cast<std::size_t>(units) * 2;
  std::unique_ptr<gunichar2, WipingGFree<gunichar2>> utf16(raw, {size});
  if (size > kMaxSecretBytes) {
    return std::unexpected(Error::too_long("password encoded as UTF-16", kMaxSecretBytes));
  }
  crypto::SecretBytes out(size);
  for (glong i = 0; i < units; ++i) {
    out[static_cast<std::size_t>(i) * 2] = static_cast<std::uint8_t>(raw[i] & 0xff);
    out[static_cast<std::size_t>(i) * 2 + 1] = static_cast<std::uint8_t>(raw[i] >> 8);
  }
  return out;
}

std::expected<std::string, Error> decode_secret(std::span<const std::uint8_t> stored) {
  if (stored.size() % 2 != 0) return std::unexpected(Error::bad_encoding());
  std::size_t units = stored.size() / 2;
  if (units == 0) return std::string();
  std::vector<gunichar2, crypto::WipingAllocator<gunichar2>> utf16(units);
  for (std::size_t i = 0; i < units; ++i) {
    utf16[i] = static_cast<gunichar2>(stored[i * 2] | (stored[i * 2 + 1] << 8));
    if (utf16[i] == 0) return std::unexpected(Error::bad_encoding());
  }
  glong written = 0;
  gchar* raw = g_utf16_to_utf8(utf16.data(), static_cast<glong>(units), nullptr, &written, nullptr);
  if (raw == nullptr) return std::unexpected(Error::bad_encoding());
  std::unique_ptr<gchar, WipingGFree<gchar>> utf8(raw, {static_cast<std::size_t>(written)});
  return std::string(raw, static_cast<std::size_t>(written));
}

std::expected<Entry, Error> Entry::open(std::shared_ptr<Backend> store, std::string service, std::string name) {
  if (!is_name_text(service)) return std::unexpected(Error::invalid("service", "must be non-empty UTF-8 text"));
  if (!is_name_text(name)) return std::unexpected(Error::invalid("user", "must be non-empty UTF-8 text"));
  if (!store) return std::unexpected(Error::no_storage_access("no credential store is configured"));
  if (auto reached = store->open(service, name); !reached) return std::unexpected(std::move(reached.error()));
  return Entry(std::move(store), std::move(service), std::move(name));
}

std::expected<void, Error> Entry::write(std::string_view secret) const {
  auto stored = encode_secret(secret);
  if (!stored) return std::unexpected(std::move(stored.error()));
  return store_->write(service_, name_, *stored);
}

std::expected<std::optional<std::string>, Error> Entry::read() const {
  auto stored = store_->read(service_, name_);
  if (!stored) {
    if (stored.error().kind() == ErrorKind::NoEntry) return std::optional<std::string>();
    return std::unexpected(std::move(stored.error()));
  }
  auto text = decode_secret(*stored);
  if (!text) return std::unexpected(std::move(text.error()));
  return std::optional<std::string>(std::move(*text));
}

std::expected<bool, Error> Entry::remove() const {
  auto removed = store_->remove(service_, name_);
  if (!removed) {
    if (removed.error().kind() == ErrorKind::NoEntry) return false;
    return std::unexpected(std::move(removed.error()));
  }
  return true;
}

}  // namespace parvello::credstore
