#include "src/murzen/index/host_index.h"

#include <array>
#include <vector>

#include "platform/text/text.h"
#include "platform/url/url.h"

namespace parvello::murzen {

namespace {

constexpr std::array<std::string_view, 8> kSecondLevelSuffixes = {"co.uk", "ac.uk", "co.jp",  "co.nz",
                                                                  "co.za", "org.uk", "gov.uk", "com.au"};

bool contains(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}

}  // namespace

std::optional<std::string> normalize_match_host(std::string_view text) {
  std::string_view trimmed = text::trim(text);
  while (!trimmed.empty() && trimmed.back() == '.') trimmed.remove_suffix(1);
  if (trimmed.empty()) return std::nullopt;
  std::string lower = text::to_lower(trimmed);
  if (lower.size() > 4 && lower.starts_with("www.")) lower.erase(0, 4);
  return lower;
}

std::optional<std::string> url_match_host(std::string_view text) {
  const std::string_view trimmed = text::trim(text);
  if (trimmed.empty()) return std::nullopt;
  std::string input = contains(trimmed, "://") ? std::string(trimmed) : "https://" + std::string(trimmed);
  auto parsed = url::parse(input);
  if (!parsed || !parsed->has_host() || parsed->host().empty()) return std::nullopt;
  return std::string(parsed->host());
}

std::optional<std::string> url_match_domain(std::string_view text) {
  auto host = url_match_host(text);
  if (!host) return std::nullopt;
  auto normalised = normalize_match_host(*host);
  if (!normalised) return std::nullopt;
  std::vector<std::string_view> labels;
  std::string_view rest = *normalised;
  for (;;) {
    const auto dot = rest.find('.');
    labels.push_back(rest.substr(0, dot));
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  if (labels.size() < 3) return normalised;
  const std::size_t n = labels.size();
  std::string last_two = std::string(labels[n - 2]) + "." + std::string(labels[n - 1]);
  for (std::string_view suffix : kSecondLevelSuffixes) {
    if (last_two == suffix) return std::string(labels[n - 3]) + "." + last_two;
  }
  return last_two;
}

bool item_matches_query(const ItemSummary& summary, std::string_view query) {
  if (contains(text::to_lower(summary.title), query)) return true;
  if (contains(text::to_lower(summary.item_type), query)) return true;
  if (summary.username && contains(text::to_lower(*summary.username), query)) return true;
  for (const auto& domain : summary.domains) {
    if (contains(domain, query)) return true;
  }
  return false;
}

}  // namespace parvello::murzen
