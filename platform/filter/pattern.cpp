/*
 * Hashes hosts and URLs, matches plain patterns against URLs, and builds the read-only tables that
 * find rules by hash. The URL tokeniser and the two token extractors hash the same lower-cased
 * characters in the same way, so a token taken from a rule equals that token in a URL. A rule
 * yields a token only when both its edges are certain, because an uncertain one could hide the
 * rule from a lookup by token. The pattern matchers share one glob routine and differ only in the
 * starts they try. Both table builds must mix their keys exactly as the lookups do.
 */
#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/filter/internal.h"

namespace parvello::filter::detail {

// For "ads.example.com" the suffixes begin at 0, 4 and 12, in that order, from one running hash
// over the reversed host.
void HostSuffixes::compute(std::string_view host) {
  count = 0;
  if (host.empty()) return;
  std::size_t labels = 1;
  for (char c : host) labels += c == '.' ? 1 : 0;
  // With more than kMax labels the scan stops after the sixteen shortest suffixes, so the full
  // host is then not among the hashes.
  const std::size_t total = labels < kMax ? labels : kMax;
  // Hashing runs from the end, so the least specific suffix comes first; it
  // goes to the back, leaving the most specific first.
  std::uint64_t h = kFnvOffset;
  for (std::size_t i = host.size(); i-- > 0 && count < total;) {
    h = (h ^ static_cast<unsigned char>(ascii_lower(host[i]))) * kFnvPrime;
    if (i == 0 || host[i - 1] == '.') {
      const std::size_t at = total - 1 - count;
      // Clearing the low bit makes this equal to domain_hash of the same suffix.
      hash[at] = h & ~std::uint64_t{1};
      begin[at] = static_cast<std::uint32_t>(i);
      ++count;
    }
  }
}

void lower_and_tokenize(std::string_view url, char* lower, std::vector<std::uint64_t>& tokens) {
  std::uint64_t h = kFnvOffset;
  std::size_t token_start = 0;
  bool in_token = false;
  for (std::size_t i = 0; i < url.size(); ++i) {
    const char c = ascii_lower(url[i]);
    lower[i] = c;
    if (is_token_char(c)) {
      if (!in_token) {
        in_token = true;
        token_start = i;
        h = kFnvOffset;
      }
      h = (h ^ static_cast<unsigned char>(c)) * kFnvPrime;
    } else if (in_token) {
      in_token = false;
      tokens.push_back(pack_token(fold32(h), static_cast<std::uint32_t>(token_start)));
    }
  }
  // A token that runs to the end of the URL has no separator after it to close it.
  if (in_token) tokens.push_back(pack_token(fold32(h), static_cast<std::uint32_t>(token_start)));
}

namespace {

constexpr std::size_t npos = std::string_view::npos;

// Matches one "*"-free segment at text[i]; returns where it ends, or npos.
// A "^" also matches the end of the text.
std::size_t match_segment_at(std::string_view seg, std::string_view text, std::size_t i) {
  for (char p : seg) {
    if (p == '^') {
      // At the end of the text "^" consumes nothing, so the returned end can be less than i plus
      // the segment's length.
      if (i == text.size()) continue;
      if (!is_separator(text[i])) return npos;
      ++i;
    } else {
      if (i == text.size() || text[i] != p) return npos;
      ++i;
    }
  }
  return i;
}

// Leftmost occurrence of a segment at or after `from`: (start, end) or npos.
std::pair<std::size_t, std::size_t> find_segment(std::string_view seg, std::string_view text, std::size_t from) {
  if (seg.empty()) return {from, from};
  // Scan for the first letter or digit of the segment rather than its first
  // character: "/" and "." occur everywhere in URLs.
  std::size_t k = 0;
  while (k < seg.size() && seg[k] != '^' && !is_token_char(seg[k])) ++k;
  // Without a letter or digit before the first "^", the search falls back to the first character:
  // "/ad^" is searched by "a", but "/-^ad" by "/".
  if (k == seg.size() || seg[k] == '^') k = 0;
  const char key = seg[k];
  if (key != '^') {
    // Starting k characters in keeps every candidate start at or after `from`.
    std::size_t from_key = from + k;
    while (from_key < text.size()) {
      const void* p = std::memchr(text.data() + from_key, key, text.size() - from_key);
      if (p == nullptr) return {npos, npos};
      std::size_t at = static_cast<std::size_t>(static_cast<const char*>(p) - text.data()) - k;
      std::size_t end = match_segment_at(seg, text, at);
      if (end != npos) return {at, end};
      from_key = at + k + 1;
    }
    return {npos, npos};
  }
  // A leading "^" has no single byte to search for, so each position is tried, including the end
  // of the text, which "^" matches too.
  for (std::size_t at = from; at <= text.size(); ++at) {
    std::size_t end = match_segment_at(seg, text, at);
    if (end != npos) return {at, end};
  }
  return {npos, npos};
}

// Takes the body one "*"-free segment at a time. The leftmost place is enough for a middle
// segment, since it leaves the most text for the rest. "ad*js" in "xadsjs" takes "ad" at 1, then
// finds "js" at 4.
bool glob_match(std::string_view body, std::string_view text, std::size_t pos, bool anchored_start,
                bool anchored_end) {
  bool first = true;
  std::size_t i = 0;
  while (true) {
    // Skip "*" runs; a star drops the start anchor of what follows.
    bool star = false;
    while (i < body.size() && body[i] == '*') {
      ++i;
      star = true;
    }
    if (star) anchored_start = false;
    // Only an empty body gets here without a star; it then meets an end anchor only if no text is
    // left.
    if (i == body.size()) return !anchored_end || star || pos == text.size();
    std::size_t j = body.find('*', i);
    const bool last = j == npos;
    std::string_view seg = body.substr(i, last ? npos : j - i);
    if (first && anchored_start) {
      std::size_t end = match_segment_at(seg, text, pos);
      if (end == npos) return false;
      if (last) return !anchored_end || end == text.size();
      pos = end;
    } else if (last && anchored_end) {
      // The segment must end exactly at the end of the text; a trailing "^"
      // may stand for that end.
      std::size_t len = seg.size();
      // For "js^" at the end of "/a.js", three characters (".js") fail, then two match, with "^"
      // standing for the end.
      for (std::size_t consumed : {len, len - (seg.back() == '^' ? 1 : 0)}) {
        // The first test prevents unsigned wrap-around. The second keeps the segment off text
        // already used: "ab*ba" anchored at both ends must not match "aba".
        if (consumed > text.size() || text.size() - consumed < pos) continue;
        if (match_segment_at(seg, text, text.size() - consumed) == text.size()) return true;
      }
      return false;
    } else {
      auto [at, end] = find_segment(seg, text, pos);
      if (at == npos) return false;
      pos = end;
      if (last) return true;
    }
    first = false;
    i = j;
  }
}

}  // namespace

bool match_pattern(std::string_view body, PatternAnchors anchors, std::string_view url, std::size_t host_begin,
                   std::size_t host_end) {
  if (anchors.host) {
    for (std::size_t p = host_begin; p < host_end; ++p) {
      if (p != host_begin && url[p - 1] != '.') continue;
      if (!body.empty() && body[0] != '*' && body[0] != '^' && url[p] != body[0]) continue;
      if (glob_match(body, url, p, true, anchors.end)) return true;
    }
    return false;
  }
  return glob_match(body, url, 0, anchors.start, anchors.end);
}

// Checks that the anchors permit `start`, then pins the body there even if the rule has no front
// anchor. `start` must not exceed url.size(), because the segment matcher detects the end by
// equality.
bool match_pattern_at(std::string_view body, PatternAnchors anchors, std::string_view url, std::size_t host_begin,
                      std::size_t host_end, std::size_t start) {
  if (anchors.start && start != 0) return false;
  if (anchors.host && !(start >= host_begin && start < host_end && (start == host_begin || url[start - 1] == '.')))
    return false;
  return glob_match(body, url, start, true, anchors.end);
}

void pattern_tokens(std::string_view body, PatternAnchors anchors, std::vector<std::uint64_t>& out) {
  const std::size_t n = body.size();
  std::size_t i = 0;
  while (i < n) {
    while (i < n && !is_token_char(ascii_lower(body[i]))) ++i;
    if (i == n) break;
    std::size_t start = i;
    while (i < n && is_token_char(ascii_lower(body[i]))) ++i;
    // A token at an open edge or beside "*" may be only part of a longer URL token. "/banner/ad"
    // without an end anchor keeps "banner" at offset 1 but drops "ad", as the URL may hold
    // "/banner/adx".
    bool left = start == 0 ? (anchors.start || anchors.host) : body[start - 1] != '*';
    bool right = i == n ? anchors.end : body[i] != '*';
    if (!left || !right) continue;
    // Without a "*" before the token, each earlier body character takes exactly one URL character,
    // so the offset is fixed.
    bool fixed = body.substr(0, start).find('*') == npos && start < kNoOffset;
    out.push_back(pack_token(token_hash(body.substr(start, i - start)),
                             fixed ? static_cast<std::uint32_t>(start) : kNoOffset));
  }
}

// Parses the expression into items first and emits tokens only afterwards, so giving up midway
// adds nothing to `out`. "^https:\/\/ads\." yields "https" and "ads".
void regex_tokens(std::string_view re, std::vector<std::uint64_t>& out) {
  // The expression as a row of items: a known literal character, an unknown
  // stretch, or an anchor (start or end of the URL, a token boundary).
  enum Kind : char { kLit, kUnknown, kAnchor };
  struct Item {
    Kind kind;
    char c;
  };
  std::vector<Item> items;
  const std::size_t n = re.size();
  for (std::size_t i = 0; i < n;) {
    char c = re[i];
    if (c == '\\') {
      if (i + 1 >= n) return;
      char e = re[i + 1];
      if ((e >= 'a' && e <= 'z') || (e >= 'A' && e <= 'Z') || (e >= '0' && e <= '9')) {
        if (std::string_view("dDwWsSbB").find(e) == npos) return;  // escapes with operands: give up
        // Even "\b" is unknown here: it can hold between "%" and a letter, which lie inside one
        // token.
        items.push_back({kUnknown, 0});
      } else {
        items.push_back({kLit, ascii_lower(e)});
      }
      i += 2;
    } else if (c == '[') {
      std::size_t j = i + 1;
      if (j < n && re[j] == '^') ++j;
      if (j < n && re[j] == ']') ++j;
      while (j < n && re[j] != ']') j += re[j] == '\\' ? 2 : 1;
      if (j >= n) return;
      items.push_back({kUnknown, 0});
      i = j + 1;
    } else if (c == '(') {
      // Finds the matching ")", ignoring escaped parentheses and those in classes. The whole group
      // becomes one unknown, since its contents may be alternatives or optional.
      int depth = 0;
      std::size_t j = i;
      bool in_class = false;
      for (; j < n; ++j) {
        char d = re[j];
        if (d == '\\') {
          ++j;
          continue;
        }
        if (in_class) {
          if (d == ']') in_class = false;
          continue;
        }
        if (d == '[') in_class = true;
        else if (d == '(') ++depth;
        else if (d == ')' && --depth == 0) break;
      }
      if (j >= n) return;
      items.push_back({kUnknown, 0});
      i = j + 1;
    } else if (c == '|') {
      return;  // alternation outside any group: every literal is optional
    } else if (c == '^' && i == 0) {
      items.push_back({kAnchor, 0});
      ++i;
    } else if (c == '$' && i + 1 == n) {
      items.push_back({kAnchor, 0});
      ++i;
    } else if (c == '*' || c == '?' || c == '+' || c == '{') {
      if (items.empty()) return;
      bool at_least_once = c == '+';
      std::size_t j = i + 1;
      if (c == '{') {
        std::size_t close = re.find('}', i);
        if (close == npos) return;
        // "{2,}" guarantees one occurrence, while "{0,3}" does not.
        at_least_once = i + 1 < close && re[i + 1] >= '1' && re[i + 1] <= '9';
        j = close + 1;
      }
      if (j < n && re[j] == '?') ++j;
      if (!at_least_once) items.back() = {kUnknown, 0};
      // Even after "+" an unknown must follow, since more copies may come: "ads+\." also matches
      // "adss.", where "ads" is no whole token.
      items.push_back({kUnknown, 0});
      i = j;
    } else if (c == '.' || c == '^' || c == '$' || c == ')' || c == ']') {
      items.push_back({kUnknown, 0});
      ++i;
    } else {
      items.push_back({kLit, ascii_lower(c)});
      ++i;
    }
  }
  const std::size_t m = items.size();
  std::size_t i = 0;
  auto bounds = [&](std::size_t k) {
    return items[k].kind == kAnchor || (items[k].kind == kLit && !is_token_char(items[k].c));
  };
  while (i < m) {
    if (!(items[i].kind == kLit && is_token_char(items[i].c))) {
      ++i;
      continue;
    }
    std::size_t start = i;
    std::string token;
    while (i < m && items[i].kind == kLit && is_token_char(items[i].c)) token.push_back(items[i++].c);
    // A run at either end of the expression without an anchor is dropped, because the match may
    // begin or stop inside a longer token.
    bool left = start > 0 && bounds(start - 1);
    bool right = i < m && bounds(i);
    if (left && right) out.push_back(pack_token(token_hash(token), kNoOffset));
  }
}

// Sorting puts equal keys side by side and makes for_each visit a key's ids in ascending order.
// Key 0 must not be passed in, as it marks an empty slot; fold32 never returns it.
void MultiMap::build(std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs) {
  std::sort(pairs.begin(), pairs.end());
  std::size_t keys = 0;
  for (std::size_t i = 0; i < pairs.size(); ++i)
    if (i == 0 || pairs[i].first != pairs[i - 1].first) ++keys;
  slots_.clear();
  offsets_.clear();
  ids_.clear();
  if (keys == 0) return;
  // About three quarters full: most lookups miss, and a miss ends at the
  // first empty slot, which stays close at this load.
  const std::size_t cap = table_slots(keys);
  slots_.assign(cap, Slot{});
  // About eight bits per key, two bits set per key: a few percent pass wrongly.
  const std::size_t bits = std::max<std::size_t>(64, std::bit_ceil(keys * 8));
  bloom_.assign(bits / 64, 0);
  bloom_shift_ = static_cast<std::uint32_t>(32 - std::countr_zero(bits));
  for (std::size_t i = 0; i < pairs.size();) {
    std::size_t j = i;
    while (j < pairs.size() && pairs[j].first == pairs[i].first) ++j;
    Slot slot{pairs[i].first, 0};
    // A lone id sits in the slot itself, so 7 is stored as 0x80000007. An id that already uses the
    // top bit has to go through the lists.
    if (j - i == 1 && (pairs[i].second & kSingle) == 0) {
      slot.value = pairs[i].second | kSingle;
    } else {
      slot.value = static_cast<std::uint32_t>(offsets_.size());
      offsets_.push_back(static_cast<std::uint32_t>(ids_.size()));
      for (std::size_t k = i; k < j; ++k) ids_.push_back(pairs[k].second);
    }
    std::size_t at = home(slot.key, cap);
    while (slots_[at].key != 0) at = at + 1 == cap ? 0 : at + 1;
    slots_[at] = slot;
    for (std::uint32_t mixed : {slot.key * 0x9E3779B1u, slot.key * 0x85EBCA77u}) {
      const std::uint32_t bit = mixed >> bloom_shift_;
      bloom_[bit >> 6] |= std::uint64_t{1} << (bit & 63);
    }
    i = j;
  }
  // A closing offset, since for_each reads offsets_[value + 1] as the end of the last list too.
  offsets_.push_back(static_cast<std::uint32_t>(ids_.size()));
  offsets_.shrink_to_fit();
  ids_.shrink_to_fit();
}

void HostTable::build(const std::vector<std::pair<std::uint64_t, std::uint32_t>>& entries) {
  slots_.clear();
  bloom_.clear();
  // Index 0 is a placeholder, so an occupied slot is nonzero even when the upper 48 hash bits are
  // all zero.
  rules_.assign(1, 0);
  if (entries.empty()) return;
  std::vector<std::uint32_t> ids;
  ids.reserve(entries.size());
  for (const auto& e : entries) ids.push_back(e.second);
  std::sort(ids.begin(), ids.end());
  // Positions in this sorted list become 16-bit indexes, hence the limit of kMaxRules distinct
  // ids; a larger index would spill into the hash bits.
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  rules_.insert(rules_.end(), ids.begin(), ids.end());
  const std::size_t n = entries.size();
  const std::size_t cap = table_slots(n);
  slots_.assign(cap, 0);
  const std::size_t bits = std::max<std::size_t>(64, std::bit_ceil(n * 8));
  bloom_.assign(bits / 64, 0);
  bloom_shift_ = static_cast<std::uint32_t>(32 - std::countr_zero(bits));
  for (const auto& [hash, id] : entries) {
    // With ids {12, 40}, rule 40 gets index 2 and rules_[2] is 40.
    const std::uint64_t index = static_cast<std::uint64_t>(std::lower_bound(ids.begin(), ids.end(), id) - ids.begin()) + 1;
    const std::uint64_t slot = (hash & ~kRuleMask) | index;
    const std::uint32_t key = fold32(hash);
    // Linear probing keeps the entries of one host in the order given, which
    // is the order a lookup tries them in. The same rule twice is kept once.
    std::size_t at = home(key, cap);
    bool seen = false;
    for (; slots_[at] != 0; at = at + 1 == cap ? 0 : at + 1) seen = seen || slots_[at] == slot;
    if (seen) continue;
    slots_[at] = slot;
    for (std::uint32_t mixed : {key * 0x9E3779B1u, key * 0x85EBCA77u}) {
      const std::uint32_t bit = mixed >> bloom_shift_;
      bloom_[bit >> 6] |= std::uint64_t{1} << (bit & 63);
    }
  }
}

}  // namespace parvello::filter::detail
