// Pieces shared by the filter engine's source files: hashing, the URL
// tokeniser, the pattern matcher and the compact multi-map used as index.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace parvello::filter::detail {

inline constexpr std::uint64_t kFnvOffset = 1469598103934665603ull;
inline constexpr std::uint64_t kFnvPrime = 1099511628211ull;

inline char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Token characters of a lower-cased URL; everything else separates tokens.
inline bool is_token_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '%';
}

// What "^" matches: anything but a letter, digit or one of "_-.%".
inline bool is_separator(char c) {
  return !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.' || c == '%');
}

inline std::uint32_t fold32(std::uint64_t h) {
  auto v = static_cast<std::uint32_t>(h ^ (h >> 32));
  return v == 0 ? 1 : v;
}

inline std::uint32_t token_hash(std::string_view token) {
  std::uint64_t h = kFnvOffset;
  for (char c : token) h = (h ^ static_cast<unsigned char>(ascii_lower(c))) * kFnvPrime;
  return fold32(h);
}

// Domains are hashed from their last character backwards, so that one pass
// over a host gives the hash of every parent domain on the way.
inline std::uint64_t domain_hash(std::string_view domain) {
  std::uint64_t h = kFnvOffset;
  for (std::size_t i = domain.size(); i-- > 0;) h = (h ^ static_cast<unsigned char>(ascii_lower(domain[i]))) * kFnvPrime;
  return h & ~std::uint64_t{1};  // the low bit marks negation in domain lists
}

// Hashes of the host and each parent domain, most specific first.
struct HostSuffixes {
  static constexpr std::size_t kMax = 16;
  std::uint64_t hash[kMax];
  std::uint32_t begin[kMax];  // offset of each suffix inside the host
  std::size_t count = 0;
  void compute(std::string_view host);
};

// A token's hash and where it starts, packed in one word.
inline std::uint64_t pack_token(std::uint32_t hash, std::uint32_t pos) { return (std::uint64_t{hash} << 32) | pos; }
inline std::uint32_t token_hash_of(std::uint64_t t) { return static_cast<std::uint32_t>(t >> 32); }
inline std::uint32_t token_pos_of(std::uint64_t t) { return static_cast<std::uint32_t>(t); }

// Writes the URL lower-cased to `lower` and appends its tokens, in one pass.
void lower_and_tokenize(std::string_view url, char* lower, std::vector<std::uint64_t>& tokens);

// Plain pattern: "*" wildcards and "^" separators, already lower-cased unless
// the rule is case-sensitive.
struct PatternAnchors {
  bool start = false;  // "|" at the front
  bool host = false;   // "||" at the front
  bool end = false;    // "|" at the back
};
bool match_pattern(std::string_view body, PatternAnchors anchors, std::string_view url, std::size_t host_begin,
                   std::size_t host_end);
// The same, for a match that must begin at `start`.
bool match_pattern_at(std::string_view body, PatternAnchors anchors, std::string_view url, std::size_t host_begin,
                      std::size_t host_end, std::size_t start);

// Where a token lies in its pattern, when every match puts it at the same
// distance from the match's start; kNoOffset otherwise.
inline constexpr std::uint32_t kNoOffset = 0xffff;

// Tokens of a plain pattern that are certain to be whole tokens of any URL
// the pattern matches, packed with their offset.
void pattern_tokens(std::string_view body, PatternAnchors anchors, std::vector<std::uint64_t>& out);
// The same for a regular expression; none when it cannot tell.
void regex_tokens(std::string_view regex, std::vector<std::uint64_t>& out);

// The first slot a key may sit in, of a table of n slots (linear probing,
// about three quarters full). Keys are not always well mixed (the four bytes
// of a piece of URL are the key as they are), and their low bits alone would
// crowd a few runs of the table: a multiplication mixes them, and its top
// bits scaled to n pick the slot, so that a table need not have a power of
// two slots.
inline std::size_t home(std::uint32_t key, std::size_t n) {
  return static_cast<std::size_t>((std::uint64_t{key * 0xCC9E2D51u} * n) >> 32);
}
inline std::size_t table_slots(std::size_t keys) { return keys + keys / 3 + 1; }

// Read-only map from 32-bit keys to lists of rule ids, in a few flat arrays.
class MultiMap {
 public:
  void build(std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs);  // (key, id)
  template <typename F>
  bool for_each(std::uint32_t key, F&& f) const {
    if (slots_.empty() || !maybe_contains(key)) return false;
    const std::size_t n = slots_.size();
    for (std::size_t i = home(key, n);; i = i + 1 == n ? 0 : i + 1) {
      const Slot& s = slots_[i];
      if (s.key == 0) return false;
      if (s.key != key) continue;
      if (s.value & kSingle) return f(s.value & ~kSingle);
      for (std::uint32_t k = offsets_[s.value]; k < offsets_[s.value + 1]; ++k)
        if (f(ids_[k])) return true;
      return false;
    }
  }
  // A small bit filter in front of the table: most keys asked for are not
  // there, and the filter answers that from a far smaller block of memory.
  bool maybe_contains(std::uint32_t key) const {
    const std::uint32_t a = (key * 0x9E3779B1u) >> bloom_shift_;
    const std::uint32_t b = (key * 0x85EBCA77u) >> bloom_shift_;
    return ((bloom_[a >> 6] >> (a & 63)) & (bloom_[b >> 6] >> (b & 63)) & 1) != 0;
  }

 private:
  static constexpr std::uint32_t kSingle = 0x80000000u;
  struct Slot {
    std::uint32_t key = 0;
    std::uint32_t value = 0;  // a single id with kSingle, else an index into offsets_
  };
  std::vector<Slot> slots_;
  std::vector<std::uint64_t> bloom_;
  std::uint32_t bloom_shift_ = 32;
  std::vector<std::uint32_t> offsets_;
  std::vector<std::uint32_t> ids_;
};

// Read-only table of "||host^" rules: each slot is one 64-bit word, the top
// 48 bits of the host's hash and a 16-bit index into the table's few distinct
// rules. Most host rules differ in nothing but their host, so they share one
// rule record and cost a slot each.
class HostTable {
 public:
  static constexpr std::size_t kMaxRules = 0xffff;
  // (host hash, rule id) in the order the rules are to be tried; at most
  // kMaxRules distinct ids.
  void build(const std::vector<std::pair<std::uint64_t, std::uint32_t>>& entries);
  template <typename F>
  bool for_each(std::uint64_t hash, F&& f) const {
    if (slots_.empty()) return false;
    const std::uint32_t key = fold32(hash);
    const std::uint32_t a = (key * 0x9E3779B1u) >> bloom_shift_;
    const std::uint32_t b = (key * 0x85EBCA77u) >> bloom_shift_;
    if (((bloom_[a >> 6] >> (a & 63)) & (bloom_[b >> 6] >> (b & 63)) & 1) == 0) return false;
    const std::size_t n = slots_.size();
    const std::uint64_t tag = hash & ~kRuleMask;
    for (std::size_t i = home(key, n);; i = i + 1 == n ? 0 : i + 1) {
      const std::uint64_t s = slots_[i];
      if (s == 0) return false;
      if ((s & ~kRuleMask) == tag && f(rules_[s & kRuleMask])) return true;
    }
  }

 private:
  static constexpr std::uint64_t kRuleMask = 0xffff;
  std::vector<std::uint64_t> slots_;  // 0: empty (rule index 0 is never used)
  std::vector<std::uint64_t> bloom_;
  std::uint32_t bloom_shift_ = 32;
  std::vector<std::uint32_t> rules_;  // rule id of each index
};

}  // namespace parvello::filter::detail
