/*
 * Judges requests against the filter engine and remembers the verdicts. request_verdict makes a
 * key of the current generation and the request's four strings, asks the cache, and on a miss runs
 * the engine under its read lock and stores the answer. Advancing the generation voids older
 * entries, as no new key equals theirs; they keep their memory until the cache is flushed. The
 * cache's lock is not held while the engine judges, so two threads may work out the same verdict.
 */
#include "src/velmoray/verdict_cache.h"

#include <array>

#include "platform/runtime/runtime.h"
#include "src/velmoray/siphash.h"

namespace parvello::velmoray {

namespace {

std::uint64_t random_key() {
  std::array<std::uint8_t, 8> bytes{};
  std::uint64_t value = 0;
  if (runtime::Runtime::random_bytes(bytes)) {
    for (std::size_t i = 0; i < bytes.size(); ++i) value |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
  }
  return value;
}

}  // namespace

std::uint64_t hash_verdict_key(const VerdictKey& key, std::uint64_t k0, std::uint64_t k1) {
  SipHasher13 hasher(k0, k1);
  hasher.write_u64(key.generation);
  for (std::string_view text : {std::string_view(key.url), std::string_view(key.source_url),
                                std::string_view(key.request_type), std::string_view(key.method)}) {
    hasher.write(text);
    // Ends each string with a byte that UTF-8 text never has, so "ab" then "c" and "a" then "bc"
    // feed the hasher differently.
    hasher.write_byte(0xFF);
  }
  return hasher.finish();
}

std::size_t VerdictKeyHash::operator()(const VerdictKey& key) const {
  return static_cast<std::size_t>(hash_verdict_key(key, k0, k1));
}

VerdictCache::VerdictCache() : entries_(0, VerdictKeyHash{random_key(), random_key()}) {}

std::optional<bool> VerdictCache::find(const VerdictKey& key) const {
  std::lock_guard lock(mutex_);
  // Spares hashing the strings when nothing is stored.
  if (entries_.empty()) return std::nullopt;
  auto it = entries_.find(key);
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}

void VerdictCache::store(VerdictKey key, bool blocked) {
  std::lock_guard lock(mutex_);
  // The flush comes first: a request too long to keep still empties a full cache.
  if (entries_.size() >= kVerdictCacheFlushAt) entries_.clear();
  if (key.url.size() + key.source_url.size() >= kVerdictUrlBytesLimit) return;
  entries_.insert_or_assign(std::move(key), blocked);
}

std::size_t VerdictCache::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

bool request_verdict(const VerdictContext& context, std::string_view url, std::string_view source_url,
                     std::string_view request_type, std::string_view method) {
  // The generation is read before the engine is asked: a verdict worked out across an exchange is
  // filed under the old number and is void once the generation advances.
  VerdictKey key{context.generation.load(std::memory_order_relaxed), std::string(url), std::string(source_url),
                 std::string(request_type), std::string(method)};
  if (auto cached = context.cache.find(key)) return *cached;
  // A request that cannot be created is let through, and that verdict is cached too.
  bool blocked = false;
  if (auto request = filter::Request::create(url, source_url, request_type, method)) {
    if (context.engine_checks) context.engine_checks->fetch_add(1, std::memory_order_relaxed);
    blocked = context.engine.read([&](const filter::Engine& engine) { return engine.check_network(*request).matched; });
  }
  context.cache.store(std::move(key), blocked);
  return blocked;
}

VerdictCache& process_verdict_cache() {
  static VerdictCache cache;
  return cache;
}

std::atomic<std::uint64_t>& verdict_generation() {
  static std::atomic<std::uint64_t> generation{0};
  return generation;
}

std::atomic<std::uint64_t>& verdict_engine_checks() {
  static std::atomic<std::uint64_t> checks{0};
  return checks;
}

}  // namespace parvello::velmoray
