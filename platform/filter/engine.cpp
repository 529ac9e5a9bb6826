#include <re2/filtered_re2.h>
#include <re2/re2.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "platform/filter/filter.h"
#include "platform/filter/internal.h"
#include "platform/filter/request_internal.h"

namespace parvello::filter {

using namespace detail;

namespace {

enum RuleFlags : std::uint16_t {
  kException = 1 << 0,
  kImportant = 1 << 1,
  kMatchCase = 1 << 2,
  kAnchorStart = 1 << 3,
  kAnchorHost = 1 << 4,
  kAnchorEnd = 1 << 5,
  kRegex = 1 << 6,
  kThirdParty = 1 << 7,
  kFirstParty = 1 << 8,
  kHostOnly = 1 << 9,
  kGeneric = 1 << 10,  // no positive entry in domain=
  // Page-level options of exception rules.
  kPageDocument = 1 << 11,
  kPageElemhide = 1 << 12,
  kPageGenerichide = 1 << 13,
  kPageGenericblock = 1 << 14,
  kPageSpecifichide = 1 << 15,
};

constexpr std::uint16_t kDefaultTypes = kAllTypes & ~(kTypeDocument | kTypePopup);

struct NetRule {
  std::uint32_t pattern = 0;  // offset into the arena
  std::uint16_t pattern_len = 0;
  std::uint16_t types = 0;
  std::uint16_t flags = 0;
  std::uint16_t token_offset = kNoOffset;  // of the token the rule is indexed by
  std::uint32_t ext = 0;                   // index into exts, 0 for none
};

// What few rules carry: a domain list, a method list, a regular expression.
struct Ext {
  std::uint32_t domains = 0;  // first entry in the domain pool
  std::uint16_t domain_count = 0;
  std::uint16_t positives = 0;
  std::uint16_t methods = 0;
  std::uint16_t not_methods = 0;
  std::int32_t regex = -1;
};

// Cosmetic rules carry nothing but a selector and, most of them, a domain
// list: both fit the record itself.
struct CosRule {
  std::uint32_t selector = 0;
  std::uint16_t selector_len = 0;
  std::uint16_t domain_count = 0;
  std::uint32_t domains = 0;  // first entry in the domain pool
};

struct RuleSet {
  HostTable hosts;
  MultiMap tokens;
  // Regular expressions without a whole token, by four bytes they require.
  MultiMap grams;
  bool has_grams = false;
  std::vector<std::uint32_t> fallback;
};

// Four bytes as an index key (never 0, the map's empty slot). Four, not
// three: three-letter pieces of real URLs hit a few thousand rules' pieces
// far too often, each hit costing a regular-expression run.
inline constexpr std::size_t kGram = 4;
std::uint32_t gram_key(const char* p) {
  const std::uint32_t key = (std::uint32_t{static_cast<unsigned char>(p[0])} << 24) |
                            (std::uint32_t{static_cast<unsigned char>(p[1])} << 16) |
                            (std::uint32_t{static_cast<unsigned char>(p[2])} << 8) | static_cast<unsigned char>(p[3]);
  return key == 0 ? 1 : key;
}

// Pieces of every URL: indexing a rule by one of them says little.
bool is_common_gram(std::uint32_t key) {
  static const std::vector<std::uint32_t> common = [] {
    std::vector<std::uint32_t> v;
    for (std::string_view g : {"http", "ttps", "tps:", "ps:/", "s://", "tp:/", "p://", "www.", ".com", "com/"}) {
      v.push_back(gram_key(g.data()));
    }
    std::sort(v.begin(), v.end());
    return v;
  }();
  return std::binary_search(common.begin(), common.end(), key);
}

// The four-byte pieces that every match of the expression must contain,
// from the literals RE2's prefilter finds (lower-cased). Empty when the
// expression requires no literal of four bytes or more.
void regex_required_grams(std::string_view source, const RE2::Options& options, std::vector<std::uint32_t>& out) {
  re2::FilteredRE2 filter(static_cast<int>(kGram));
  int id = 0;
  if (filter.Add(source, options, &id) != RE2::NoError) return;
  std::vector<std::string> atoms;
  filter.Compile(&atoms);
  if (atoms.empty()) return;
  std::vector<int> all(atoms.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int>(i);
  std::vector<int> potential;
  filter.AllPotentials(all, &potential);
  if (potential.empty()) return;
  // The prefilter may ask for any one of several atoms (a small character
  // class becomes one atom per character), so a piece is required when
  // leaving out every atom that contains it makes the expression impossible.
  std::vector<std::string_view> pieces;
  for (const std::string& atom : atoms) {
    for (std::size_t i = 0; i + kGram <= atom.size(); ++i) pieces.push_back(std::string_view(atom).substr(i, kGram));
  }
  std::sort(pieces.begin(), pieces.end());
  pieces.erase(std::unique(pieces.begin(), pieces.end()), pieces.end());
  for (std::string_view piece : pieces) {
    std::vector<int> without;
    for (std::size_t i = 0; i < atoms.size(); ++i)
      if (atoms[i].find(piece) == std::string::npos) without.push_back(static_cast<int>(i));
    filter.AllPotentials(without, &potential);
    if (potential.empty()) out.push_back(gram_key(piece.data()));
  }
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

bool equals_lower(std::string_view a, std::string_view lower) {
  if (a.size() != lower.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != lower[i]) return false;
  return true;
}

bool is_ident_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

std::uint32_t selector_key(char prefix, std::string_view name) {
  std::uint64_t h = (kFnvOffset ^ static_cast<unsigned char>(prefix)) * kFnvPrime;
  for (char c : name) h = (h ^ static_cast<unsigned char>(c)) * kFnvPrime;
  return fold32(h);
}

// Tokens that appear in most URLs; a rule keyed on one would be tried far too often.
bool is_common_token(std::uint32_t hash) {
  static const std::vector<std::uint32_t> common = [] {
    std::vector<std::uint32_t> v;
    for (std::string_view t : {"http", "https", "www", "com", "net", "org", "js", "html", "php", "jpg", "png", "gif",
                               "cdn", "static", "assets", "img", "images", "min", "css", "api", "v1", "id", "ad"})
      v.push_back(token_hash(t));
    std::sort(v.begin(), v.end());
    return v;
  }();
  return std::binary_search(common.begin(), common.end(), hash);
}

}  // namespace

struct Engine::Impl {
  std::string arena;
  std::vector<NetRule> net;
  std::vector<Ext> exts{Ext{}};
  std::vector<std::uint64_t> domains;
  std::vector<std::unique_ptr<RE2>> regexes;
  RuleSet important, block, allow, page;

  std::vector<CosRule> cos;
  MultiMap hide_by_domain, allow_by_domain, excluded_by_domain, keyed_generic;
  std::vector<std::uint32_t> allow_global, misc_generic;

  ListMetadata meta;
  BuildStats stats;

  std::string_view text(std::uint32_t off, std::size_t len) const {
    return std::string_view(arena).substr(off, len);
  }

  // 1 when the most specific entry of a domain list that names the host or
  // a parent domain is positive, 0 when it is negated, -1 when none does.
  int domain_entry(std::uint32_t begin, std::uint16_t count, const HostSuffixes* host) const {
    if (host != nullptr) {
      const std::uint64_t* first = domains.data() + begin;
      const std::uint64_t* last = first + count;
      for (std::size_t k = 0; k < host->count; ++k) {
        const std::uint64_t h = host->hash[k];
        const std::uint64_t* it = std::lower_bound(first, last, h);
        if (it != last && (*it | 1) == (h | 1)) return (*it & 1) == 0 ? 1 : 0;
      }
    }
    return -1;
  }

  // A list that names none of the host's domains applies when it has
  // nothing but exclusions.
  bool domain_applies(const Ext& e, const HostSuffixes* host) const {
    if (e.domain_count == 0) return true;
    const int entry = domain_entry(e.domains, e.domain_count, host);
    return entry < 0 ? e.positives == 0 : entry == 1;
  }
  bool domain_applies(const CosRule& r, const HostSuffixes* host) const {
    if (r.domain_count == 0) return true;
    const int entry = domain_entry(r.domains, r.domain_count, host);
    if (entry >= 0) return entry == 1;
    const std::uint64_t* first = domains.data() + r.domains;
    return std::all_of(first, first + r.domain_count, [](std::uint64_t d) { return (d & 1) != 0; });
  }
};

// One request as the matcher sees it: a target URL with its tokens and the
// page it came from, with what is derived from them computed on demand.
struct MatchContext {
  std::string_view url, lower;
  std::size_t host_begin = 0, host_end = 0;  // same offsets in url and lower
  const std::uint64_t* tokens = nullptr;
  std::size_t token_count = 0;
  std::uint16_t type = kTypeOther, method = 0;
  std::string_view source_url;

  HostSuffixes host_suffixes;
  // The source page is read only when a rule asks about it.
  bool source_ready = false;
  bool has_source = false;
  detail::ParsedUrl source;
  std::string source_host;
  HostSuffixes source_suffixes;
  int third_party = -1;

  explicit MatchContext(const Request& r) {
    std::string_view buf(r.buf_);
    url = buf.substr(0, r.url_len_);
    lower = buf.substr(r.url_len_, r.url_len_);
    host_begin = r.host_begin_ - r.url_len_;
    host_end = r.host_end_ - r.url_len_;
    tokens = r.tokens_.data();
    token_count = r.tokens_.size();
    type = r.type_;
    method = r.method_;
    source_url = buf.substr(2 * r.url_len_);
    host_suffixes.compute(host());
  }

  std::string_view host() const { return lower.substr(host_begin, host_end - host_begin); }

  bool source_known() {
    if (!source_ready) {
      source_ready = true;
      if (auto parsed = detail::parse_url(source_url); parsed && parsed->host_end > parsed->host_begin) {
        has_source = true;
        source = std::move(*parsed);
        for (std::size_t i = source.host_begin; i < source.host_end; ++i)
          source_host.push_back(ascii_lower(source.href[i]));
        source_suffixes.compute(source_host);
      }
    }
    return has_source;
  }

  const HostSuffixes* sources() { return source_known() ? &source_suffixes : nullptr; }

  // The page the request came from, seen as a document request of its own.
  std::optional<Request> source_page() {
    if (!source_known()) return std::nullopt;
    detail::ParsedUrl page = source;
    std::string href = page.href;
    return Request::from_parsed(std::move(page), href, kTypeDocument, parse_method("get"));
  }

  bool is_third_party() {
    if (third_party < 0) {
      third_party = !source_known() || registrable_domain(host()) != registrable_domain(source_host) ? 1 : 0;
    }
    return third_party == 1;
  }
};

namespace {

using Impl = Engine::Impl;

// Type and method checks: cheap, so they come before the pattern.
bool options_match(const Impl& im, const NetRule& r, const MatchContext& c, bool page_mode) {
  if (!page_mode && (r.types & c.type) == 0) return false;
  if (r.ext != 0) {
    const Ext& e = im.exts[r.ext];
    if (e.methods != 0 && (e.methods & c.method) == 0) return false;
    if ((e.not_methods & c.method) != 0) return false;
  }
  return true;
}

// domain= and the party need the source page, so they come last. A request
// from no known page (an empty or blank document) counts as third-party:
// nothing vouches for it.
bool page_options_match(const Impl& im, const NetRule& r, MatchContext& c) {
  if (r.ext != 0) {
    const Ext& e = im.exts[r.ext];
    if (e.domain_count != 0 && !im.domain_applies(e, c.sources())) return false;
  }
  if ((r.flags & (kThirdParty | kFirstParty)) == 0) return true;
  return ((r.flags & kThirdParty) != 0) == c.is_third_party();
}

// The whole rule against the request; `start` is where its pattern must
// begin, or npos for anywhere. The order keeps the costly checks last: a
// regular expression runs only once everything else has passed.
bool rule_matches(const Impl& im, const NetRule& r, MatchContext& c, bool page_mode, std::size_t start) {
  if (!options_match(im, r, c, page_mode)) return false;
  if ((r.flags & kRegex) != 0)
    return page_options_match(im, r, c) && RE2::PartialMatch(c.url, *im.regexes[im.exts[r.ext].regex]);
  PatternAnchors anchors{(r.flags & kAnchorStart) != 0, (r.flags & kAnchorHost) != 0, (r.flags & kAnchorEnd) != 0};
  std::string_view text = (r.flags & kMatchCase) != 0 ? c.url : c.lower;
  std::string_view body = im.text(r.pattern, r.pattern_len);
  bool matched = start == std::string_view::npos
                     ? match_pattern(body, anchors, text, c.host_begin, c.host_end)
                     : match_pattern_at(body, anchors, text, c.host_begin, c.host_end, start);
  return matched && page_options_match(im, r, c);
}

// The first rule of the set that matches and passes `accept`, or -1.
template <typename Accept>
std::int64_t find_match(const Impl& im, const RuleSet& set, MatchContext& c, bool page_mode, Accept&& accept) {
  std::int64_t found = -1;
  for (std::size_t k = 0; k < c.host_suffixes.count; ++k) {
    set.hosts.for_each(c.host_suffixes.hash[k], [&](std::uint32_t id) {
      const NetRule& r = im.net[id];
      if (!options_match(im, r, c, page_mode) || !page_options_match(im, r, c) || !accept(r)) return false;
      found = id;
      return true;
    });
    if (found >= 0) return found;
  }
  auto check = [&](std::uint32_t id, std::size_t start) {
    const NetRule& r = im.net[id];
    if (!rule_matches(im, r, c, page_mode, start) || !accept(r)) return false;
    found = id;
    return true;
  };
  for (std::size_t t = 0; t < c.token_count; ++t) {
    const std::size_t pos = token_pos_of(c.tokens[t]);
    // Where the token sits in the rule fixes where a match would start.
    bool hit = set.tokens.for_each(token_hash_of(c.tokens[t]), [&](std::uint32_t id) {
      const std::uint16_t offset = im.net[id].token_offset;
      if (offset == kNoOffset) return check(id, std::string_view::npos);
      return pos >= offset && check(id, pos - offset);
    });
    if (hit) return found;
  }
  if (set.has_grams) {
    for (std::size_t i = 0; i + kGram <= c.lower.size(); ++i) {
      const std::uint32_t key = gram_key(c.lower.data() + i);
      if (set.grams.for_each(key, [&](std::uint32_t id) { return check(id, std::string_view::npos); })) return found;
    }
  }
  for (std::uint32_t id : set.fallback)
    if (check(id, std::string_view::npos)) return found;
  return -1;
}

// Whether an exception with the given page option covers the page itself.
bool page_has(const Impl& im, MatchContext& page, std::uint16_t flag) {
  return find_match(im, im.page, page, true, [&](const NetRule& r) { return (r.flags & flag) != 0; }) >= 0;
}


// ---------------------------------------------------------------- building

struct Options {
  std::uint16_t types = 0, not_types = 0, flags = 0, page = 0;  // page: kPage* flags
  std::uint16_t methods = 0, not_methods = 0;
  std::string_view domains;
};

// Parses the option list of a network rule; false when the rule must not be used.
bool parse_options(std::string_view list, bool exception, Options& o) {
  while (!list.empty()) {
    std::size_t comma = list.find(',');
    std::string_view opt = list.substr(0, comma);
    list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
    std::string_view value;
    if (std::size_t eq = opt.find('='); eq != std::string_view::npos) {
      value = opt.substr(eq + 1);
      opt = opt.substr(0, eq);
    }
    bool negated = !opt.empty() && opt[0] == '~';
    if (negated) opt.remove_prefix(1);
    std::string name;
    for (char c : opt) name.push_back(ascii_lower(c));

    if (std::uint16_t bit = type_bit(name, TypeNameUse::option); bit != 0) {
      (negated ? o.not_types : o.types) |= bit;
      continue;
    }
    if (name == "document" || name == "doc") {
      if (negated) {
        o.not_types |= kTypeDocument;
      } else {
        o.types |= kTypeDocument;
        if (exception) o.page |= kPageDocument;
      }
    } else if (name == "third-party" || name == "3p" || name == "first-party" || name == "1p") {
      bool third = (name == "third-party" || name == "3p") != negated;
      o.flags |= third ? kThirdParty : kFirstParty;
    } else if (name == "match-case") {
      if (!negated) o.flags |= kMatchCase;
    } else if (name == "important") {
      if (!exception) o.flags |= kImportant;
    } else if (name == "domain" || name == "from") {
      if (negated || value.empty()) return false;
      o.domains = value;
    } else if (name == "method") {
      if (negated || value.empty()) return false;
      while (!value.empty()) {
        std::size_t bar = value.find('|');
        std::string_view m = value.substr(0, bar);
        value = bar == std::string_view::npos ? std::string_view{} : value.substr(bar + 1);
        bool neg = !m.empty() && m[0] == '~';
        if (neg) m.remove_prefix(1);
        std::uint16_t bit = parse_method(m);
        if (bit == 0) return false;
        (neg ? o.not_methods : o.methods) |= bit;
      }
    } else if (name == "elemhide" || name == "ehide" || name == "generichide" || name == "ghide" ||
               name == "genericblock" || name == "specifichide" || name == "shide") {
      if (!exception || negated) return false;
      o.page |= (name == "elemhide" || name == "ehide")         ? kPageElemhide
                : (name == "generichide" || name == "ghide")    ? kPageGenerichide
                : name == "genericblock"                        ? kPageGenericblock
                                                                : kPageSpecifichide;
    } else if (name == "redirect" || name == "rewrite") {
      // The engine gives no redirect answers; such a rule blocks.
      if (exception || negated) return false;
    } else if (name == "collapse") {
      // Only about how blocked elements look.
    } else {
      // csp, removeparam, header, permissions, replace, redirect-rule, sitekey
      // and anything unknown: rules that must not block or lift a block.
      return false;
    }
  }
  return true;
}

// Option-list syntax: comma-separated items, each "~"? name ("=" value)?,
// the name made of letters, digits, "_" and "-". A value may hold "$" and
// "/" (a regular expression of its own), which is why the separator is not
// simply the last "$" of the line.
bool is_option_list(std::string_view s) {
  if (s.empty()) return false;
  while (true) {
    const std::size_t comma = s.find(',');
    std::string_view item = s.substr(0, comma);
    if (item.starts_with('~')) item.remove_prefix(1);
    const std::string_view name = item.substr(0, item.find('='));
    if (name.empty()) return false;
    for (char c : name) {
      const char l = ascii_lower(c);
      if (!((l >= 'a' && l <= 'z') || (l >= '0' && l <= '9') || c == '_' || c == '-')) return false;
    }
    if (comma == std::string_view::npos) return true;
    s.remove_prefix(comma + 1);
  }
}

// Where the options begin: the last "$" that starts a valid option list.
std::size_t options_separator(std::string_view line) {
  for (std::size_t d = line.rfind('$'); d != std::string_view::npos; d = d == 0 ? std::string_view::npos : line.rfind('$', d - 1)) {
    if (is_option_list(line.substr(d + 1))) return d;
  }
  return std::string_view::npos;
}

struct Builder {
  explicit Builder(Impl& impl) : im(impl) {}
  Impl& im;
  // Candidate index keys per network rule: [key_begin[i], key_begin[i+1]).
  std::vector<std::uint64_t> keys;  // hash and offset
  std::vector<std::uint32_t> key_begin{0};
  std::vector<std::uint8_t> sets;  // bit 0 important, 1 block, 2 allow, 3 page
  // Required four-byte pieces of token-less regular expressions, per rule:
  // [gram_begin[i], gram_begin[i+1]).
  std::vector<std::uint32_t> grams;
  std::vector<std::uint32_t> gram_begin{0};
  // "||host^" rules: the host's hash and the rule record they share with
  // every host rule of the same options, in list order.
  std::vector<std::pair<std::uint64_t, std::uint32_t>> host_rules;
  std::unordered_map<std::uint64_t, std::uint32_t> host_rule_shapes;  // types and flags: rule id
  std::size_t host_rule_records = 0;

  std::uint32_t add_domains(std::string_view list, char separator, std::uint16_t& positives) {
    std::vector<std::uint64_t> entries;
    positives = 0;
    while (!list.empty()) {
      std::size_t sep = list.find(separator);
      std::string_view d = trim(list.substr(0, sep));
      list = sep == std::string_view::npos ? std::string_view{} : list.substr(sep + 1);
      bool neg = !d.empty() && d[0] == '~';
      if (neg) d.remove_prefix(1);
      if (d.empty()) continue;
      entries.push_back(domain_hash(d) | (neg ? 1 : 0));
    }
    std::sort(entries.begin(), entries.end());
    entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
    for (std::uint64_t e : entries) positives += (e & 1) == 0 ? 1 : 0;
    auto first = static_cast<std::uint32_t>(im.domains.size());
    im.domains.insert(im.domains.end(), entries.begin(), entries.end());
    return entries.size() > 0xffff ? 0 : first;  // absurd lists are cut off below
  }

  bool add_network(std::string_view line) {
    bool exception = line.starts_with("@@");
    if (exception) line.remove_prefix(2);
    std::string_view pattern = line;
    std::string_view option_text;
    if (std::size_t d = options_separator(line); d != std::string_view::npos) {
      pattern = line.substr(0, d);
      option_text = line.substr(d + 1);
    }
    Options o;
    if (!parse_options(option_text, exception, o)) return false;

    NetRule r;
    r.flags = o.flags;
    if (exception) r.flags |= kException;
    std::uint16_t types = o.types != 0 ? o.types : kDefaultTypes;
    types &= static_cast<std::uint16_t>(~o.not_types);
    types &= static_cast<std::uint16_t>(~kTypePopup);  // popups are never asked about
    if (o.page != 0 && o.types == 0) types = (o.page & kPageDocument) != 0 ? kTypeDocument : 0;
    if (types == 0 && o.page == 0) return false;
    r.types = types;
    r.flags |= o.page;

    Ext ext;
    bool need_ext = false;
    if (!o.domains.empty()) {
      std::uint16_t positives = 0;
      std::size_t before = im.domains.size();
      ext.domains = add_domains(o.domains, '|', positives);
      std::size_t count = im.domains.size() - before;
      if (count == 0 || count > 0xffff) return false;
      ext.domain_count = static_cast<std::uint16_t>(count);
      ext.positives = positives;
      need_ext = true;
    }
    if (ext.positives == 0) r.flags |= kGeneric;
    if (o.methods != 0 || o.not_methods != 0) {
      ext.methods = o.methods;
      ext.not_methods = o.not_methods;
      need_ext = true;
    }

    std::vector<std::uint64_t> cands;
    bool host_rule = false;
    if (pattern.size() >= 2 && pattern.front() == '/' && pattern.back() == '/') {
      std::string_view source = pattern.substr(1, pattern.size() - 2);
      RE2::Options ro;
      ro.set_log_errors(false);
      ro.set_case_sensitive((r.flags & kMatchCase) != 0);
      ro.set_max_mem(1 << 20);
      // A serialised URL is ASCII (anything else is percent-encoded), so
      // bytes match as characters do; in UTF-8 mode every "." or class
      // compiles to multi-byte sequences ("(https?:\/\/)1\.2\..{100,}" to
      // 826 instructions instead of 224).
      ro.set_encoding(RE2::Options::EncodingLatin1);
      auto re = std::make_unique<RE2>(source, ro);
      if (!re->ok()) return false;
      ext.regex = static_cast<std::int32_t>(im.regexes.size());
      im.regexes.push_back(std::move(re));
      need_ext = true;
      r.flags |= kRegex;
      regex_tokens(source, cands);
      if (cands.empty()) regex_required_grams(source, ro, grams);
    } else {
      if (pattern.starts_with("||")) {
        r.flags |= kAnchorHost;
        pattern.remove_prefix(2);
      } else if (pattern.starts_with("|")) {
        r.flags |= kAnchorStart;
        pattern.remove_prefix(1);
      }
      if (pattern.ends_with("|")) {
        r.flags |= kAnchorEnd;
        pattern.remove_suffix(1);
      }
      if (pattern.starts_with("*")) r.flags &= static_cast<std::uint16_t>(~(kAnchorHost | kAnchorStart));
      if (pattern.ends_with("*")) r.flags &= static_cast<std::uint16_t>(~kAnchorEnd);
      while (pattern.starts_with("*")) pattern.remove_prefix(1);
      while (pattern.ends_with("*")) pattern.remove_suffix(1);
      if (pattern.size() > 0xffff) return false;
      std::string body;
      body.reserve(pattern.size());
      for (char c : pattern) body.push_back((r.flags & kMatchCase) != 0 ? c : ascii_lower(c));

      // "||host^": found through the host index, compared whole.
      if ((r.flags & (kAnchorHost | kAnchorEnd)) == kAnchorHost && body.size() > 1 && body.back() == '^') {
        std::string_view host = std::string_view(body).substr(0, body.size() - 1);
        bool plain = std::all_of(host.begin(), host.end(), [](char c) {
          return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
        });
        // Only the host's hash is kept: it is what a request's host
        // suffixes are compared with. A host table tells apart at most
        // kMaxRules records; past that, a host rule is a plain pattern.
        const std::uint64_t shape = need_ext ? 0 : (std::uint64_t{types} << 16 | (r.flags | kHostOnly));
        const auto known = shape == 0 ? host_rule_shapes.end() : host_rule_shapes.find(shape);
        if (plain && host.front() != '.' && host.back() != '.' &&
            (known != host_rule_shapes.end() || host_rule_records < HostTable::kMaxRules)) {
          r.flags |= kHostOnly;
          if (known != host_rule_shapes.end()) {
            host_rules.emplace_back(domain_hash(host), known->second);
            return true;
          }
          const auto id = static_cast<std::uint32_t>(im.net.size());
          ++host_rule_records;
          if (shape != 0) host_rule_shapes.emplace(shape, id);
          host_rules.emplace_back(domain_hash(host), id);
          host_rule = true;
        }
      }
      if ((r.flags & kHostOnly) == 0) {
        r.pattern = static_cast<std::uint32_t>(im.arena.size());
        r.pattern_len = static_cast<std::uint16_t>(body.size());
        im.arena.append(body);
        PatternAnchors anchors{(r.flags & kAnchorStart) != 0, (r.flags & kAnchorHost) != 0,
                               (r.flags & kAnchorEnd) != 0};
        pattern_tokens(body, anchors, cands);
      }
    }
    if (need_ext) {
      r.ext = static_cast<std::uint32_t>(im.exts.size());
      im.exts.push_back(ext);
    }

    std::uint8_t in = 0;
    // Important rules are block rules too; their own set is asked only when
    // an exception would lift a block.
    if (!exception) in = (r.flags & kImportant) != 0 ? 1 | 2 : 2;
    else in = static_cast<std::uint8_t>((types != 0 ? 4 : 0) | (o.page != 0 ? 8 : 0));
    im.net.push_back(r);
    sets.push_back(in);
    if (!host_rule) keys.insert(keys.end(), cands.begin(), cands.end());
    key_begin.push_back(static_cast<std::uint32_t>(keys.size()));
    gram_begin.push_back(static_cast<std::uint32_t>(grams.size()));
    return true;
  }

  // Index network rules: host rules by host, the rest by their rarest token.
  void index_network() {
    std::unordered_map<std::uint32_t, std::uint32_t> freq;
    freq.reserve(keys.size());
    for (std::size_t i = 0; i < im.net.size(); ++i) {
      if ((im.net[i].flags & kHostOnly) != 0) continue;
      for (std::uint32_t k = key_begin[i]; k < key_begin[i + 1]; ++k) ++freq[token_hash_of(keys[k])];
    }
    std::unordered_map<std::uint32_t, std::uint32_t> gram_freq;
    for (std::uint32_t g : grams) ++gram_freq[g];
    std::vector<std::pair<std::uint64_t, std::uint32_t>> hosts[4];
    std::vector<std::pair<std::uint32_t, std::uint32_t>> tokens[4], by_gram[4];
    for (const auto& [hash, id] : host_rules)
      for (int s = 0; s < 4; ++s)
        if ((sets[id] & (1 << s)) != 0) hosts[s].emplace_back(hash, id);
    RuleSet* targets[4] = {&im.important, &im.block, &im.allow, &im.page};
    for (std::size_t i = 0; i < im.net.size(); ++i) {
      const auto id = static_cast<std::uint32_t>(i);
      bool host_only = (im.net[i].flags & kHostOnly) != 0;
      std::uint32_t best = 0;
      std::uint64_t best_cost = ~std::uint64_t{0};
      if (!host_only) {
        for (std::uint32_t k = key_begin[i]; k < key_begin[i + 1]; ++k) {
          const std::uint32_t hash = token_hash_of(keys[k]);
          std::uint64_t cost = freq[hash];
          if (is_common_token(hash)) cost += 100000;
          if (cost < best_cost) {
            best_cost = cost;
            best = hash;
            im.net[i].token_offset = static_cast<std::uint16_t>(token_pos_of(keys[k]));
          }
        }
      }
      // A regular expression without a whole token: its rarest required piece.
      std::uint32_t gram = 0;
      if (!host_only && best == 0) {
        std::uint64_t gram_cost = ~std::uint64_t{0};
        for (std::uint32_t k = gram_begin[i]; k < gram_begin[i + 1]; ++k) {
          std::uint64_t cost = gram_freq[grams[k]];
          if (is_common_gram(grams[k])) cost += 100000;
          if (cost < gram_cost) {
            gram_cost = cost;
            gram = grams[k];
          }
        }
      }
      for (int s = 0; s < 4; ++s) {
        if ((sets[i] & (1 << s)) == 0) continue;
        if (host_only) continue;
        if (best != 0) tokens[s].emplace_back(best, id);
        else if (gram != 0) by_gram[s].emplace_back(gram, id);
        else targets[s]->fallback.push_back(id);
      }
    }
    for (int s = 0; s < 4; ++s) {
      targets[s]->hosts.build(hosts[s]);
      targets[s]->tokens.build(std::move(tokens[s]));
      targets[s]->has_grams = !by_gram[s].empty();
      targets[s]->grams.build(std::move(by_gram[s]));
      targets[s]->fallback.shrink_to_fit();
    }
    keys = {};
    key_begin = {};
    host_rules = {};
    host_rule_shapes = {};
    grams = {};
    gram_begin = {};
    sets = {};
  }

  // Cosmetic rules, pending their index.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> hide_by_domain, allow_by_domain, excluded_by_domain, keyed;

  // 0: not a cosmetic rule, 1: added, 2: cosmetic but not used.
  int add_cosmetic(std::string_view line) {
    std::size_t at = line.find('#');
    while (at != std::string_view::npos) {
      std::string_view rest = line.substr(at);
      std::size_t marker = 0;
      bool exception = false, usable = true;
      for (std::string_view m : {"##", "#@#", "#?#", "#@?#", "#$#", "#@$#", "#%#", "#@%#", "#$?#", "#@$?#"}) {
        if (rest.starts_with(m) && m.size() > marker) {
          marker = m.size();
          exception = m == "#@#";
          usable = m == "##" || m == "#@#";
        }
      }
      if (marker != 0) {
        std::string_view domains = line.substr(0, at);
        // A network rule with "#" in its pattern.
        if (domains.find_first_of("/|@\"!$") != std::string_view::npos) return 0;
        if (!usable) return 2;
        return add_selector(domains, trim(line.substr(at + marker)), exception) ? 1 : 2;
      }
      at = line.find('#', at + 1);
    }
    return 0;
  }

  bool add_selector(std::string_view domain_list, std::string_view sel, bool exception) {
    if (sel.empty() || sel.size() > 0xffff) return false;
    if (sel.starts_with("+js(") || sel.starts_with("^") || sel.find_first_of("{}") != std::string_view::npos)
      return false;
    static constexpr std::string_view kProcedural[] = {
        ":-abp-", ":has-text(", ":contains(", ":xpath(", ":upward(", ":remove(", ":style(", ":matches-css",
        ":min-text-length(", ":watch-attr(", ":others(", ":matches-path(", ":matches-attr(", ":matches-prop(",
        ":if(", ":if-not(", ":nth-ancestor(", ":remove-attr(", ":remove-class(", ":matches-media(", ":spath("};
    for (std::string_view p : kProcedural)
      if (sel.find(p) != std::string_view::npos) return false;

    CosRule r;
    r.selector = static_cast<std::uint32_t>(im.arena.size());
    r.selector_len = static_cast<std::uint16_t>(sel.size());
    std::uint16_t positives = 0;
    std::size_t before = im.domains.size();
    std::uint32_t first = add_domains(domain_list, ',', positives);
    std::size_t count = im.domains.size() - before;
    if (count > 0xffff) return false;
    im.arena.append(sel);
    if (count != 0) {
      r.domains = first;
      r.domain_count = static_cast<std::uint16_t>(count);
    }
    const auto id = static_cast<std::uint32_t>(im.cos.size());
    im.cos.push_back(r);

    auto each_domain = [&](bool negated, auto&& f) {
      for (std::size_t k = before; k < im.domains.size(); ++k)
        if (((im.domains[k] & 1) != 0) == negated) f(fold32(im.domains[k] & ~std::uint64_t{1}));
    };
    if (exception) {
      if (positives != 0) each_domain(false, [&](std::uint32_t key) { allow_by_domain.emplace_back(key, id); });
      else im.allow_global.push_back(id);
      return true;
    }
    if (positives != 0) {
      each_domain(false, [&](std::uint32_t key) { hide_by_domain.emplace_back(key, id); });
      return true;
    }
    // Generic: keyed on its leading class or id when it has one.
    each_domain(true, [&](std::uint32_t key) { excluded_by_domain.emplace_back(key, id); });
    if ((sel[0] == '.' || sel[0] == '#') && sel.find(',') == std::string_view::npos) {
      std::size_t end = 1;
      while (end < sel.size() && is_ident_char(sel[end])) ++end;
      if (end > 1 && (end == sel.size() || sel[end] != '\\')) {
        keyed.emplace_back(selector_key(sel[0], sel.substr(1, end - 1)), id);
        return true;
      }
    }
    im.misc_generic.push_back(id);
    return true;
  }

  void index_cosmetic() {
    im.hide_by_domain.build(std::move(hide_by_domain));
    im.allow_by_domain.build(std::move(allow_by_domain));
    im.excluded_by_domain.build(std::move(excluded_by_domain));
    im.keyed_generic.build(std::move(keyed));
    im.allow_global.shrink_to_fit();
    im.misc_generic.shrink_to_fit();
  }

  void read_metadata(std::string_view comment) {
    comment.remove_prefix(1);
    comment = trim(comment);
    std::size_t colon = comment.find(':');
    if (colon == std::string_view::npos) return;
    std::string_view key = trim(comment.substr(0, colon));
    std::string_view value = trim(comment.substr(colon + 1));
    std::string* field = equals_lower(key, "title")      ? &im.meta.title
                         : equals_lower(key, "homepage") ? &im.meta.homepage
                         : equals_lower(key, "expires")  ? &im.meta.expires
                         : equals_lower(key, "redirect") ? &im.meta.redirect
                                                         : nullptr;
    if (field != nullptr && field->empty()) field->assign(value);
  }
};

}  // namespace

Engine::Engine() : impl_(std::make_unique<Impl>()) {}
Engine::Engine(Engine&&) noexcept = default;
Engine& Engine::operator=(Engine&&) noexcept = default;
Engine::~Engine() = default;

Engine Engine::build(std::string_view text) {
  Engine engine;
  Impl& im = *engine.impl_;
  Builder b(im);
  im.arena.reserve(text.size() / 2);
  im.net.reserve(text.size() / 32);
  bool in_header = true;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // a byte-order mark
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    std::string_view line = trim(text.substr(0, nl));
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    if (line.empty()) continue;
    if (line[0] == '!' || line[0] == '[') {
      ++im.stats.comments;
      if (in_header && line[0] == '!') b.read_metadata(line);
      continue;
    }
    in_header = false;
    int cosmetic = b.add_cosmetic(line);
    if (cosmetic == 1) ++im.stats.cosmetic_rules;
    else if (cosmetic == 2) ++im.stats.skipped;
    else if (b.add_network(line)) ++im.stats.network_rules;
    else ++im.stats.skipped;
  }
  b.index_network();
  b.index_cosmetic();
  im.arena.shrink_to_fit();
  im.net.shrink_to_fit();
  im.exts.shrink_to_fit();
  im.domains.shrink_to_fit();
  im.cos.shrink_to_fit();
  return engine;
}

NetworkResult Engine::check_network(const Request& request) const {
  const Impl& im = *impl_;
  MatchContext c(request);
  auto any = [](const NetRule&) { return true; };

  std::optional<Request> page;
  std::optional<MatchContext> page_context;
  auto page_ctx = [&]() -> MatchContext* {
    if (!page_context) {
      page = c.source_page();
      if (!page) return nullptr;
      page_context.emplace(*page);
    }
    return &*page_context;
  };
  int generic_blocked = -1;
  auto not_generic_blocked = [&](const NetRule& r) {
    if ((r.flags & (kGeneric | kImportant)) != kGeneric) return true;
    if (generic_blocked < 0) {
      MatchContext* p = page_ctx();
      generic_blocked = p != nullptr && page_has(im, *p, kPageGenericblock) ? 1 : 0;
    }
    return generic_blocked == 0;
  };
  const std::int64_t hit = find_match(im, im.block, c, false, not_generic_blocked);
  if (hit < 0) return {};
  if ((im.net[static_cast<std::size_t>(hit)].flags & kImportant) != 0) return {true, true, false};
  bool excepted = find_match(im, im.allow, c, false, any) >= 0;
  if (!excepted) {
    MatchContext* p = page_ctx();
    excepted = p != nullptr && page_has(im, *p, kPageDocument);
  }
  if (!excepted) return {true, false, false};
  if (find_match(im, im.important, c, false, any) >= 0) return {true, true, false};
  return {false, false, true};
}

CosmeticResources Engine::url_cosmetic_resources(std::string_view page_url) const {
  const Impl& im = *impl_;
  CosmeticResources out;
  auto request = Request::create(page_url, page_url, "document", "get");
  if (!request) return out;
  MatchContext c(*request);
  if (page_has(im, c, kPageDocument | kPageElemhide)) {
    out.generichide = true;
    return out;
  }
  out.generichide = page_has(im, c, kPageGenerichide);
  bool specifichide = page_has(im, c, kPageSpecifichide);
  const HostSuffixes& host = c.host_suffixes;
  auto selector = [&](std::uint32_t id) {
    const CosRule& r = im.cos[id];
    return im.text(r.selector, r.selector_len);
  };
  auto applies = [&](std::uint32_t id) {
    return im.domain_applies(im.cos[id], &host);
  };

  for (std::uint32_t id : im.allow_global)
    if (applies(id)) out.exceptions.emplace(selector(id));
  std::vector<std::uint32_t> hide;
  for (std::size_t k = 0; k < host.count; ++k) {
    const std::uint32_t key = fold32(host.hash[k]);
    im.allow_by_domain.for_each(key, [&](std::uint32_t id) {
      if (applies(id)) out.exceptions.emplace(selector(id));
      return false;
    });
    im.excluded_by_domain.for_each(key, [&](std::uint32_t id) {
      if (!applies(id)) out.exceptions.emplace(selector(id));
      return false;
    });
    if (!specifichide) im.hide_by_domain.for_each(key, [&](std::uint32_t id) {
      if (applies(id)) hide.push_back(id);
      return false;
    });
  }
  std::sort(hide.begin(), hide.end());
  hide.erase(std::unique(hide.begin(), hide.end()), hide.end());
  if (!out.generichide) hide.insert(hide.end(), im.misc_generic.begin(), im.misc_generic.end());
  for (std::uint32_t id : hide) {
    std::string_view s = selector(id);
    if (!out.exceptions.contains(std::string(s))) out.hide_selectors.emplace_back(s);
  }
  return out;
}

std::vector<std::string> Engine::hidden_class_id_selectors(std::span<const std::string> classes,
                                                           std::span<const std::string> ids,
                                                           const std::unordered_set<std::string>& exceptions) const {
  const Impl& im = *impl_;
  std::vector<std::string> out;
  auto lookup = [&](char prefix, const std::string& name) {
    if (name.empty()) return;
    im.keyed_generic.for_each(selector_key(prefix, name), [&](std::uint32_t id) {
      const CosRule& r = im.cos[id];
      std::string_view s = im.text(r.selector, r.selector_len);
      if (s.size() > name.size() && s[0] == prefix && s.substr(1, name.size()) == name &&
          (s.size() == name.size() + 1 || !is_ident_char(s[name.size() + 1]))) {
        std::string selector(s);
        if (!exceptions.contains(selector)) out.push_back(std::move(selector));
      }
      return false;
    });
  };
  for (const std::string& c : classes) lookup('.', c);
  for (const std::string& i : ids) lookup('#', i);
  return out;
}

const ListMetadata& Engine::metadata() const { return impl_->meta; }
const BuildStats& Engine::stats() const { return impl_->stats; }

}  // namespace parvello::filter
