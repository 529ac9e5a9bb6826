// Release version texts as the update settings hold them.
#include <algorithm>
#include <charconv>
#include <string>

#include "platform/text/text.h"
#include "src/store/update_policy.h"

namespace parvello {
namespace {

// Refuses an empty part, any character other than a digit, and values beyond 64 bits:
// 18446744073709551615 is read, one more makes from_chars report an error. Leading zeros are
// allowed, so "002" gives 2.
std::optional<std::uint64_t> parse_number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  for (const char c : part)
    if (c < '0' || c > '9') return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
  if (ec != std::errc() || end != part.data() + part.size()) return std::nullopt;
  return value;
}

// True for the empty text as well, which is what makes an empty pre-release identifier count as a
// number.
bool all_digits(std::string_view s) {
  for (const char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Numeric identifiers of any length: leading zeros dropped, then the longer
// is greater, then digit by digit.
std::strong_ordering compare_numeric(std::string_view a, std::string_view b) {
  // For a text of zeros only, or an empty one, find_first_not_of returns npos; the min turns that
  // into the full length, so "000", "0" and "" all end up empty and equal.
  a.remove_prefix(std::min(a.find_first_not_of('0'), a.size()));
  b.remove_prefix(std::min(b.find_first_not_of('0'), b.size()));
  if (a.size() != b.size()) return a.size() <=> b.size();
  return a.compare(b) <=> 0;
}

std::strong_ordering compare_identifier(std::string_view a, std::string_view b) {
  const bool a_num = all_digits(a);
  const bool b_num = all_digits(b);
  if (a_num && b_num) return compare_numeric(a, b);
  if (a_num != b_num) return a_num ? std::strong_ordering::less : std::strong_ordering::greater;
  // std::string_view::compare uses char_traits<char>, which compares as unsigned char.
  return a.compare(b) <=> 0;
}

}  // namespace

std::strong_ordering compare_versions(const Version& a, const Version& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // The operands are swapped on purpose: when only b has a pre-release this is true <=> false, so
  // a is greater, as in 1.0.0 against 1.0.0-rc.1.
  if (!a.pre || !b.pre) return static_cast<bool>(b.pre) <=> static_cast<bool>(a.pre);
  std::string_view x = *a.pre;
  std::string_view y = *b.pre;
  for (;;) {
    const auto xd = x.find('.');
    const auto yd = y.find('.');
    if (auto c = compare_identifier(x.substr(0, xd), y.substr(0, yd)); c != 0) return c;
    if (xd == std::string_view::npos || yd == std::string_view::npos) {
      // All identifiers so far were equal and at least one side has run out. The side with more
      // left is greater: "alpha" against "alpha.1" gives false <=> true, less. If both have ended
      // they are equal.
      return (xd != std::string_view::npos) <=> (yd != std::string_view::npos);
    }
    x.remove_prefix(xd + 1);
    y.remove_prefix(yd + 1);
  }
}

std::optional<Version> parse_version(std::string_view text) {
  std::string_view s = text::trim(text);
  if (!s.empty() && (s.front() == 'v' || s.front() == 'V')) s.remove_prefix(1);
  // Must come before the search for a dash: in "1.2.3+build-7" the dash belongs to the build part
  // and would otherwise start a pre-release.
  if (const auto plus = s.find('+'); plus != std::string_view::npos) s = s.substr(0, plus);
  Version v;
  // Splits at the first dash, so "1.2.3-a-b" has the pre-release "a-b".
  if (const auto dash = s.find('-'); dash != std::string_view::npos) {
    const std::string_view pre = s.substr(dash + 1);
    if (pre.empty()) return std::nullopt;
    v.pre = std::string(pre);
    s = s.substr(0, dash);
  }
  std::uint64_t* const fields[] = {&v.major, &v.minor, &v.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto dot = s.find('.');
    if ((i < 2) == (dot == std::string_view::npos)) return std::nullopt;
    const auto n = parse_number(s.substr(0, dot));
    if (!n) return std::nullopt;
    *fields[i] = *n;
    s = dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
  }
  return v;
}

std::string serialize_version(const Version& v) {
  std::string out = std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
  if (v.pre) out += "-" + *v.pre;
  return out;
}

std::string unknown_version_error(std::string_view text) {
  return "`" + std::string(text) + "` is not a version this browser understands";
}

std::string_view update_channel_text(UpdateChannel channel) {
  switch (channel) {
    case UpdateChannel::Stable: return "stable";
    case UpdateChannel::Preview: return "preview";
    case UpdateChannel::Experimental: return "experimental";
  }
  // Reached only by a value outside the enumerators.
  return "stable";
}

std::optional<UpdateChannel> update_channel_from_text(std::string_view text) {
  // Searches through update_channel_text, so both directions share one set of names. The match is
  // exact: "Preview" is refused.
  for (const auto c : {UpdateChannel::Stable, UpdateChannel::Preview, UpdateChannel::Experimental})
    if (update_channel_text(c) == text) return c;
  return std::nullopt;
}

}  // namespace parvello
