// Request verdicts: the engine's answer for one request, cached per request
// and tied to the engine in use through a generation counter.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "src/velmoray/velmoray_engine.h"

namespace parvello::velmoray {

struct VerdictKey {
  std::uint64_t generation = 0;
  std::string url;
  std::string source_url;
  std::string request_type;
  std::string method;
  bool operator==(const VerdictKey&) const = default;
};

// SipHash-1-3 over the generation and each text followed by 0xFF, under two
// keys drawn at random when the cache is made.
struct VerdictKeyHash {
  std::uint64_t k0 = 0;
  std::uint64_t k1 = 0;
  std::size_t operator()(const VerdictKey& key) const;
};
std::uint64_t hash_verdict_key(const VerdictKey& key, std::uint64_t k0, std::uint64_t k1);

inline constexpr std::size_t kVerdictCacheFlushAt = 512;
inline constexpr std::size_t kVerdictUrlBytesLimit = 8192;

class VerdictCache {
 public:
  VerdictCache();
  std::optional<bool> find(const VerdictKey& key) const;
  // Empties the cache when it holds 512 or more entries, then stores the
  // verdict unless the two URLs together take 8192 bytes or more.
  void store(VerdictKey key, bool blocked);
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::unordered_map<VerdictKey, bool, VerdictKeyHash> entries_;
};

// What a verdict is asked of: the engine, the cache and the generation the
// refresh advances after every engine exchange.
struct VerdictContext {
  const Velmoray& engine;
  VerdictCache& cache;
  const std::atomic<std::uint64_t>& generation;
  // Counts engine network checks (tests read it).
  std::atomic<std::uint64_t>* engine_checks = nullptr;
};

// True when the request is blocked: from the cache when it holds this exact
// request under the current generation, otherwise from the engine.
bool request_verdict(const VerdictContext& context, std::string_view url, std::string_view source_url,
                     std::string_view request_type, std::string_view method);

// The process-wide cache, generation and engine-check count.
VerdictCache& process_verdict_cache();
std::atomic<std::uint64_t>& verdict_generation();
std::atomic<std::uint64_t>& verdict_engine_checks();

}  // namespace parvello::velmoray
