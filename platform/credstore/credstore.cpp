/*
 * Turns secret text into the bytes a backend keeps and back, and gives callers an entry bound to
 * one service and name. Names are checked once, when an entry is opened, so later calls pass them
 * on unchecked. A write encodes before it calls the store, so refused text never reaches it; a
 * read fetches the bytes and then decodes them. The store's NoEntry becomes an ordinary result in
 * read and remove, while its other errors go to the caller unchanged.
 */
#include "platform/credstore/credstore.h"

#include "platform/text/utf8.h"

namespace parvello::credstore {
namespace {

// The Secret Service carries names as D-Bus strings: UTF-8 without NUL.
bool is_name_text(const std::string& name) {
  return !name.empty() && name.find('\0') == std::string::npos && text::is_valid_utf8(name);
}

}  // namespace

// The first string holds the detail for these two kinds, but the attribute's name for TooLong and
// Invalid; description() relies on that.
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

std::expected<crypto::SecretBytes, Error> encode_secret(std::string_view secret) {
  if (!text::is_valid_utf8(secret)) return std::unexpected(Error::bad_encoding());
  // Counted before anything is built, so text over the limit is refused without a second copy of
  // it being made.
  std::size_t units = 0;
  for (text::Utf8Char c : text::Utf8Chars(secret)) units += c.code_point > 0xffff ? 2 : 1;
  // 640 characters above U+FFFF make 1280 units, or 2560 bytes, and pass; one more letter makes
  // 2562 bytes and is refused.
  if (units * 2 > kMaxSecretBytes) {
    return std::unexpected(Error::too_long("password encoded as UTF-16", kMaxSecretBytes));
  }
  crypto::SecretBytes out;
  // The count above uses the same rule as the loop below, so this is the exact final size and the
  // pushes don't reallocate.
  out.reserve(units * 2);
  auto put = [&](char32_t unit) {
    out.push_back(static_cast<std::uint8_t>(unit & 0xff));
    out.push_back(static_cast<std::uint8_t>(unit >> 8));
  };
  for (text::Utf8Char c : text::Utf8Chars(secret)) {
    if (c.code_point > 0xffff) {
      // Beyond U+FFFF a surrogate pair is needed. U+1F511 less 0x10000 is 0xF511: its upper bits
      // 0x3D give 0xD83D, its low ten bits 0x111 give 0xDD11.
      put(0xd800 + ((c.code_point - 0x10000) >> 10));
      put(0xdc00 + ((c.code_point - 0x10000) & 0x3ff));
    } else {
      put(c.code_point);
    }
  }
  return out;
}

std::expected<std::string, Error> decode_secret(std::span<const std::uint8_t> stored) {
  if (stored.size() % 2 != 0) return std::unexpected(Error::bad_encoding());
  auto unit_at = [&](std::size_t i) -> char32_t { return stored[i * 2] | (stored[i * 2 + 1] << 8); };
  std::size_t units = stored.size() / 2;
  std::string out;
  // Three bytes a unit is enough: a single unit needs at most three in UTF-8, and a surrogate pair
  // needs four for its two units.
  out.reserve(units * 3);  // no reallocation that would leave copies behind
  // Wipes the part of the secret decoded so far before the string is released.
  auto refuse = [&]() {
    crypto::secure_wipe(out.data(), out.size());
    return std::unexpected(Error::bad_encoding());
  };
  for (std::size_t i = 0; i < units; ++i) {
    char32_t unit = unit_at(i);
    // A low surrogate is only valid right after a high one, and those are consumed together below.
    if (unit >= 0xdc00 && unit <= 0xdfff) return refuse();
    if (unit >= 0xd800 && unit <= 0xdbff) {
      // A high surrogate in last place gets 0 as its partner, which fails the range check like any
      // other wrong unit.
      char32_t low = i + 1 < units ? unit_at(i + 1) : 0;
      if (low < 0xdc00 || low > 0xdfff) return refuse();
      unit = 0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00);
      // Steps over the low half, which is already part of this character.
      ++i;
    }
    text::append_utf8(out, unit);
  }
  return out;
}

std::expected<Entry, Error> Entry::open(std::shared_ptr<Backend> store, std::string service, std::string name) {
  // Names come before the store check, so a bad name is Invalid even when there is no store.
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
    // An empty optional means no entry; an entry that holds an empty secret gives an empty string
    // instead.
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
