// Release version texts as the update settings hold them.
#include <charconv>
#include <string>

#include "platform/text/text.h"
#include "src/store/update_policy.h"

namespace parvello {
namespace {

std::optional<std::uint64_t> parse_number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  for (const char c : part)
    if (c < '0' || c > '9') return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
  if (ec != std::errc() || end != part.data() + part.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<Version> parse_version(std::string_view text) {
  std::string_view s = text::trim(text);
  if (!s.empty() && (s.front() == 'v' || s.front() == 'V')) s.remove_prefix(1);
  if (const auto plus = s.find('+'); plus != std::string_view::npos) s = s.substr(0, plus);
  Version v;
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
  return "stable";
}

std::optional<UpdateChannel> update_channel_from_text(std::string_view text) {
  for (const auto c : {UpdateChannel::Stable, UpdateChannel::Preview, UpdateChannel::Experimental})
    if (update_channel_text(c) == text) return c;
  return std::nullopt;
}

}  // namespace parvello
